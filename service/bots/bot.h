// One scripted occupant: it signs in with its own key, finishes onboarding, enters a place,
// sits, changes what it does, steps away and back, greets, leaves and comes back later, all on
// a slow schedule, and copes with drops, hand-offs and token expiry like the app does.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/bots/client_loop.h"
#include "service/bots/presence_socket.h"
#include "service/bots/service_session.h"

namespace lanternby::bots {

struct BotProfile {
  std::string name;
  std::string city;
  std::string country;
  std::string zone;
};

class Bot {
 public:
  using Log = std::function<void(const std::string&)>;
  // speed > 1 compresses every wait of the script (for demonstrations and tests).
  // seatIds: the seats of the place's room, from the shipped seat list.
  Bot(ClientLoop& loop, ServiceAddress service, std::string placeId, std::vector<std::string> seatIds,
      BotProfile profile, double speed, unsigned seed, Log log);
  ~Bot();

  void start(std::chrono::milliseconds delay);
  // Says bye, stands up and disconnects; calls done once that is over (or failed).
  void leaveForGood(std::function<void()> done);
  bool seated() const { return m_stage == Stage::Seated; }

 private:
  enum class Stage { Away, Connecting, AtTheDoor, Seated, Leaving, Stopped };

  void arrive();
  bool ensureSession();
  void connect();
  void onMessage(const std::string& text);
  void onClosed(int code);
  void chooseSeat();
  void sit(const std::string& seatId);
  void scheduleNextAction();
  void act();
  void beginLeaving(bool forGood);
  void finishLeaving();
  void send(const nlohmann::json& frame);
  nlohmann::json randomActivity();

  // Runs after the delay (scaled by speed) unless the bot reconnected or stopped meanwhile.
  void later(std::chrono::milliseconds delay, std::function<void()> work);
  std::chrono::milliseconds between(int lowSeconds, int highSeconds);

  ClientLoop& m_loop;
  ServiceAddress m_service;
  std::string m_placeId;
  std::vector<std::string> m_seatIds;
  BotProfile m_profile;
  double m_speed;
  std::mt19937 m_random;
  Log m_log;

  std::unique_ptr<Installation> m_installation;
  std::optional<Session> m_session;
  std::chrono::steady_clock::time_point m_sessionTakenAt;
  std::shared_ptr<PresenceSocket> m_socket;
  unsigned m_epoch = 0;  // bumps on every new connection: older timers do nothing
  int m_failures = 0;

  Stage m_stage = Stage::Away;
  bool m_wantSeat = false;
  std::string m_me;
  std::optional<std::string> m_seatId;  // the seat to keep or to take back
  nlohmann::json m_activity;
  std::string m_presence = "here";
  std::chrono::steady_clock::time_point m_seatedUntil;
  std::map<std::string, std::string> m_occupants;  // person id → seat id
  std::set<std::string> m_hiddenSeats;
  std::function<void()> m_onLeft;
};

}  // namespace lanternby::bots
