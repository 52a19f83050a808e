// What a component leaves behind in a fake window, for the tests that destroy one: the live
// nodes and listeners before it was built, and nothing scheduled, animated or touched after.
#pragma once

#include <cstddef>

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::social::testing {

struct WindowFootprint {
  std::size_t nodes = 0, listeners = 0;

  static WindowFootprint of(FakePlatform& fake) {
    fake.dom.collectGarbage();
    return {fake.dom.liveNodeCount(), fake.dom.listenerCount()};
  }
};

inline void expectNothingLeft(FakePlatform& fake, const WindowFootprint& before) {
  fake.loop.runTasks();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), before.nodes);
  EXPECT_EQ(fake.dom.listenerCount(), before.listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
  EXPECT_EQ(fake.loop.pendingFrames(), 0u);
  EXPECT_TRUE(fake.dom.runningAnimations().empty());
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0);
}

}  // namespace lanternby::social::testing
