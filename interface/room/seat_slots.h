// SeatSlots: the empty seats a person can take (element "slots"), each a dashed target on its
// seat, and the questions asked on the way to sitting. In move mode the free seats show again and
// a click asks for that seat instead.
//
//   SeatSlots slots(platform, stage, stageElement, seats, {.sit = ..., .seatOpen = ...}, &readiness);
//   slots.mount(stageElement);
//   slots.setTaken(occupied);
//   slots.setRosterReady();
//   // a click on a target asks "What are you here to do?", then sit(seatId, activity, intentions)
//   slots.acknowledgeSeat("tl3");  // the service confirmed it
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interface/core/ui/region.h"
#include "room_data.h"
#include "seat_questions.h"
#include "stage.h"

namespace lanternby::room {

inline constexpr char kTakeSeatLabel[] = "Take this seat";

class SeatSlots final : public ui::Region {
 public:
  struct Handlers {
    std::function<void(const std::string& seatId, const Activity& activity,
                       const std::optional<intentions::Outline>& intentions)>
        sit;
    std::function<void(const Seat& seat)> seatOpen;
  };

  // Borrows the stage, which outlives the slots; questions are appended to `stageElement`.
  SeatSlots(Platform& platform, Stage& stage, NodeId stageElement, std::vector<Seat> seats, Handlers handlers,
            UpdateReadiness* readiness);
  ~SeatSlots() override;

  void setTaken(std::set<std::string> taken);
  // The seat is kept when none is given.
  void setSeated(bool seated, std::optional<std::string> seatId = std::nullopt);
  void setRosterReady();
  // Ignored while already moving; Escape (unless a seat is pending) calls `cancel`.
  void startMove(std::function<void(const std::string& seatId)> moveTo, std::function<void()> cancel);
  void endMove();
  bool isMoving() const { return static_cast<bool>(m_moveTo); }
  void acknowledgeSeat(const std::string& seatId);
  void refuseSeat(const std::string& seatId);
  void refuseMove();
  // Opens the detail question of that kind, or the activity question.
  void openFor(const std::string& seatId, std::optional<ActivityKind> kind = std::nullopt);
  void reposition();

  // --- inspection ---
  std::optional<std::string> pendingSeat() const { return m_pendingSeatId; }
  bool questionOpen() const { return m_panel && m_panel->isOpen(); }

 private:
  const Seat* seat(const std::string& seatId) const;
  void applyVisibility();
  void clicked(const std::string& seatId);
  void begin(const std::string& seatId);
  void chose(const std::string& seatId, ActivityKind kind);
  void submit(const std::string& seatId, SeatAnswer answer);
  // Replaces the open question, carrying the update blocker over.
  void show(std::unique_ptr<RoomDialog> panel);
  void closePanel();

  Platform& m_platform;
  Stage& m_stage;
  NodeId m_stageElement;
  std::vector<Seat> m_seats;
  Handlers m_handlers;
  UpdateReadiness* m_readiness;
  ui::Element m_layer;
  std::map<std::string, ui::Element> m_slots;
  std::unique_ptr<RoomDialog> m_panel;
  std::vector<std::unique_ptr<RoomDialog>> m_retired;
  std::set<std::string> m_taken;
  bool m_seated = false;
  std::optional<std::string> m_currentSeatId;
  std::function<void(const std::string&)> m_moveTo;
  std::function<void()> m_cancelMove;
  std::optional<std::string> m_pendingSeatId;
  bool m_rosterReady = false;
};

}  // namespace lanternby::room
