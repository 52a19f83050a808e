// The porthole: the active portal's room drawn live by the depth renderer, as if through curved
// glass. It answers the cursor with a little parallax, its lamps flicker, and while the pointer
// rests on the portal the view eases into the room. Entering hands it to the crossing.
//
//   Registration pending = createPorthole(platform, assets, disc, manifest, tuning,
//                                         [](std::unique_ptr<Porthole> view) { ... });
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "interface/core/ui/region.h"
#include "interface/lobby/lobby_hooks.h"
#include "interface/lobby/porthole_assets.h"
#include "interface/room/anima_manifest.h"
#include "interface/room/crossing.h"
#include "interface/room/dolly_renderer.h"
#include "interface/room/flicker.h"
#include "interface/room/scene_tuning.h"

namespace lanternby {

inline constexpr double kPortholeIdleFps = 12;
inline constexpr double kPortholeShiftEase = 0.12;  // of the way to the cursor's target per tick

// The porthole's picture for a disc (centre, radius in logical px) at approach progress u.
room::DollyFrame portholeFrame(const room::SceneTuning& tuning, const room::RestingFrame& rest, room::Vanish vanish,
                               room::Point centre, double radius, double u, room::Point shift);

// The lateral parallax the cursor asks for: none at the disc's centre and beyond three radii.
room::Point cursorShiftTarget(const room::SceneTuning& tuning, room::Point centre, double radius, double x, double y);

class Porthole final : public ui::Region, public PortholeView, public room::CrossingSource {
 public:
  // Builds the canvas in `container` and its renderer; check ok() before using it.
  Porthole(Platform& platform, NodeId container, NodeId disc, room::RoomManifest room,
           std::shared_ptr<PortholeImages> images, std::optional<room::AnimaManifest> anima, room::SceneTuning tuning);
  ~Porthole() override;
  Result<void> ok() const { return m_error ? Result<void>(*m_error) : Result<void>(); }

  // PortholeView
  bool shows(const room::RoomManifest& room) const override;
  void retarget(NodeId disc) override;
  void reveal() override;
  void conceal() override;
  void approach(bool near) override;
  room::CrossingSource* crossingSource() override { return this; }

  // CrossingSource
  room::DollyRenderer& dolly() override { return *m_dolly; }
  room::DollyFrame currentFrame() override;
  room::Point centre() const override { return m_centre; }
  double radius() const override { return m_radius; }
  double dived() const override { return m_u; }
  std::vector<room::LitLamp> lightsAt(double seconds) const override { return m_tracks.at(seconds); }
  double since() const override { return m_since; }
  NodeId canvas() const override { return m_canvas.id(); }
  void yieldToCrossing() override;

  // --- inspection for tests ---
  room::Point shiftForTesting() const { return m_shift; }
  bool animatingForTesting() const { return animating(); }

 private:
  void measure();
  void draw();
  void tick();
  void schedule();
  bool animating() const;
  void onPointer(DomEvent& event);
  void onContext(bool lost);

  Platform& m_platform;
  room::RoomManifest m_room;
  room::SceneTuning m_tuning;
  std::shared_ptr<PortholeImages> m_images;
  room::LampTracks m_tracks;
  std::unique_ptr<room::DollyRenderer> m_dolly;
  std::optional<Error> m_error;
  NodeId m_disc;
  ui::Element m_canvas, m_glass;
  double m_since = 0;
  room::Point m_centre;
  double m_radius = 0;
  double m_u = 0, m_from = 0, m_to = 0, m_approachStart = 0;
  bool m_approaching = false;
  room::Point m_shift, m_shiftTarget;
  bool m_concealed = true, m_yielded = false;
  Registration m_loop, m_revealFrame;
  Registrations m_windowListeners;
};

// Loads the pictures (through the cache) and the lamps, then builds the view in the lobby that
// holds the disc. `done` gets nothing for a room without depth data, when the pictures fail
// ("[porthole] assets failed:") or when there is no usable WebGL ("[porthole] renderer
// unavailable:"); the lobby then keeps its still portal picture.
Registration createPorthole(Platform& platform, PortholeAssets& assets, NodeId disc, const room::RoomManifest& room,
                            room::SceneTuning tuning, std::function<void(std::unique_ptr<Porthole>)> done);

}  // namespace lanternby
