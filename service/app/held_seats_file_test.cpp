/*
 * Checks against a real temporary directory when seats are written, handed on, dropped or kept.
 * Several HeldSeatsFile objects on one directory play successive processes, since only the file
 * passes between them. Each save within a test carries its own savedAt number, so the text on disk
 * shows which save wrote it last.
 */
#include "service/app/held_seats_file.h"

#include "service/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace lanternby {
namespace {

using namespace std::chrono_literals;

class HeldSeatsFileTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return m_dir.path() / HeldSeatsFile::kFileName; }
  // Reads the file anew on each call, past the object under test; a missing file gives an empty
  // string.
  std::string written() const {
    std::ifstream in(file());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing::TempDir m_dir;
};

TEST_F(HeldSeatsFileTest, WhatOneProcessSavesTheNextTakesAndKeepsUntilItSavesItsOwn) {
  HeldSeatsFile saving(m_dir.path());
  ASSERT_TRUE(saving.save(R"({"seats":[{"accountId":"a"}],"savedAt":1})"));
  // Exactly mode 0600: the owner reads and writes, and nobody else has any access.
  EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "held-seats.json.tmp"));

  {
    // This one takes the seats and goes away without saving, as a process that crashes right after
    // its start would.
    HeldSeatsFile crashesAtOnce(m_dir.path());
    EXPECT_EQ(crashesAtOnce.take(), R"({"seats":[{"accountId":"a"}],"savedAt":1})");
    EXPECT_TRUE(std::filesystem::exists(file())) << "kept until replaced";
  }
  HeldSeatsFile next(m_dir.path());
  EXPECT_EQ(next.take(), R"({"seats":[{"accountId":"a"}],"savedAt":1})") << "a second crash loses nothing";
  // The restored seats, saved again unchanged, still replace the file (with their new time).
  ASSERT_TRUE(next.saveIfChanged(R"({"seats":[{"accountId":"a"}],"savedAt":2})"));
  EXPECT_EQ(written(), R"({"seats":[{"accountId":"a"}],"savedAt":2})");
}

TEST_F(HeldSeatsFileTest, UnchangedSeatsAreNotWrittenAgain) {
  HeldSeatsFile seats(m_dir.path());
  ASSERT_TRUE(seats.saveIfChanged(R"({"seats":[],"savedAt":1})"));
  EXPECT_EQ(written(), R"({"seats":[],"savedAt":1})");
  // Returns true although nothing is written: success means that the file already holds these
  // seats.
  ASSERT_TRUE(seats.saveIfChanged(R"({"seats":[],"savedAt":2})"));
  EXPECT_EQ(written(), R"({"seats":[],"savedAt":1})") << "only the time differs";
  ASSERT_TRUE(seats.saveIfChanged(R"({"seats":[{"accountId":"a"}],"savedAt":3})"));
  EXPECT_EQ(written(), R"({"seats":[{"accountId":"a"}],"savedAt":3})");
  // The save at shutdown always writes, so the file holds its real time.
  ASSERT_TRUE(seats.save(R"({"seats":[{"accountId":"a"}],"savedAt":4})"));
  EXPECT_EQ(written(), R"({"seats":[{"accountId":"a"}],"savedAt":4})");
}

TEST_F(HeldSeatsFileTest, AStaleFileOrAHalfWrittenOneIsDropped) {
  {
    std::ofstream(file()) << R"({"seats":[],"savedAt":1})";
    std::ofstream(m_dir.path() / "held-seats.json.tmp") << R"({"seats":[)";
  }
  // Set after the streams above have closed, because writing would renew the time. With a limit of
  // ten minutes, the file is now eleven minutes old.
  std::filesystem::last_write_time(file(),
                                   std::filesystem::file_time_type::clock::now() - HeldSeatsFile::kMaxAge - 1min);
  HeldSeatsFile seats(m_dir.path());
  EXPECT_EQ(seats.take(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file()));
  // take() clears away the leftover temporary file whatever the age of the real one.
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "held-seats.json.tmp"));
}

TEST_F(HeldSeatsFileTest, AFailedWriteSaysSoAndKeepsThePreviousFile) {
  HeldSeatsFile seats(m_dir.path());
  ASSERT_TRUE(seats.save(R"({"seats":[],"savedAt":1})"));
  // A directory in the temporary file's place makes the write fail.
  std::filesystem::create_directory(m_dir.path() / "held-seats.json.tmp");
  EXPECT_FALSE(seats.save(R"({"seats":[{"accountId":"a"}],"savedAt":2})"));
  // The failed save was not remembered as the last one, so these seats still count as changed, and
  // the write is attempted and fails again.
  EXPECT_FALSE(seats.saveIfChanged(R"({"seats":[{"accountId":"a"}],"savedAt":3})"));
  EXPECT_EQ(written(), R"({"seats":[],"savedAt":1})");
  std::filesystem::remove(m_dir.path() / "held-seats.json.tmp");
  EXPECT_TRUE(seats.saveIfChanged(R"({"seats":[{"accountId":"a"}],"savedAt":3})")) << "a failed save is tried again";
  EXPECT_EQ(written(), R"({"seats":[{"accountId":"a"}],"savedAt":3})");
}

}  // namespace
}  // namespace lanternby
