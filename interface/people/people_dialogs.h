// The private dialogs a room opens about one person: the public profile pane, and the mute,
// block, report, owner-action and ban dialogs. At most one is open at a time: opening one closes
// the other. What each does afterwards (a block discards the person's mute) happens here; what the
// room then removes at once is the caller's `done`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interface/people/mute_dialog.h"
#include "interface/people/people_services.h"
#include "interface/people/public_profile_view.h"

namespace lanternby {

class PeopleDialogs {
 public:
  PeopleDialogs(PeopleServices& people, NodeId roomRoot) : m_people(people), m_root(roomRoot) {}
  ~PeopleDialogs() { closeAll(); }
  PeopleDialogs(const PeopleDialogs&) = delete;
  PeopleDialogs& operator=(const PeopleDialogs&) = delete;

  // `onMessage` is offered when set (seated, with the conversation window).
  void openProfile(const std::string& personId, std::function<void()> onMessage = {},
                   std::function<void()> restoreFocus = {});
  void mute(const SafetyPerson& person, std::function<void(std::optional<PersonalMute>)> done = {});
  void block(const SafetyPerson& person, std::function<void()> done = {});
  void report(const SafetyPerson& person, std::optional<SafetyEvidence> evidence,
              std::function<void(bool blocked)> done = {});
  void ownerAction(const SafetyPerson& person, std::string kind, std::optional<SafetyEvidence> evidence,
                   std::function<void()> done = {});
  void ban(const SafetyPerson& person, std::optional<SafetyEvidence> evidence, std::function<void()> done = {});

  void closeAll();
  bool anyOpen() const;

 private:
  template <class Dialog>
  Dialog& keep(std::unique_ptr<Dialog> dialog);

  PeopleServices& m_people;
  NodeId m_root;
  std::unique_ptr<ProfilePane> m_pane;
  std::unique_ptr<SafetyDialog> m_dialog;
  Liveness m_liveness;
};

}  // namespace lanternby
