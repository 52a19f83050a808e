/*
 * Keeps the latest record for each person and lets the seated flag decide whether it is offered.
 * Records are stored while unseated too, so taking a seat offers them without a new announcement.
 */
#include "watch_follower.h"

#include "screen_player.h"

namespace lanternby::screen {

std::optional<presence::Watching> WatchFollower::visible(const std::optional<presence::Watching>& watching) const {
  if (!m_seated) return std::nullopt;
  return watching;
}

void WatchFollower::watching(const std::string& personId, const std::optional<presence::Watching>& watching) {
  if (watching)
    m_watching[personId] = *watching;
  else
    m_watching.erase(personId);
}

std::optional<presence::Watching> WatchFollower::watchingOf(const std::string& personId) const {
  auto it = m_watching.find(personId);
  if (it == m_watching.end()) return std::nullopt;
  return visible(it->second);
}

bool WatchFollower::follow(const std::string& personId, const std::optional<presence::Watching>& watching,
                           ScreenPlayer* screen) {
  std::optional<presence::Watching> record = watching ? watching : watchingOf(personId);
  // A refused call leaves m_following as it was; on success it is set before join runs.
  if (!m_seated || !record || !screen) return false;
  m_following = personId;
  screen->join(*record);
  return true;
}

}  // namespace lanternby::screen
