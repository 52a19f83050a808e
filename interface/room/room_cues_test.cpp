// The room's cues: which arrivals, messages and gestures make a sound for the user.
#include "room_cues.h"

#include <gtest/gtest.h>

#include <vector>

namespace lanternby::room {
namespace {

// Builds a gesture in one expression for the table below; std::nullopt as `to` addresses the whole
// room.
presence::incoming::Reacted reaction(std::string from, std::optional<std::string> to, std::string kind) {
  presence::incoming::Reacted r;
  r.fromId = std::move(from);
  r.to = std::move(to);
  r.kind = std::move(kind);
  return r;
}

TEST(RoomCues, PlayOnlyForWhatHappensToTheUserFromSomeoneElse) {
  std::vector<std::string> played;
  // The player only records. The cue is copied into a std::string, since a string_view does not
  // own its text.
  RoomCues cues([&](std::string_view cue) { played.emplace_back(cue); });
  struct Case {
    const char* what;
    bool played;
  };
  // The calls run while this list is being built, and a braced list is evaluated from left to
  // right, so `played` fills in row order.
  std::vector<std::pair<bool, Case>> cases = {
      {cues.receiveSeat("ash", "me"), {"someone else sits", true}},
      {cues.receiveSeat("me", "me"), {"the user sits", false}},
      {cues.receiveSeat("ash", ""), {"before the welcome", false}},
      {cues.receiveMessage("ash", "me"), {"someone else writes", true}},
      {cues.receiveMessage("me", "me"), {"the user writes", false}},
      {cues.receiveReaction(reaction("ash", "me", "love"), "me"), {"a gesture to the user", true}},
      {cues.receiveReaction(reaction("ash", std::nullopt, "hello"), "me"), {"a hello to the room", true}},
      {cues.receiveReaction(reaction("ash", std::nullopt, "bye"), "me"), {"a bye to the room", false}},
      {cues.receiveReaction(reaction("ash", "ivy", "hello"), "me"), {"a gesture to someone else", false}},
      {cues.receiveReaction(reaction("me", std::nullopt, "hello"), "me"), {"the user's own hello", false}},
      {cues.receiveReaction(reaction("ash", std::nullopt, "hello"), ""), {"before the welcome", false}},
  };
  for (const auto& [result, c] : cases) EXPECT_EQ(result, c.played) << c.what;
  // Four rows return true: the arrival, the message, the "love" to the user and the open "hello".
  // The last two share one cue, hence "forYou" twice.
  EXPECT_EQ(played, (std::vector<std::string>{"settle", "message", "forYou", "forYou"}));
}

}  // namespace
}  // namespace lanternby::room
