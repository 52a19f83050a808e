/*
 * Records what the code posts into frames and asks of video players, and lets a test play the
 * other side by calling the stored handlers directly. Handlers sit in maps keyed by rising ids, so
 * they run in registration order, and the Registration handed back erases its entry by that id. A
 * destroyed player stays in its map with only a flag set, so its recorded commands remain readable
 * while the port methods treat it as gone.
 */
#include "fake_frames.h"

#include <cmath>
#include <limits>

namespace lanternby {

void FakeFrames::post(NodeId frame, std::string_view json, std::string_view targetOrigin) {
  m_posted[frame].push_back({std::string(json), std::string(targetOrigin)});
}

Registration FakeFrames::listen(NodeId frame, std::function<void(const FrameMessage&)> handler) {
  int id = m_next++;
  m_listeners.emplace(id, Listener{frame, std::move(handler)});
  return Registration([this, id] { m_listeners.erase(id); });
}

Registration FakeFrames::observeIntersection(NodeId node, std::vector<double>, std::function<void(double)> handler) {
  int id = m_next++;
  m_observers.emplace(id, Observer{node, std::move(handler)});
  auto known = m_ratios.find(node);
  // A node whose ratio was never set starts at 0; otherwise a late observer starts from the last
  // ratio set.
  double ratio = known == m_ratios.end() ? 0 : known->second;
  m_observers.at(id).handler(ratio);  // an observer reports once when it starts
  return Registration([this, id] { m_observers.erase(id); });
}

void FakeFrames::deliver(NodeId frame, std::string_view origin, std::string_view json) {
  // Ids are gathered first because a handler may add or remove listeners while the message goes
  // out. One added meanwhile does not get this message.
  std::vector<int> ids;
  for (auto& [id, listener] : m_listeners)
    if (listener.frame == frame) ids.push_back(id);
  FrameMessage message{std::string(origin), std::string(json)};
  for (int id : ids) {
    auto it = m_listeners.find(id);  // an earlier handler may have removed it
    if (it == m_listeners.end()) continue;
    // The copy keeps the callable alive when a handler erases its own entry during the call.
    auto handler = it->second.handler;
    handler(message);
  }
}

void FakeFrames::setIntersection(NodeId node, double ratio) {
  // Stored before the handlers run, so an observer started inside one of them begins with the new
  // ratio.
  m_ratios[node] = ratio;
  std::vector<int> ids;
  for (auto& [id, observer] : m_observers)
    if (observer.node == node) ids.push_back(id);
  for (int id : ids) {
    auto it = m_observers.find(id);
    if (it == m_observers.end()) continue;
    auto handler = it->second.handler;
    handler(ratio);
  }
}

Registration FakeVideoService::loadApi(std::string_view scriptUrl, std::function<void(ApiLoadOutcome)> done) {
  int id = m_nextWaiter++;
  if (m_loaded) {
    // Already loaded: answered at once, as the adapter does on a later task.
    done(ApiLoadOutcome::Loaded);
    return Registration();
  }
  // Only the first waiter records a script request: two calls before the load settles leave one
  // entry. After a failed load the list is empty again, so the next call records another.
  if (m_waiters.empty()) m_scripts.emplace_back(scriptUrl);
  m_waiters.emplace(id, std::move(done));
  return Registration([this, id] { m_waiters.erase(id); });
}

void FakeVideoService::finishApiLoad(ApiLoadOutcome outcome) {
  m_loaded = outcome == ApiLoadOutcome::Loaded;
  // Emptied before the callbacks run, so one that asks again after a failure waits for the next
  // outcome instead of joining this loop.
  auto waiters = std::move(m_waiters);
  m_waiters.clear();
  for (auto& [id, done] : waiters) done(outcome);
}

VideoPlayerCreated FakeVideoService::create(std::string_view hostElementId, std::string_view videoId,
                                            std::string_view playerVarsJson, VideoPlayerEvents events) {
  // An armed failure is used up by one call: the flag and message are reset, and id 0 reports that
  // no player was made.
  if (std::exchange(m_failCreation, false)) return {0, std::exchange(m_creationError, std::string())};
  VideoPlayerId id = m_nextPlayer++;
  Player player;
  player.hostElementId = hostElementId;
  player.videoId = videoId;
  player.playerVarsJson = playerVarsJson;
  player.events = std::move(events);
  m_players.emplace(id, std::move(player));
  return {id, ""};
}

void FakeVideoService::command(VideoPlayerId id, VideoCommand command, double value) {
  auto it = m_players.find(id);
  if (it == m_players.end() || it->second.destroyed) return;
  it->second.commands.emplace_back(command, value);
  auto& readings = it->second.readings;
  // Some commands feed back into what the player reports: after a Seek to 42, reading CurrentTime
  // gives 42. The others are only recorded.
  switch (command) {
    case VideoCommand::Seek:
      readings[VideoReading::CurrentTime] = value;
      break;
    case VideoCommand::SetVolume:
      readings[VideoReading::Volume] = value;
      break;
    case VideoCommand::Mute:
      readings[VideoReading::Muted] = 1;
      break;
    case VideoCommand::UnMute:
      readings[VideoReading::Muted] = 0;
      break;
    default:
      break;
  }
}

double FakeVideoService::read(VideoPlayerId id, VideoReading reading) {
  auto it = m_players.find(id);
  // NaN equals nothing, itself included, so callers need an isnan test to notice a missing player.
  if (it == m_players.end() || it->second.destroyed) return std::numeric_limits<double>::quiet_NaN();
  auto value = it->second.readings.find(reading);
  if (value != it->second.readings.end()) return value->second;
  switch (reading) {
    case VideoReading::Volume:
      return 100;
    case VideoReading::Muted:
      return 0;
    case VideoReading::State:
      return -1;
    case VideoReading::PlaybackRate:
      return 1;
    default:
      return 0;
  }
}

NodeId FakeVideoService::frame(VideoPlayerId id) {
  auto it = m_players.find(id);
  return it == m_players.end() || it->second.destroyed ? 0 : it->second.frame;
}

void FakeVideoService::destroy(VideoPlayerId id) {
  auto it = m_players.find(id);
  if (it != m_players.end()) it->second.destroyed = true;
}

std::size_t FakeVideoService::livePlayers() const {
  std::size_t count = 0;
  for (auto& [id, player] : m_players) count += player.destroyed ? 0 : 1;
  return count;
}

void FakeVideoService::ready(VideoPlayerId id) {
  auto events = m_players.at(id).events;
  if (events.onReady && !m_players.at(id).destroyed) events.onReady();
}

void FakeVideoService::state(VideoPlayerId id, int state) {
  // Updated before the event, so a handler that reads State sees the new value.
  m_players.at(id).readings[VideoReading::State] = state;
  auto events = m_players.at(id).events;
  if (events.onState && !m_players.at(id).destroyed) events.onState(state);
}

void FakeVideoService::error(VideoPlayerId id, int code) {
  auto events = m_players.at(id).events;
  if (events.onError && !m_players.at(id).destroyed) events.onError(code);
}

void FakeVideoService::autoplayBlocked(VideoPlayerId id) {
  auto events = m_players.at(id).events;
  if (events.onAutoplayBlocked && !m_players.at(id).destroyed) events.onAutoplayBlocked();
}

}  // namespace lanternby
