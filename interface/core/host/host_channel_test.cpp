/*
 * Drives a HostChannel through a fake bridge by firing payloads at its callback number, as the
 * host would. The fixture's open() builds the channel and reads that number back out of
 * argument(); message() and end() then fire under it, while `received` and `ends` record what the
 * handlers saw. Tests that need another handler build their own channel and set `callback`
 * themselves.
 */
#include "host_channel.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_host_bridge.h"
#include "interface/platform/fake/fake_loop.h"

namespace lanternby {
namespace {

class HostChannelTest : public ::testing::Test {
 protected:
  HostChannelTest() { host.setInHost(true); }

  std::unique_ptr<HostChannel> open() {
    // A message that is not a number is recorded as -1, so it shows up in the comparison instead
    // of throwing.
    auto channel = std::make_unique<HostChannel>(
        host, [this](const Json& message) { received.push_back(message.is_number() ? message.get<int>() : -1); },
        [this] { ++ends; });
    callback = static_cast<CallbackId>(std::stoul(channel->argument().substr(std::string("__CHANNEL__:").size())));
    return channel;
  }
  // The body is ten times the number, so `received` shows both order and content: 0, 1, 2 become
  // 0, 10, 20.
  void message(int index) { host.fire(callback, writeJson({{"index", index}, {"message", index * 10}})); }
  void end(int index) { host.fire(callback, writeJson({{"index", index}, {"end", true}})); }

  FakeLoop loop;
  FakeHostBridge host{loop.scheduler()};
  CallbackId callback = 0;
  std::vector<int> received;
  int ends = 0;
};

TEST_F(HostChannelTest, NamesItsCallbackToTheHost) {
  auto channel = open();
  EXPECT_EQ(channel->argument(), "__CHANNEL__:" + std::to_string(callback));
  EXPECT_TRUE(host.hasCallback(callback));
}

TEST_F(HostChannelTest, EarlyMessagesWaitForTheLowerNumbers) {
  auto channel = open();
  message(1);
  message(2);
  EXPECT_TRUE(received.empty());
  message(0);
  EXPECT_EQ(received, (std::vector<int>{0, 10, 20}));
  end(3);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(channel->ended());
  EXPECT_FALSE(host.hasCallback(callback));
}

TEST_F(HostChannelTest, AnEarlyEndMarkerIsHonouredOnlyAfterTheLastMessage) {
  auto channel = open();
  message(0);
  // m_next is 1 here, so the marker is only remembered; messages 1 and 2 are still due.
  end(3);
  message(2);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(host.hasCallback(callback));
  message(1);
  EXPECT_EQ(received, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(host.hasCallback(callback));
}

TEST_F(HostChannelTest, AnEmptyChannelEndsOnItsMarker) {
  auto channel = open();
  // The marker's number 0 already equals m_next, so the channel finishes without any message.
  end(0);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(ends, 1);
}

TEST_F(HostChannelTest, RepeatedAndMalformedPayloadsAreIgnored) {
  auto channel = open();
  message(0);
  // By now m_next is 1, so a second 0 is below it and dropped.
  message(0);
  host.fire(callback, "not json");
  // -1 parses as a signed number, which fails the unsigned check.
  host.fire(callback, R"({"index":-1,"message":1})");
  host.fire(callback, R"({"message":1})");
  host.fire(callback, R"([0])");
  message(1);
  EXPECT_EQ(received, (std::vector<int>{0, 10}));
}

TEST_F(HostChannelTest, AHandlerMayDestroyTheChannel) {
  std::unique_ptr<HostChannel> channel;
  channel = std::make_unique<HostChannel>(host, [&](const Json& m) {
    received.push_back(m.get<int>());
    channel.reset();
  });
  // 12 is the length of the "__CHANNEL__:" prefix.
  callback = static_cast<CallbackId>(std::stoul(channel->argument().substr(12)));
  message(1);
  message(0);  // hands over 0, which destroys the channel before 1
  EXPECT_EQ(received, (std::vector<int>{0}));
  EXPECT_FALSE(channel);
  EXPECT_FALSE(host.hasCallback(callback));
}

TEST_F(HostChannelTest, DestroyingAnOpenChannelUnregistersIt) {
  auto channel = open();
  channel.reset();
  EXPECT_FALSE(host.hasCallback(callback));
}

}  // namespace
}  // namespace lanternby
