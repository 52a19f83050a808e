// The questions asked when someone takes a seat: "What are you here to do?" (one choice per
// activity kind) and, for a kind that takes a detail, what exactly ("What are you reading?
// (optional)"), each a RoomDialog over the room.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "interface/app/intentions/intention_editor.h"
#include "interface/app/intentions/plan.h"
#include "interface/core/vocabulary/activity.h"
#include "room_dialog.h"

namespace lanternby::room {

inline constexpr char kActivityQuestion[] = "What are you here to do?";
inline constexpr char kSitLabel[] = "Sit";
inline constexpr std::size_t kRemainingShownFrom = 10;

// The question text of a kind's detail question: its ask followed by "(optional)".
std::string detailQuestionText(ActivityKind kind);

class ActivityQuestion final : public RoomDialog {
 public:
  ActivityQuestion(Platform& platform, NodeId stage, UpdateReadiness* readiness, ActivityKind highlighted,
                   std::function<void(ActivityKind)> onChoose);
  ActivityKind highlighted() const { return m_highlighted; }

 private:
  void onKey(DomEvent& event) override;
  void highlight(ActivityKind kind, bool focus);
  void choose(ActivityKind kind);

  std::vector<ui::Element> m_choices;  // in the order of kActivityKinds
  ActivityKind m_highlighted;
  std::function<void(ActivityKind)> m_onChoose;
};

// What the detail question hands back: the activity to sit with and, for work and study, the
// intentions as typed.
struct SeatAnswer {
  Activity activity;
  std::optional<intentions::Outline> intentions;
};

// Work and study ask for intentions (the editor of intention plans, when the build has one, or
// one line that becomes the first intention); read and write ask for a detail of at most 72
// code points.
class DetailQuestion final : public RoomDialog {
 public:
  DetailQuestion(Platform& platform, NodeId stage, UpdateReadiness* readiness, ActivityKind kind,
                 std::function<void(SeatAnswer)> onSubmit);
  ActivityKind kind() const { return m_kind; }

 private:
  void onKey(DomEvent& event) override;
  void input();
  void submit();

  ActivityKind m_kind;
  ui::Element m_field;                                    // read and write
  std::unique_ptr<intentions::IntentionEditor> m_editor;  // work and study
  ui::Element m_remaining;
  std::function<void(SeatAnswer)> m_onSubmit;
};

}  // namespace lanternby::room
