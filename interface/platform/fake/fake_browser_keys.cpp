/*
 * Imitates a browser's key store and Ed25519 calls: a request is queued on the scheduler and
 * answers through a callback with a handle, bytes, an outcome or an error. Key material sits in
 * shared, immutable objects, so a database record and handles in several tabs can point to the
 * same pair. Handles are numbers private to one FakeBrowserKeys and are looked up when the task
 * runs, not when the call is made, so a close or release in between shows in the answer. Available
 * operations go through later, which applies the hook and queued failures before the real step.
 * readPair and addPair need a handle from openDatabase first.
 */
#include "fake_browser_keys.h"

#include <sodium.h>

namespace lanternby {

std::shared_ptr<const FakeKeyMaterial> FakeKeyMaterial::generate() {
  auto material = std::make_shared<FakeKeyMaterial>();
  // crypto_sign_keypair writes 32 public and 64 secret bytes, exactly the sizes of the two arrays;
  // changing either array would break this call.
  crypto_sign_keypair(material->publicKey.data(), material->secretKey.data());
  return material;
}

// The flag alone marks the record as bad: readPair and addPair test usable and do not look at the
// key bytes.
std::shared_ptr<const FakeKeyMaterial> FakeKeyMaterial::unusable() {
  auto material = std::make_shared<FakeKeyMaterial>();
  material->usable = false;
  return material;
}

// --- FakeIndexedDb ---

const FakeIndexedDb::Database* FakeIndexedDb::database(std::string_view name) const {
  // The map's std::less<> lets find take the string_view directly, without building a std::string.
  auto it = m_databases.find(name);
  return it == m_databases.end() ? nullptr : &it->second;
}

FakeIndexedDb::Database* FakeIndexedDb::database(std::string_view name) {
  auto it = m_databases.find(name);
  return it == m_databases.end() ? nullptr : &it->second;
}

// A new database starts at version 0, and the caller must raise it: putPair sets 1, openDatabase
// sets the requested version. The reference stays valid while other databases are added, because
// std::map does not move its elements.
FakeIndexedDb::Database& FakeIndexedDb::create(std::string_view name) {
  auto it = m_databases.find(name);
  if (it == m_databases.end()) it = m_databases.emplace(std::string(name), Database{}).first;
  return it->second;
}

// Writes straight into the profile, with no handle, task or check, and replaces whatever record is
// there, usable or not. addPair is the path that refuses to overwrite.
void FakeIndexedDb::putPair(std::string_view db, std::string_view store, std::string_view key,
                            std::shared_ptr<const FakeKeyMaterial> pair) {
  Database& database = create(db);
  // From here on openDatabase with version 1 sees an existing database and runs no upgrade, so it
  // adds no store: after putPair into store "a", opening with store "b" succeeds but readPair then
  // reports NotFoundError.
  if (database.version == 0) database.version = 1;
  database.stores[std::string(store)].insert_or_assign(std::string(key), std::move(pair));
}

void FakeIndexedDb::erase(std::string_view db, std::string_view store, std::string_view key) {
  Database* database = this->database(db);
  if (!database) return;
  auto records = database->stores.find(store);
  if (records != database->stores.end()) records->second.erase(std::string(key));
}

// A missing database, store or key gives the same null; readPair checks the first two itself so
// that it can tell them apart.
std::shared_ptr<const FakeKeyMaterial> FakeIndexedDb::pair(std::string_view db, std::string_view store,
                                                           std::string_view key) const {
  const Database* database = this->database(db);
  if (!database) return nullptr;
  auto records = database->stores.find(store);
  if (records == database->stores.end()) return nullptr;
  auto record = records->second.find(std::string(key));
  return record == records->second.end() ? nullptr : record->second;
}

// --- FakeBrowserKeys ---

FakeBrowserKeys::FakeBrowserKeys(Scheduler& scheduler, std::shared_ptr<FakeIndexedDb> db)
    : m_scheduler(scheduler), m_db(std::move(db)) {
  // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure, so only a
  // negative result turns Web Crypto off.
  if (sodium_init() < 0) m_hasWebCrypto = false;
}

FakeBrowserKeys::~FakeBrowserKeys() = default;

// Failures queue up per operation and are used when a task runs. After failNext(Read, "a") and
// failNext(Read, "b"), the next two reads fail with "a" and "b" and the third goes through.
void FakeBrowserKeys::failNext(KeyOperation operation, std::string error) {
  m_failures[operation].push_back(std::move(error));
}

// There is one slot per operation, so a second call before the hook has run replaces the first.
void FakeBrowserKeys::setHook(KeyOperation operation, std::function<void()> hook) {
  m_hooks[operation] = std::move(hook);
}

void FakeBrowserKeys::later(KeyOperation operation, std::function<void(std::optional<std::string>)> step) {
  // Counted at the call, so an operation that fails later, or has not run yet, is included.
  ++m_counts[static_cast<int>(operation)];
  std::weak_ptr<bool> alive = m_alive;
  m_scheduler.postTask([this, alive, operation, step = std::move(step)] {
    // The task may outlive this object; the expired token stops it before it touches a member.
    if (alive.expired()) return;
    if (auto hook = m_hooks.find(operation); hook != m_hooks.end()) {
      // Moved out and erased before it runs, so a hook may set the next hook for the same
      // operation without losing it.
      auto run = std::move(hook->second);
      m_hooks.erase(hook);
      if (run) run();
    }
    std::optional<std::string> failure;
    // Looked up after the hook, so a failNext called inside the hook hits this same operation.
    if (auto queued = m_failures.find(operation); queued != m_failures.end() && !queued->second.empty()) {
      failure = std::move(queued->second.front());
      queued->second.pop_front();
    }
    step(std::move(failure));
  });
}

// Pairs and open databases draw on one counter that starts at 1, which leaves 0 free to mean no
// handle.
KeyPairId FakeBrowserKeys::hold(std::shared_ptr<const FakeKeyMaterial> material) {
  KeyPairId id = m_nextHandle++;
  m_pairs.emplace(id, std::move(material));
  return id;
}

std::shared_ptr<const FakeKeyMaterial> FakeBrowserKeys::material(KeyPairId pair) const {
  auto it = m_pairs.find(pair);
  return it == m_pairs.end() ? nullptr : it->second;
}

void FakeBrowserKeys::openDatabase(std::string_view name, int version, std::string_view store,
                                   std::function<void(Result<KeyDatabaseId>)> done) {
  if (!m_hasKeyDatabase) {
    // This path skips later, so it is not counted and uses up neither a hook nor a queued failure.
    m_scheduler.postTask([done = std::move(done)] { done(makeError("indexedDB is not available")); });
    return;
  }
  // The names are copied because the views may no longer be valid when the task runs.
  later(KeyOperation::Open, [this, name = std::string(name), version, store = std::string(store),
                             done = std::move(done)](std::optional<std::string> failure) {
    if (failure) return done(makeError(*failure));
    FakeIndexedDb::Database* database = m_db->database(name);
    // With version 2 stored, a request for 1 is refused, a request for 2 opens the database as it
    // is, and a request for 3 upgrades it below.
    if (database && database->version > version) return done(makeError("VersionError"));
    if (!database || database->version < version) {  // created or upgraded: the store is made if missing
      database = &m_db->create(name);
      database->version = version;
      // operator[] creates an empty store if there is none and keeps the records of an existing
      // one.
      database->stores[store];
    }
    KeyDatabaseId id = m_nextHandle++;
    // The handle keeps names, not pointers, so each later operation looks the database up again
    // and sees what other tabs have changed.
    m_openDatabases.emplace(id, OpenDatabase{name, store});
    done(id);
  });
}

// Operations already queued are not cancelled; they find no handle when they run, so readPair
// reports InvalidStateError and addPair reports Failed.
void FakeBrowserKeys::closeDatabase(KeyDatabaseId db) { m_openDatabases.erase(db); }

void FakeBrowserKeys::readPair(KeyDatabaseId db, std::string_view key,
                               std::function<void(Result<std::optional<KeyPairId>>)> done) {
  later(KeyOperation::Read,
        [this, db, key = std::string(key), done = std::move(done)](std::optional<std::string> failure) {
          if (failure) return done(makeError(*failure));
          auto open = m_openDatabases.find(db);
          if (open == m_openDatabases.end()) return done(makeError("InvalidStateError"));
          const FakeIndexedDb::Database* database = m_db->database(open->second.name);
          if (!database || !database->stores.count(open->second.store)) return done(makeError("NotFoundError"));
          auto material = m_db->pair(open->second.name, open->second.store, key);
          // No usable pair is a successful read with an empty optional, not an error.
          if (!material || !material->usable) return done(std::optional<KeyPairId>());
          // Each successful read holds a new handle, even for the same record, and it stays in
          // m_pairs until releasePair.
          done(std::optional<KeyPairId>(hold(material)));
        });
}

void FakeBrowserKeys::generatePair(std::function<void(Result<KeyPairId>)> done) {
  if (!m_hasWebCrypto) {
    m_scheduler.postTask([done = std::move(done)] { done(makeError("crypto.subtle is not available")); });
    return;
  }
  later(KeyOperation::Generate, [this, done = std::move(done)](std::optional<std::string> failure) {
    if (failure) return done(makeError(*failure));
    done(hold(FakeKeyMaterial::generate()));
  });
}

void FakeBrowserKeys::addPair(KeyDatabaseId db, std::string_view key, KeyPairId pair,
                              std::function<void(AddKeyOutcome)> done) {
  later(KeyOperation::Add,
        [this, db, key = std::string(key), pair, done = std::move(done)](std::optional<std::string> failure) {
          auto open = m_openDatabases.find(db);
          auto material = this->material(pair);
          // The outcome has no room for text, so an injected error message is dropped here.
          if (failure || open == m_openDatabases.end() || !material) return done(AddKeyOutcome::Failed);
          FakeIndexedDb::Database* database = m_db->database(open->second.name);
          if (!database) return done(AddKeyOutcome::Failed);
          auto records = database->stores.find(open->second.store);
          if (records == database->stores.end()) return done(AddKeyOutcome::Failed);
          auto existing = records->second.find(key);
          // Only a usable pair blocks the add; a null or unusable record is replaced.
          if (existing != records->second.end() && existing->second && existing->second->usable)
            return done(AddKeyOutcome::AlreadyExists);
          records->second.insert_or_assign(key, material);
          done(AddKeyOutcome::Added);
        });
}

void FakeBrowserKeys::exportPublicKey(KeyPairId pair, std::function<void(Result<std::vector<std::uint8_t>>)> done) {
  later(KeyOperation::Export, [this, pair, done = std::move(done)](std::optional<std::string> failure) {
    if (failure) return done(makeError(*failure));
    auto material = this->material(pair);
    if (!material) return done(makeError("unknown key"));
    done(std::vector<std::uint8_t>(material->publicKey.begin(), material->publicKey.end()));
  });
}

void FakeBrowserKeys::sign(KeyPairId pair, std::span<const std::uint8_t> message,
                           std::function<void(Result<std::vector<std::uint8_t>>)> done) {
  // The message is copied at the call, so the caller may change or free its buffer before the task
  // signs it.
  later(KeyOperation::Sign, [this, pair, message = std::vector<std::uint8_t>(message.begin(), message.end()),
                             done = std::move(done)](std::optional<std::string> failure) {
    if (failure) return done(makeError(*failure));
    auto material = this->material(pair);
    if (!material) return done(makeError("unknown key"));
    std::vector<std::uint8_t> signature(crypto_sign_BYTES);
    // The length output is null because an Ed25519 signature has a fixed size, crypto_sign_BYTES,
    // which is 64.
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), material->secretKey.data());
    done(std::move(signature));
  });
}

// Drops this tab's handle only; a record in the database shares the material and keeps it alive.
void FakeBrowserKeys::releasePair(KeyPairId pair) { m_pairs.erase(pair); }

}  // namespace lanternby
