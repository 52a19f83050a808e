/*
 * Checks registration, lookup by type and teardown order of ManagedState with objects that write
 * their name into a shared log when destroyed.
 */
#include "managed_state.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lanternby::host {
namespace {

struct Recorder {
  Recorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  ~Recorder() { m_log.push_back(m_name); }
  std::vector<std::string>& m_log;
  std::string m_name;
};
struct First : Recorder {
  using Recorder::Recorder;
};
struct Second : Recorder {
  using Recorder::Recorder;
};

TEST(ManagedState, OneObjectPerTypeReachedByTypeAndClearedLastFirst) {
  // Declared before state, so the log outlives the objects whose destructors write to it.
  std::vector<std::string> destroyed;
  ManagedState state;
  EXPECT_TRUE(state.manage(std::make_unique<First>(destroyed, "first")));
  EXPECT_TRUE(state.manage(std::make_unique<Second>(destroyed, "second")));
  EXPECT_FALSE(state.manage(std::make_unique<First>(destroyed, "refused")));  // destroyed at once
  EXPECT_EQ(destroyed, std::vector<std::string>{"refused"});
  EXPECT_EQ(state.get<First>().m_name, "first");
  EXPECT_EQ(state.tryGet<int>(), nullptr);

  state.clear();
  // "refused" is still there from the failed registration; clear() adds the other two in reverse
  // order of registration.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"refused", "second", "first"}));
  EXPECT_EQ(state.tryGet<First>(), nullptr);
}

}  // namespace
}  // namespace lanternby::host
