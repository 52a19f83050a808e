// RoomDialog: a question asked over the room (".ask-scrim" holding a glass panel, appended to the
// stage). While open it holds the "room-dialog" update blocker, keeps the panel inside the visual
// viewport (an on-screen keyboard may cover part of the window), fades in on the next frame, and
// hands key presses to the question. A click on the scrim, outside the panel, closes it.
//
//   class Question : public RoomDialog {
//     Question(...) : RoomDialog(platform, stage, readiness) { present(el("div", ...)); }
//     void onKey(DomEvent& event) override { ... }
//   };
#pragma once

#include <functional>

#include "interface/core/ui/region.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "interface/platform/platform.h"

namespace lanternby::room {

inline constexpr char kAskScrimClass[] = "ask-scrim";

class RoomDialog : public ui::Region {
 public:
  // `readiness` may be null (a window without an update prompt); the blocker is then not taken.
  RoomDialog(Platform& platform, NodeId stage, UpdateReadiness* readiness);
  ~RoomDialog() override;

  bool isOpen() const { return m_open; }
  // Removes the scrim, its listeners and the stage's viewport variables at once, and releases the
  // blocker. (A question that replaces another is built first, so the blocker stays held.)
  void close();
  // Called once the dialog closed itself (Escape, a click on the scrim, an answer).
  void onClosed(std::function<void()> callback) { m_onClosed = std::move(callback); }

 protected:
  // Wraps the panel in the scrim and shows it.
  void present(ui::Element panel, bool light = false);
  // A key pressed while the dialog is open. Escape closes afterwards unless handled here by
  // closing or switching.
  virtual void onKey(DomEvent&) {}
  // Closes and tells the owner (a click on the scrim, Escape).
  virtual void dismiss();
  Platform& platform() { return m_platform; }
  ui::Element scrim() const { return m_scrim; }

 private:
  void applyViewport();
  void clearViewport();

  Platform& m_platform;
  ui::Element m_stage;
  UpdateReadiness* m_readiness;
  Registration m_blocker;
  ui::Element m_scrim;
  Registration m_viewportWatch;
  std::function<void()> m_onClosed;
  bool m_open = false;
  Liveness m_liveness;
};

}  // namespace lanternby::room
