// Onboarding: the full-window screen a new account passes through before its first place. A short
// "Welcome.", then three steps (the name people will see, a photo or initials, where the user is
// joining from) beside a glimpse of four people sitting in a place, whose cards open when pointed
// at. Completing it hands the draft to the start sequence, which stores the profile.
//
//   auto screen = std::make_unique<Onboarding>(platform, stage, identity, complete);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/app/screens.h"
#include "interface/core/ui/region.h"
#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr double kGreetingMs = 2080;
inline constexpr double kPreviewDelayMs = 850;
inline constexpr double kPreviewDelayReducedMs = 240;
inline constexpr double kPreviewOpenMs = 3600;
inline constexpr double kCardCloseMs = 180;
inline constexpr double kStepFocusMs = 80;
inline constexpr int kNameMaxLength = 36;
inline constexpr int kPlaceMaxLength = 40;

inline constexpr char kNameTooShortText[] = "Please enter your name.";
inline constexpr char kFinishFailedText[] = "We could not finish your profile. Check your connection and try again.";

struct OnboardingDraft {
  std::string name;
  std::optional<std::string> avatarUrl;
  std::optional<std::string> place;
  std::optional<std::string> origin;
};

class Onboarding final : public ui::Region {
 public:
  enum Step { kName = 0, kPhoto = 1, kPlace = 2 };

  Onboarding(Platform& platform, NodeId stage, const LocalIdentity& identity, OnboardingComplete complete);

  // --- inspection for tests ---
  int stepForTesting() const { return m_step; }
  const OnboardingDraft& draftForTesting() const { return m_draft; }

 private:
  struct Person {
    std::string_view id;
    ui::Element root, avatar, card;
  };

  ui::Element buildPerson(std::size_t index);
  void openCard(std::string_view id);
  void closeCards();
  void closeCardsSoon();
  void endGreeting();
  void arrive();

  void goTo(int step);
  ui::Element buildNameStep();
  ui::Element buildPhotoStep();
  ui::Element buildPlaceStep();
  void continueFromName();
  void finish();
  void setBusy(bool busy);
  void focusSoon(ui::Element field);

  Platform& m_platform;
  OnboardingComplete m_complete;
  OnboardingDraft m_draft;
  int m_step = kName;
  bool m_welcoming = false;
  bool m_reducedMotion = false;
  bool m_arrived = false;
  bool m_finishing = false;
  bool m_previewPending = false;
  std::optional<std::string> m_openCard;
  ui::Timers::Key m_greetingTimer = 0, m_closeTimer = 0, m_previewTimer = 0, m_focusTimer = 0;
  std::vector<Person> m_people;
  ui::Element m_progressLabel, m_body, m_stepError;
  std::vector<ui::Element> m_marks;
  ui::Element m_nameInput, m_nameEntry, m_nameContinue, m_cityInput, m_countrySelect;
  ui::Region m_stepView;  // the current step's content, rebuilt on every step
  Liveness m_liveness;
};

}  // namespace lanternby
