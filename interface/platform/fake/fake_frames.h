// FakeFrames and FakeVideoService: recording models of the frame messaging port and of the video
// service's player API. The test plays the other side:
//   frames.posted(frame)             what the code posted into a frame (JSON texts, in order)
//   frames.deliver(frame, origin, j) a message from the window inside frame
//   frames.setIntersection(node, r)  the visible fraction of node changes to r
//   videos.finishApiLoad(outcome)    the player API script settles
//   videos.ready(player) / state(player, s) / error(player, code) / autoplayBlocked(player)
//   videos.setReading(player, reading, value) what the player reports when asked
#pragma once

#include <map>
#include <string>
#include <vector>

#include "interface/platform/screen_ports.h"

namespace lanternby {

class FakeFrames final : public Frames {
 public:
  void post(NodeId frame, std::string_view json, std::string_view targetOrigin) override;
  Registration listen(NodeId frame, std::function<void(const FrameMessage&)> handler) override;
  Registration observeIntersection(NodeId node, std::vector<double> thresholds,
                                   std::function<void(double ratio)> handler) override;

  struct Posted {
    std::string json;
    std::string targetOrigin;
  };
  const std::vector<Posted>& posted(NodeId frame) { return m_posted[frame]; }
  void clearPosted() { m_posted.clear(); }
  void deliver(NodeId frame, std::string_view origin, std::string_view json);
  void setIntersection(NodeId node, double ratio);
  std::size_t listenerCount() const { return m_listeners.size() + m_observers.size(); }

 private:
  struct Listener {
    NodeId frame;
    std::function<void(const FrameMessage&)> handler;
  };
  struct Observer {
    NodeId node;
    std::function<void(double)> handler;
  };
  std::map<NodeId, std::vector<Posted>> m_posted;
  std::map<int, Listener> m_listeners;
  std::map<int, Observer> m_observers;
  std::map<NodeId, double> m_ratios;
  int m_next = 1;
};

class FakeVideoService final : public VideoService {
 public:
  Registration loadApi(std::string_view scriptUrl, std::function<void(ApiLoadOutcome)> done) override;
  void forgetPendingApi() override { ++m_forgotten; }
  VideoPlayerCreated create(std::string_view hostElementId, std::string_view videoId, std::string_view playerVarsJson,
                            VideoPlayerEvents events) override;
  void command(VideoPlayerId player, VideoCommand command, double value) override;
  double read(VideoPlayerId player, VideoReading reading) override;
  NodeId frame(VideoPlayerId player) override;
  void destroy(VideoPlayerId player) override;

  struct Player {
    std::string hostElementId, videoId, playerVarsJson;
    VideoPlayerEvents events;
    std::map<VideoReading, double> readings;
    std::vector<std::pair<VideoCommand, double>> commands;
    NodeId frame = 0;
    bool destroyed = false;
  };

  void finishApiLoad(ApiLoadOutcome outcome);
  bool apiLoading() const { return !m_waiters.empty(); }
  const std::vector<std::string>& apiScripts() const { return m_scripts; }
  int forgotten() const { return m_forgotten; }
  // The next player's constructor throws with this message (which may be empty).
  void failCreation(std::string message) {
    m_failCreation = true;
    m_creationError = std::move(message);
  }

  Player& player(VideoPlayerId id) { return m_players.at(id); }
  VideoPlayerId lastPlayer() const { return m_players.empty() ? 0 : m_players.rbegin()->first; }
  std::size_t livePlayers() const;
  void setFrame(VideoPlayerId id, NodeId frame) { m_players.at(id).frame = frame; }
  void setReading(VideoPlayerId id, VideoReading reading, double value) { m_players.at(id).readings[reading] = value; }
  void ready(VideoPlayerId id);
  void state(VideoPlayerId id, int state);
  void error(VideoPlayerId id, int code);
  void autoplayBlocked(VideoPlayerId id);

 private:
  std::map<int, std::function<void(ApiLoadOutcome)>> m_waiters;
  std::vector<std::string> m_scripts;
  std::map<VideoPlayerId, Player> m_players;
  std::string m_creationError;
  bool m_failCreation = false;
  bool m_loaded = false;
  int m_forgotten = 0;
  int m_nextWaiter = 1;
  VideoPlayerId m_nextPlayer = 1;
};

// Both, with the bundle the screen takes.
struct FakeScreenPorts {
  FakeFrames frames;
  FakeVideoService videos;
  ScreenPorts ports{frames, videos};
};

}  // namespace lanternby
