/*
 * Runs both steps in one dialog by relabelling the same two buttons. Staying or pressing Escape
 * closes without an answer at step 1 and answers false at step 2; the other button moves on to
 * step 2 and there answers true. These ways out all meet in fadeOut, where m_leaving lets only the
 * first one count.
 */
#include "confirm_leave.h"

namespace lanternby::room {

LeaveConfirmation::LeaveConfirmation(Platform& platform, NodeId stage, UpdateReadiness* readiness,
                                     std::function<void(bool)> answer, int firstStep)
    : RoomDialog(platform, stage, readiness), m_answer(std::move(answer)) {
  m_question = el("p", {{"class", "ask__question"}});
  m_stay = el("button", {{"type", "button"},
                         {"class", "confirm__stay"},
                         {"onclick", [this] { fadeOut(m_step == 2 ? std::optional<bool>(false) : std::nullopt); }}});
  m_go = el("button", {{"type", "button"}, {"class", "confirm__go"}, {"onclick", [this] {
                                                                        if (m_step == 1) return showStep(2);
                                                                        fadeOut(true);
                                                                      }}});
  present(el("div", {{"class", "ask confirm glass"}, {"role", "alertdialog"}},
             {m_question, el("div", {{"class", "confirm__actions"}}, {m_stay, m_go})}),
          true);
  // Comes after present because showStep looks up .confirm in the scrim and moves the focus. A
  // firstStep other than 2 starts at step 1.
  showStep(firstStep == 2 ? 2 : 1);
}

void LeaveConfirmation::showStep(int step) {
  m_step = step;
  m_question.setText(step == 1 ? "Leave the room?" : "Say bye first?");
  m_stay.setText(step == 1 ? "Stay" : "Just go");
  m_go.setText(step == 1 ? "Leave" : "Say bye");
  scrim().query(".confirm").setAttr("aria-label", step == 1 ? "Leave the room?" : "Say bye first?");
  m_stay.focus(true);
}

void LeaveConfirmation::onKey(DomEvent& event) {
  if (event.key != "Escape") return;
  event.preventDefault();
  fadeOut(m_step == 2 ? std::optional<bool>(false) : std::nullopt);
}

// Gives no answer even at step 2, where Escape would answer false.
void LeaveConfirmation::dismiss() { fadeOut(std::nullopt); }

void LeaveConfirmation::fadeOut(std::optional<bool> answer) {
  if (m_leaving || !isOpen()) return;
  m_leaving = true;
  scrim().removeClass("ask-scrim--in").setStyle("pointer-events", "none");
  // Booked before the answer is called, so that nothing here touches a member afterwards.
  after(kLeaveFadeMs, [this] { close(); });
  if (answer) {
    std::function<void(bool)> answered = m_answer;  // the answer may end this dialog
    answered(*answer);
  }
}

}  // namespace lanternby::room
