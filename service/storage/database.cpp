#include "service/storage/database.h"

#include "service/storage/migrations.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace lanternby {

// A null statement means nothing was compiled. The message is copied now, since the next call on
// the connection may replace it.
Statement::Statement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {
  if (!m_statement) m_error = sqlite3_errmsg(db);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_statement(other.m_statement), m_error(std::move(other.m_error)) {
  // Leaves a single owner, so the moved-from destructor does not finalize the same statement
  // again.
  other.m_statement = nullptr;
}

Statement::~Statement() {
  if (m_statement) sqlite3_finalize(m_statement);
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (m_statement && sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) m_error = sqlite3_errmsg(m_db);
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's buffer may die before step().
  if (m_statement &&
      sqlite3_bind_text64(m_statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    m_error = sqlite3_errmsg(m_db);
  return *this;
}

Statement& Statement::bind(int index, std::span<const std::uint8_t> blob) {
  // A zero-length blob is still a blob, not NULL.
  static const std::uint8_t empty = 0;
  // An empty span may carry a null pointer, which SQLite would bind as NULL and a NOT NULL column
  // would refuse.
  const void* data = blob.empty() ? &empty : blob.data();
  if (m_statement && sqlite3_bind_blob64(m_statement, index, data, blob.size(), SQLITE_TRANSIENT) != SQLITE_OK)
    m_error = sqlite3_errmsg(m_db);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, std::string_view(*value)) : bindNull(index);
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bindNull(index);
}

Statement& Statement::bindNull(int index) {
  if (m_statement && sqlite3_bind_null(m_statement, index) != SQLITE_OK) m_error = sqlite3_errmsg(m_db);
  return *this;
}

// False means either finished or failed; ok() tells which. Stop at the first false: stepping again
// after SQLITE_DONE restarts the statement.
bool Statement::step() {
  if (!m_statement || !m_error.empty()) return false;
  int rc = sqlite3_step(m_statement);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) m_error = sqlite3_errmsg(m_db);
  return false;
}

ApiResult<void> Statement::run() {
  while (step()) {
  }
  // Callers get only the general code; SQLite's own text remains in errorMessage().
  if (!ok()) return apiError("storage-failed", 500);
  return {};
}

bool Statement::isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(m_statement, column); }

std::string Statement::text(int column) const {
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
  // Asked for after sqlite3_column_text, which may convert the value and change its length. Using
  // the size keeps embedded NUL bytes.
  int size = sqlite3_column_bytes(m_statement, column);
  return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const {
  if (isNull(column)) return std::nullopt;
  return integer(column);
}

std::vector<std::uint8_t> Statement::blob(int column) const {
  // SQLite returns a null pointer for a zero-length blob too, so NULL and empty both become an
  // empty vector.
  auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, column));
  int size = sqlite3_column_bytes(m_statement, column);
  return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

namespace {

// The database and its journal files hold personal data: the owner's alone, whoever created
// them and whatever the umask. SQLite creates the journal files with the database's mode.
ApiResult<void> restrictToOwner(const std::filesystem::path& file) {
  // Must run before sqlite3_open_v2: closing any descriptor of a file drops the process's POSIX
  // locks on it, and SQLite depends on those.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return apiError("cannot open database " + file.string() + ": " + std::strerror(errno), 500);
  // The mode given to open() counts only for a new file; this also corrects one that already
  // existed, say from 0644 to 0600.
  bool restricted = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!restricted) return apiError("cannot make " + file.string() + " private: " + std::strerror(errno), 500);
  return {};
}

ApiResult<void> restrictJournalsToOwner(const std::filesystem::path& file) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path journal = file.string() + suffix;
    // For "a.db" this tries "a.db-wal", "a.db-shm" and "a.db-journal"; one that does not exist is
    // no error.
    if (::chmod(journal.c_str(), 0600) != 0 && errno != ENOENT)
      return apiError("cannot make " + journal.string() + " private: " + std::strerror(errno), 500);
  }
  return {};
}

}  // namespace

Database::Database(sqlite3* db) : m_db(db) {}

// With close_v2, a statement still alive delays the real close until it is finalized.
Database::~Database() { sqlite3_close_v2(m_db); }

ApiResult<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file) {
  LANTERNBY_TRY(restrictToOwner(file));
  // Covers journals left by an earlier run, before SQLite reopens them with the mode they have.
  LANTERNBY_TRY(restrictJournalsToOwner(file));
  sqlite3* handle = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(file.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
    // SQLite usually supplies a handle even when opening fails. It holds the message, so the text
    // is copied before the close.
    std::string message = handle ? sqlite3_errmsg(handle) : "out of memory";
    sqlite3_close_v2(handle);
    return apiError("cannot open database " + file.string() + ": " + message, 500);
  }
  std::unique_ptr<Database> db(new Database(handle));
  sqlite3_busy_timeout(handle, 5000);
  // WAL survives a killed process without losing committed work; FULL also survives power loss.
  for (std::string_view pragma :
       {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"}) {
    Statement statement = db->prepare(pragma);
    while (statement.step()) {
    }
    if (!statement.ok()) return apiError("cannot configure database: " + statement.errorMessage(), 500);
  }
  LANTERNBY_TRY(db->migrate());
  LANTERNBY_TRY(restrictJournalsToOwner(file));
  return db;
}

Statement Database::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  // The explicit length lets sql lack a terminating NUL. Only the first statement in the text is
  // compiled; use execute() for several.
  sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  return Statement(m_db, statement);
}

ApiResult<void> Database::execute(std::string_view sql) {
  // sqlite3_exec needs a terminated string. It runs statements one by one and stops at the first
  // failure, so earlier ones stay applied unless a transaction surrounds them.
  std::string copy(sql);
  char* message = nullptr;
  if (sqlite3_exec(m_db, copy.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    return apiError("storage-failed: " + text, 500);
  }
  return {};
}

std::int64_t Database::changes() const { return sqlite3_changes64(m_db); }

// A new database reports 0; -1 means the version could not be read. migrate() calls this with the
// lock already held, which the recursive mutex permits.
int Database::schemaVersion() {
  auto guard = lock();
  Statement statement = prepare("PRAGMA user_version");
  return statement.step() ? static_cast<int>(statement.integer(0)) : -1;
}

ApiResult<void> Database::migrate() {
  auto guard = lock();
  int current = schemaVersion();
  // With version 3 stored, steps 1 to 3 are skipped and 4 and 5 run. Each step commits together
  // with its number, so a failure in 5 keeps 4 and the next open resumes at 5.
  for (const Migration& migration : migrations()) {
    if (migration.version <= current) continue;
    Transaction transaction(*this);
    if (auto applied = execute(migration.sql); !applied)
      return apiError("migration " + std::to_string(migration.version) + " failed: " + applied.error().code, 500);
    // PRAGMA takes no parameters; the version is a constant of the code.
    LANTERNBY_TRY(execute("PRAGMA user_version = " + std::to_string(migration.version)));
    LANTERNBY_TRY(transaction.commit());
  }
  return {};
}

// IMMEDIATE takes the write lock here, not at the first write. If BEGIN fails, m_done is set:
// commit() returns an error and the destructor sends no ROLLBACK. SQLite does not nest BEGIN, so
// only one Transaction can be open at a time.
Database::Transaction::Transaction(Database& db) : m_db(db) { m_done = !m_db.execute("BEGIN IMMEDIATE"); }

Database::Transaction::~Transaction() {
  if (!m_done) (void)m_db.execute("ROLLBACK");
}

ApiResult<void> Database::Transaction::commit() {
  if (m_done) return apiError("storage-failed", 500);
  // Set before COMMIT so the destructor does not roll back again. A failed COMMIT can leave the
  // transaction open, hence the explicit ROLLBACK.
  m_done = true;
  if (auto committed = m_db.execute("COMMIT"); !committed) {
    (void)m_db.execute("ROLLBACK");
    return committed.error();
  }
  return {};
}

}  // namespace lanternby
