// What every window of the interface sets up before its first screen: the page title, the
// platform classes on the document root and the drag-region listener. It checks that the page
// holds its container ("stage" in the room window, "pill" in the pill window), and shows one
// screen at a time in it.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "interface/core/ui/slot.h"
#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr char kProductName[] = "Lanternby";
inline constexpr char kStageId[] = "stage";
inline constexpr char kPillId[] = "pill";
inline constexpr char kStageMissingError[] = "stage markup missing";

class WindowShell {
 public:
  // Fails with kStageMissingError when the page lacks the container.
  static Result<std::unique_ptr<WindowShell>> mount(Platform& platform, std::string_view containerId);

  NodeId container() const { return m_screen.parent().id(); }

  // Shows a screen (a ui::Region) in the container, destroying the screen shown before.
  template <class Screen, class... Args>
  Screen& show(Args&&... args) {
    return m_screen.show<Screen>(std::forward<Args>(args)...);
  }
  template <class Screen>
  Screen* show(std::unique_ptr<Screen> screen) {
    return m_screen.show(std::move(screen));
  }
  ui::Region* screen() const { return m_screen.shown(); }

 private:
  WindowShell(ui::Element container, Registration dragRegions)
      : m_dragRegions(std::move(dragRegions)), m_screen(container) {}

  Registration m_dragRegions;
  ui::Slot m_screen;  // last: the screen goes before the listeners it may rely on
};

}  // namespace lanternby
