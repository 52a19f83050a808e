#pragma once

// A thin owner of one SQLite connection. Statements bind every outside value as a parameter;
// SQL text is always a constant of the code. One connection is shared by the HTTP pool and the
// presence strand, so every use holds lock(); SQLite itself is opened in serialized mode too.

#include "service/base/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lanternby {

class Statement {
 public:
  Statement(sqlite3*, sqlite3_stmt*);
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in SQLite.
  Statement& bind(int index, std::int64_t);
  Statement& bind(int index, std::string_view);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::span<const std::uint8_t> blob);
  Statement& bind(int index, const std::optional<std::string>&);
  Statement& bind(int index, const std::optional<std::int64_t>&);
  Statement& bindNull(int index);

  // Advances; true while a row is available. Errors are recorded and make ok() false.
  bool step();
  // Runs to completion (INSERT/UPDATE/DELETE).
  ApiResult<void> run();
  bool ok() const { return m_error.empty(); }
  const std::string& errorMessage() const { return m_error; }

  // Columns of the current row, numbered from 0.
  bool isNull(int column) const;
  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;
  std::optional<std::int64_t> optionalInteger(int column) const;
  std::vector<std::uint8_t> blob(int column) const;

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_statement;
  std::string m_error;
};

class Database {
 public:
  // Opens (creating when missing) the database file, turns on WAL and foreign keys and applies the
  // numbered migrations that have not run yet.
  static ApiResult<std::unique_ptr<Database>> open(const std::filesystem::path& file);
  ~Database();

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }

  // Callers hold lock(). SQL must be a constant; values go through bind().
  Statement prepare(std::string_view sql);
  ApiResult<void> execute(std::string_view sql);
  std::int64_t changes() const;

  int schemaVersion();

  // BEGIN IMMEDIATE ... COMMIT, rolled back when not committed.
  class Transaction {
   public:
    explicit Transaction(Database&);
    ~Transaction();
    ApiResult<void> commit();

   private:
    Database& m_db;
    bool m_done = false;
  };

 private:
  explicit Database(sqlite3*);
  ApiResult<void> migrate();

  sqlite3* m_db;
  std::recursive_mutex m_mutex;
};

}  // namespace lanternby
