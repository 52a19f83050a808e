/*
 * Exercises Database on real SQLite files, covering migration, journaling, binding, rollback, open
 * errors and file modes. Tests that need a file create it in their own temporary directory, so the
 * settings table starts empty and no test sees another's rows. Where a guard is held, it is
 * declared after the database and so released before the mutex is destroyed.
 */
#include "service/storage/database.h"

#include "service/storage/migrations.h"
#include "service/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace lanternby {
namespace {

// The inner block closes the first connection, so the second open works from what reached the
// disk. Running a step twice would fail there, as its CREATE TABLE would find the table present.
TEST(Database, AppliesEveryMigrationOnceAndKeepsDataAcrossOpens) {
  testing::TempDir dir;
  auto file = dir.path() / "lanternby.db";
  {
    auto db = Database::open(file);
    ASSERT_TRUE(db) << db.error().code;
    EXPECT_EQ((*db)->schemaVersion(), migrations().back().version);
    auto guard = (*db)->lock();
    ASSERT_TRUE((*db)->execute("INSERT INTO settings (key, value) VALUES ('k', 'v')"));
  }
  auto reopened = Database::open(file);
  ASSERT_TRUE(reopened) << reopened.error().code;
  EXPECT_EQ((*reopened)->schemaVersion(), migrations().back().version);
  auto guard = (*reopened)->lock();
  Statement statement = (*reopened)->prepare("SELECT value FROM settings WHERE key = 'k'");
  ASSERT_TRUE(statement.step());
  EXPECT_EQ(statement.text(0), "v");
}

TEST(Database, UsesWriteAheadLogging) {
  testing::TempDir dir;
  auto db = Database::open(dir.path() / "lanternby.db");
  ASSERT_TRUE(db);
  auto guard = (*db)->lock();
  Statement statement = (*db)->prepare("PRAGMA journal_mode");
  ASSERT_TRUE(statement.step());
  EXPECT_EQ(statement.text(0), "wal");
}

TEST(Database, BoundTextIsStoredLiterallyNeverRunAsSql) {
  testing::TempDir dir;
  auto db = Database::open(dir.path() / "lanternby.db");
  ASSERT_TRUE(db);
  auto guard = (*db)->lock();
  // Pasted into the SQL, this would close the quoted value and start a second statement. Reading
  // back the identical string shows it stayed data.
  std::string hostile = "x'); DROP TABLE settings; --";
  Statement insert = (*db)->prepare("INSERT INTO settings (key, value) VALUES (?1, ?2)");
  insert.bind(1, "k").bind(2, hostile);
  ASSERT_TRUE(insert.run());
  Statement read = (*db)->prepare("SELECT value FROM settings WHERE key = ?1");
  read.bind(1, "k");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.text(0), hostile);
}

TEST(Database, TransactionRollsBackWhenNotCommitted) {
  testing::TempDir dir;
  auto db = Database::open(dir.path() / "lanternby.db");
  ASSERT_TRUE(db);
  auto guard = (*db)->lock();
  {
    // Leaving the block without commit() runs the destructor's ROLLBACK. The count of 0 also
    // relies on the migrations putting no rows in settings.
    Database::Transaction transaction(**db);
    ASSERT_TRUE((*db)->execute("INSERT INTO settings (key, value) VALUES ('gone', 'v')"));
  }
  Statement read = (*db)->prepare("SELECT COUNT(*) FROM settings");
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.integer(0), 0);
}

TEST(Database, ReportsAFileItCannotOpen) {
  // O_CREAT makes the file but not its missing parent directory, so the failure comes from
  // restrictToOwner(), before SQLite is involved.
  auto db = Database::open("/nonexistent-directory/lanternby.db");
  ASSERT_FALSE(db);
  EXPECT_NE(db.error().code.find("cannot open database"), std::string::npos);
}

// Files another tool created with the usual umask (0644) become the owner's alone.
TEST(Database, ItsFilesAreTheOwnersAloneWhoeverCreatedThem) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  auto file = dir.path() / "lanternby.db";
  for (const char* suffix : {"", "-wal"}) {
    // SQLite accepts an empty file as a new database, so these stand in for files that existed
    // beforehand.
    std::ofstream(file.string() + suffix).flush();
    fs::permissions(file.string() + suffix, fs::perms(0644), fs::perm_options::replace);
  }
  auto db = Database::open(file);
  ASSERT_TRUE(db) << db.error().code;
  {
    auto guard = (*db)->lock();
    ASSERT_TRUE((*db)->execute("INSERT INTO settings (key, value) VALUES ('k', 'v')"));
  }
  // Checked while db is still open, because SQLite normally removes -wal and -shm when the last
  // connection closes.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    auto path = file.string() + suffix;
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << path;
  }

  // A database the service creates itself starts private, whatever the umask.
  mode_t previous = ::umask(0);
  // With a umask of 0 no bits are masked off, so the private mode can come only from open(). The
  // umask belongs to the whole process and is put back straight after.
  auto fresh = Database::open(dir.path() / "fresh.db");
  ::umask(previous);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fs::status(dir.path() / "fresh.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace lanternby
