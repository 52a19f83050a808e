// The two-step question before leaving a room: "Leave the room?" (Stay / Leave), then "Say bye
// first?" (Just go / Say bye). The answer is true for a bye, false for just going; staying
// answers nothing.
#pragma once

#include <functional>
#include <memory>

#include "room_dialog.h"

namespace lanternby::room {

inline constexpr double kLeaveFadeMs = 180;

class LeaveConfirmation final : public RoomDialog {
 public:
  LeaveConfirmation(Platform& platform, NodeId stage, UpdateReadiness* readiness,
                    std::function<void(bool sayBye)> answer, int firstStep = 1);
  int step() const { return m_step; }

 private:
  void showStep(int step);
  void onKey(DomEvent& event) override;
  void dismiss() override;
  // Fades out, stops pointer input, and goes (with its blocker) 180 ms later; then answers.
  void fadeOut(std::optional<bool> answer);

  std::function<void(bool)> m_answer;
  ui::Element m_question, m_stay, m_go;
  int m_step = 1;
  bool m_leaving = false;
};

inline std::unique_ptr<LeaveConfirmation> confirmLeave(Platform& platform, NodeId stage, UpdateReadiness* readiness,
                                                       std::function<void(bool sayBye)> answer, int firstStep = 1) {
  return std::make_unique<LeaveConfirmation>(platform, stage, readiness, std::move(answer), firstStep);
}

}  // namespace lanternby::room
