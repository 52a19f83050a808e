// OccupantLayer: the people sitting in the room, each a round portrait on their seat (element
// "occupants"). Arrivals fade in one after another, 2.5 s apart; departures fade out; a move is a
// cross-fade between the two seats. While the page is hidden everything applies at once, so
// coming back shows the room as it is instead of replaying it.
//
//   OccupantLayer people(platform, stage, seats);
//   people.mount(stageElement);
//   people.onPersonClick([this](const presence::Occupant& who) { openCard(who); });
//   people.add(occupant);           // queued, then faded in
//   people.replaceNow(fresher);     // at once, no fade
//   people.remove(occupant.id);     // faded out, then removed
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/core/presence/records.h"
#include "interface/core/ui/region.h"
#include "room_data.h"
#include "stage.h"

namespace lanternby::room {

inline constexpr double kFadeInMs = 5000;
inline constexpr double kFadeOutMs = 5000;
inline constexpr double kArrivalStaggerMs = 2500;
inline constexpr double kMoveCrossFadeMs = 1500;

class OccupantLayer : public ui::Region {
 public:
  using PersonCallback = std::function<void(const presence::Occupant&)>;

  // Borrows the stage, which outlives the layer.
  OccupantLayer(Platform& platform, Stage& stage, std::vector<Seat> seats);
  ~OccupantLayer() override;

  // Ignored when already shown; replaces a queued entry; at once when asked or when the page is
  // hidden, else queued. An occupant on a seat the room does not have is never shown.
  void add(const presence::Occupant& occupant, bool immediate = false);
  void remove(const std::string& id);
  void removeNow(const std::string& id);
  void replaceNow(const presence::Occupant& occupant);
  void moveTo(const std::string& id, const std::string& seatId);
  void updateActivity(const std::string& id, const Activity& activity);
  void updatePresence(const std::string& id, PresenceState state);
  void updateWatching(const std::string& id, const std::optional<presence::Watching>& watching);
  // Everything out at once: discs, queue, timers.
  void clear();

  bool has(const std::string& id) const;                            // shown or queued
  const presence::Occupant* occupant(const std::string& id) const;  // shown or queued
  std::vector<std::string> ids() const;                             // shown, in the order they were shown, then queued
  std::vector<std::string> occupiedSeatIds() const;
  std::optional<std::string> seatOf(const std::string& id) const;
  struct Anchor {
    Point centre;
    double radius = 0;
  };
  std::optional<Anchor> anchorOf(const std::string& seatId) const;

  void onYouClick(PersonCallback callback) { m_onYouClick = std::move(callback); }
  void onPersonClick(PersonCallback callback) { m_onPersonClick = std::move(callback); }

 private:
  class Disc;
  struct Shown {
    presence::Occupant occupant;
    std::unique_ptr<Disc> disc;
    std::uint64_t order = 0;
  };

  const Seat* seat(const std::string& seatId) const;
  void show(const presence::Occupant& occupant, double fadeMs);  // 0: no fade
  void retire(std::unique_ptr<Disc> disc, double fadeMs);        // fades out, then frees
  void drainQueue();
  void reposition();
  bool pageHidden();

  Platform& m_platform;
  Stage& m_stage;
  std::map<std::string, Seat> m_seats;
  ui::Element m_layer;
  std::map<std::string, Shown> m_shown;
  std::deque<presence::Occupant> m_queue;
  std::map<std::uint64_t, std::unique_ptr<Disc>> m_retiring;
  std::uint64_t m_nextOrder = 1;
  double m_nextJoinAt = 0;
  ui::Timers::Key m_joinTimer = 0;
  PersonCallback m_onYouClick, m_onPersonClick;
};

}  // namespace lanternby::room
