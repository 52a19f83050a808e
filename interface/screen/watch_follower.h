// WatchFollower: what other people in the room are watching, as the room view offers it. A
// record is offered only while the person is seated; following someone makes the screen join
// what they watch.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "interface/core/presence/records.h"

namespace lanternby::screen {

class ScreenPlayer;

class WatchFollower {
 public:
  // The record to offer, or none while the user is not seated.
  std::optional<presence::Watching> visible(const std::optional<presence::Watching>& watching) const;
  void setSeated(bool seated) { m_seated = seated; }
  bool seated() const { return m_seated; }

  // What each person watches now (their last announcement); none forgets them.
  void watching(const std::string& personId, const std::optional<presence::Watching>& watching);
  void left(const std::string& personId) { m_watching.erase(personId); }
  std::optional<presence::Watching> watchingOf(const std::string& personId) const;

  // Joins what the person watches (the record given, or the last one heard) while seated.
  bool follow(const std::string& personId, const std::optional<presence::Watching>& watching, ScreenPlayer* screen);
  // The screen stopped following.
  void stop() { m_following.reset(); }
  const std::optional<std::string>& following() const { return m_following; }

 private:
  bool m_seated = false;
  std::map<std::string, presence::Watching> m_watching;
  std::optional<std::string> m_following;
};

}  // namespace lanternby::screen
