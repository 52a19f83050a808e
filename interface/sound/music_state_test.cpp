/*
 * Checks loading against hand-written stored texts, then a save followed by a load.
 */
#include "music_state.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_storage.h"

namespace lanternby::sound {
namespace {

TEST(MusicState, EachFieldIsTakenOnlyWhenItHasTheRightType) {
  struct Case {
    const char* stored;
    MusicState expected;
  };
  // A volume of 3 clamps to 1 and -1 to 0, but the string "0.5" is no number and leaves the
  // default 0.4. Neither "yes" nor 1 counts as muted.
  const Case cases[] = {
      {nullptr, {0.4, false, {}}},
      {"not json", {0.4, false, {}}},
      {"[1,2]", {0.4, false, {}}},
      {R"({"volume":0.7,"muted":true,"positions":{"vale":12.5}})", {0.7, true, {{"vale", 12.5}}}},
      {R"({"volume":3,"muted":"yes","positions":[1]})", {1, false, {}}},
      {R"({"volume":-1,"muted":1})", {0, false, {}}},
      {R"({"volume":"0.5","positions":{"a":"x","b":3}})", {0.4, false, {{"b", 3}}}},
  };
  for (const Case& c : cases) {
    FakeStorage storage;
    if (c.stored) storage.set(kMusicStateKey, c.stored);
    EXPECT_EQ(loadMusicState(storage, 0.4), c.expected) << (c.stored ? c.stored : "(absent)");
  }
}

TEST(MusicState, WhatIsSavedReadsBack) {
  FakeStorage storage;
  MusicState state{0.25, true, {{"vale", 30}, {"reading-room", 1.5}}};
  saveMusicState(storage, state);
  // The default of 0.9 differs from the saved 0.25, so falling back to it would show.
  EXPECT_EQ(loadMusicState(storage, 0.9), state);
}

}  // namespace
}  // namespace lanternby::sound
