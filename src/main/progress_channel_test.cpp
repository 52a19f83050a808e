/*
 * Drives the channel against a fake shell and one fake window, "room", and compares the scripts
 * that window was given. The fixture's channel() goes through fromArgument, with a call made in
 * that window. Work posted from another thread reaches the window when runPosted() is called.
 */
#include "progress_channel.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../platform/fake/fake_shell.h"

namespace lanternby::host {
namespace {

using ::testing::ElementsAre;

class ProgressChannelTest : public ::testing::Test {
 protected:
  ProgressChannelTest() {
    platform::WindowOptions options;
    options.label = "room";
    m_room = static_cast<platform::FakeWindow*>(m_shell.createWindow(options));
    m_windows.add(*m_room);
  }

  std::optional<ProgressChannel> channel(const nlohmann::json& argument) {
    nlohmann::json args = nlohmann::json::object();
    return ProgressChannel::fromArgument(argument, CommandCall{*m_room, args}, m_shell, m_windows);
  }

  platform::FakeShell m_shell;
  HostWindows m_windows;
  platform::FakeWindow* m_room = nullptr;
};

TEST_F(ProgressChannelTest, OnlyAChannelTextMakesAChannel) {
  EXPECT_TRUE(channel("__CHANNEL__:12"));
  // In turn: no digits, a trailing letter, a negative id, a wrong prefix, and two values that are
  // not strings.
  for (const nlohmann::json& notChannel :
       {nlohmann::json("__CHANNEL__:"), nlohmann::json("__CHANNEL__:1x"), nlohmann::json("__CHANNEL__:-3"),
        nlohmann::json("CHANNEL:1"), nlohmann::json(12), nlohmann::json(nullptr)})
    EXPECT_FALSE(channel(notChannel)) << notChannel.dump();
}

TEST_F(ProgressChannelTest, NumbersMessagesAndEndsWithTheCountFromAnyThread) {
  auto progress = channel("__CHANNEL__:7");
  ASSERT_TRUE(progress);
  progress->send(JsonValue("first"));
  std::thread worker([&] {
    JsonValue chunk = JsonValue::object();
    chunk["chunkLength"] = 512;
    progress->send(chunk);
    progress->end();
    progress->send(JsonValue("after the end"));
  });
  worker.join();
  // The worker is joined first, so everything it posted is already queued when the queue is run.
  m_shell.runPosted();
  // Two messages take indexes 0 and 1, so the marker carries 2; the send after end() adds no
  // fourth script.
  EXPECT_THAT(m_room->scripts(),
              ElementsAre(R"(__lanternbyBridge._callback(7, {"index":0,"message":"first"}))",
                          R"(__lanternbyBridge._callback(7, {"index":1,"message":{"chunkLength":512}}))",
                          R"(__lanternbyBridge._callback(7, {"index":2,"end":true}))"));
}

TEST_F(ProgressChannelTest, NothingReachesAReplacedPage) {
  auto progress = channel("__CHANNEL__:7");
  // The channel keeps the generation it was made with, so after this change its messages no longer
  // match the window's page.
  m_windows.pageReplaced("room");
  progress->send(JsonValue(1));
  progress->end();
  EXPECT_TRUE(m_room->scripts().empty());
}

}  // namespace
}  // namespace lanternby::host
