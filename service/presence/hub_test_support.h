// A hub driven through fake sinks, a fake clock and an in-memory directory, with a small
// catalogue: places "p1" and "p2" of room "r" with seats a, b, c.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/presence/hub.h"
#include "service/presence/records.h"

namespace lanternby::presence::testing {

class FakeSink final : public ConnectionSink {
 public:
  void sendText(std::string text) override { sent.push_back(std::move(text)); }
  void close(CloseCode code) override { closed = code; }
  std::vector<std::string> sent;
  std::optional<CloseCode> closed;
};

class FakeClock final : public Clock {
 public:
  TimeMs nowMs() const override { return now; }
  TimeMs now = 1'700'000'000'000;
};

class FakeDirectory final : public AccountDirectory {
 public:
  std::optional<SessionRecord> session(std::string_view token) override;
  std::optional<AccountRecord> account(std::string_view id) override;
  std::vector<std::string> blockRelations(std::string_view id) override;
  void recordRoomMessage(const RoomMessageRecord& message) override { messages.push_back(message); }
  void recordSeated(std::string_view accountId, std::string_view placeId, TimeMs at) override {
    seated.push_back({std::string(accountId), std::string(placeId), at});
  }

  AccountRecord& add(const std::string& id, const std::string& name, std::string status = "active");
  std::map<std::string, SessionRecord> sessions;  // by token
  std::map<std::string, AccountRecord> accounts;
  std::set<std::pair<std::string, std::string>> blocks;  // (blocker, blocked)
  std::vector<RoomMessageRecord> messages;
  struct Seated {
    std::string accountId, placeId;
    TimeMs at;
  };
  std::vector<Seated> seated;
};

struct Client {
  ConnectionId id = 0;
  FakeSink sink;
  std::string accountId;
  std::size_t read = 0;  // frames already taken by the test
};

class HubTest : public ::testing::Test {
 protected:
  HubTest();
  void makeHub(HubConfig config = {});

  Client& open();
  // Opens a connection for the account (created active when unknown) and authenticates it.
  Client& join(const std::string& accountId);
  void send(Client& client, const Json& frame);
  void sendText(Client& client, std::string_view text);
  void close(Client& client);
  // hello to the place, then sit with a "work" activity.
  void seat(Client& client, const std::string& seatId, const std::string& placeId = "p1");

  // Frames received since the last call, parsed.
  std::vector<Json> take(Client& client);
  // The only frame of that type among the new ones (fails the test otherwise).
  Json takeOne(Client& client, const std::string& type);
  static std::vector<std::string> types(const std::vector<Json>& frames);
  static const Json* find(const std::vector<Json>& frames, const std::string& type);

  void advance(TimeMs ms);

  FakeClock clock;
  FakeDirectory directory;
  Catalogue catalogue;
  std::unique_ptr<PresenceHub> hub;
  std::deque<Client> clients;
  ConnectionId nextId = 1;
};

}  // namespace lanternby::presence::testing
