/*
 * Keeps one button per seat on the stage and takes a person from a click to a request for that
 * seat. The setters and the service's answers change shared state (taken, seated, moving,
 * pending), and applyVisibility() turns that state into what the buttons show. A click goes from
 * clicked() through begin(), chose() and submit(), with questions in between; in move mode it goes
 * straight to the move callback. A pending seat blocks further clicks until acknowledgeSeat(),
 * refuseSeat(), refuseMove() or endMove() clears it. No button shows before setRosterReady().
 */
#include "seat_slots.h"

#include "css_number.h"
#include "interface/core/vocabulary/remembered_choices.h"

namespace lanternby::room {

SeatSlots::SeatSlots(Platform& platform, Stage& stage, NodeId stageElement, std::vector<Seat> seats, Handlers handlers,
                     UpdateReadiness* readiness)
    : Region(platform),
      m_platform(platform),
      m_stage(stage),
      m_stageElement(stageElement),
      m_seats(std::move(seats)),
      m_handlers(std::move(handlers)),
      m_readiness(readiness) {
  m_layer = el("div", {{"id", "slots"}, {"class", "slots"}});
  for (const Seat& seat : m_seats) {
    std::string id = seat.id;
    ui::Element slot = el("button", {{"type", "button"},
                                     {"class", "slot"},
                                     {"aria-label", kTakeSeatLabel},
                                     {"data-seat", id},
                                     {"hidden", true},
                                     {"onclick", [this, id] { clicked(id); }}});
    slot.setStyle("z-index", std::to_string(seat.z));
    m_layer.append(slot);
    m_slots.emplace(id, slot);
  }
  setRoot(m_layer);
  own(stage.onResize([this](const StageRect&) { reposition(); }));
  listen(kDocumentTarget, "keydown", [this](DomEvent& event) {
    if (event.key != "Escape" || !isMoving() || m_pendingSeatId || questionOpen()) return;
    // Called through a copy, since the callback may lead to endMove(), which empties m_cancelMove.
    if (auto cancel = m_cancelMove) cancel();
  });
  // onResize() reports later changes, so the first placement is made here.
  reposition();
}

SeatSlots::~SeatSlots() {
  // The question hangs on the stage element, outside this region's layer, so it is closed
  // separately.
  if (m_panel) m_panel->close();
}

const Seat* SeatSlots::seat(const std::string& seatId) const {
  for (const Seat& seat : m_seats)
    if (seat.id == seatId) return &seat;
  return nullptr;
}

void SeatSlots::reposition() {
  for (const Seat& seat : m_seats) {
    SeatDisc disc = seatDisc(m_stage.rect(), seat, m_stage.devicePixelRatio(), m_stage.standardDensity());
    m_slots[seat.id]
        .setStyle("width", cssPx(disc.box.diameter))
        .setStyle("height", cssPx(disc.box.diameter))
        .setStyle("transform", "translate(" + cssPx(disc.box.left) + ", " + cssPx(disc.box.top) + ")");
  }
}

void SeatSlots::applyVisibility() {
  // Someone seated sees no targets until startMove() makes isMoving() true, and then just the
  // seats that are not in m_taken.
  bool hideAll = !m_rosterReady || (m_seated && !isMoving());
  for (auto& [id, slot] : m_slots) {
    bool hidden = hideAll || m_taken.count(id);
    // Only real changes are written: a still room writes nothing.
    if (hidden != slot.attr("hidden").has_value()) {
      if (hidden) {
        slot.setAttr("hidden", "");
      } else {
        slot.removeAttr("hidden");
      }
    }
    bool pending = m_pendingSeatId && *m_pendingSeatId == id;
    if (slot.hasClass("slot--pending") != pending) slot.setClass("slot--pending", pending);
    bool disabled = m_pendingSeatId.has_value();
    if (slot.attr("aria-disabled").has_value() != disabled) {
      if (disabled) {
        slot.setAttr("aria-disabled", "true");
      } else {
        slot.removeAttr("aria-disabled");
      }
    }
  }
}

void SeatSlots::setTaken(std::set<std::string> taken) {
  m_taken = std::move(taken);
  applyVisibility();
}

void SeatSlots::setSeated(bool seated, std::optional<std::string> seatId) {
  m_seated = seated;
  if (seatId) m_currentSeatId = std::move(seatId);
  applyVisibility();
}

void SeatSlots::setRosterReady() {
  m_rosterReady = true;
  applyVisibility();
}

void SeatSlots::startMove(std::function<void(const std::string&)> moveTo, std::function<void()> cancel) {
  if (isMoving()) return;
  // Move mode is nothing more than m_moveTo being set, so an empty moveTo would leave the mode
  // off.
  m_moveTo = std::move(moveTo);
  m_cancelMove = std::move(cancel);
  applyVisibility();
}

void SeatSlots::endMove() {
  m_moveTo = nullptr;
  m_cancelMove = nullptr;
  m_pendingSeatId.reset();
  applyVisibility();
}

void SeatSlots::acknowledgeSeat(const std::string& seatId) {
  // Outside a move, word about another seat leaves the request standing: with "tl3" pending, "tl4"
  // clears nothing. During a move, whichever seat is acknowledged ends the move.
  if (m_pendingSeatId && *m_pendingSeatId != seatId && !isMoving()) return applyVisibility();
  m_pendingSeatId.reset();
  if (isMoving()) return endMove();
  applyVisibility();
}

void SeatSlots::refuseSeat(const std::string& seatId) {
  m_pendingSeatId.reset();
  // The seat stays taken until the next setTaken() replaces the whole set. A move goes on, so
  // another seat can be tried.
  m_taken.insert(seatId);
  applyVisibility();
}

void SeatSlots::refuseMove() {
  if (isMoving()) return endMove();
  m_pendingSeatId.reset();
  applyVisibility();
}

void SeatSlots::clicked(const std::string& seatId) {
  // aria-disabled doesn't stop a button from being clicked, so the pending case has to be caught
  // here.
  if (m_pendingSeatId || m_taken.count(seatId)) return;
  const Seat* target = seat(seatId);
  if (!target) return;
  if (m_handlers.seatOpen) m_handlers.seatOpen(*target);
  if (isMoving()) {
    // Marked before the call, because moveTo may bring its answer at once; set afterwards, the
    // mark would outlive that answer.
    m_pendingSeatId = seatId;
    applyVisibility();
    std::function<void(const std::string&)> moveTo = m_moveTo;
    moveTo(seatId);
    return;
  }
  begin(seatId);
}

void SeatSlots::openFor(const std::string& seatId, std::optional<ActivityKind> kind) {
  if (!kind) return begin(seatId);
  // A kind given here skips the activity question and isn't stored as the last activity.
  if (m_pendingSeatId || m_taken.count(seatId) || !seat(seatId)) return;
  chose(seatId, *kind);
}

void SeatSlots::begin(const std::string& seatId) {
  if (m_pendingSeatId || m_taken.count(seatId)) return;
  ActivityKind start = lastActivityStore(m_platform.storage).get().value_or(kActivityKinds.front());
  show(std::make_unique<ActivityQuestion>(m_platform, m_stageElement, m_readiness, start,
                                          [this, seatId](ActivityKind kind) {
                                            lastActivityStore(m_platform.storage).set(kind);
                                            chose(seatId, kind);
                                          }));
}

void SeatSlots::chose(const std::string& seatId, ActivityKind kind) {
  if (!activityTable(kind).ask) {
    SeatAnswer answer;
    answer.activity = Activity{kind, ActivitySource::Manual};
    // The panel is closed first, so no question is left open when the sit handler runs.
    closePanel();
    return submit(seatId, std::move(answer));
  }
  show(std::make_unique<DetailQuestion>(m_platform, m_stageElement, m_readiness, kind,
                                        [this, seatId](SeatAnswer answer) { submit(seatId, std::move(answer)); }));
}

void SeatSlots::show(std::unique_ptr<RoomDialog> panel) {
  // The new question was built (and took its hold on the update blocker) before the old one
  // closes, so the blocker is held across the switch.
  closePanel();
  m_panel = std::move(panel);
}

void SeatSlots::closePanel() {
  if (!m_panel) return;
  m_panel->close();
  // The question may be answering from inside one of its own handlers: it is freed after them.
  m_retired.push_back(std::move(m_panel));
  // Two questions can be retired before a timer runs; the first clear frees both and the second
  // finds the list empty.
  after(0, [this] { m_retired.clear(); });
}

void SeatSlots::submit(const std::string& seatId, SeatAnswer answer) {
  // setTaken() may have marked the seat while its question was open; the answer is then dropped.
  if (m_taken.count(seatId)) return;
  m_pendingSeatId = seatId;
  applyVisibility();
  if (m_handlers.sit) m_handlers.sit(seatId, answer.activity, answer.intentions);
}

}  // namespace lanternby::room
