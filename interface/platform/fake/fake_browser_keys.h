// FakeBrowserKeys: the browser's key database and Web Crypto Ed25519, signing for real with
// libsodium so a signature verifies wherever Ed25519 does.
//
// The key database (FakeIndexedDb) is shared by pointer: two FakeBrowserKeys on one database are
// two tabs of one browser profile, which is how the creation race is staged:
//
//   auto db = std::make_shared<FakeIndexedDb>();
//   FakeBrowserKeys tabA(loop, db), tabB(loop, db);
//   tabA.setHook(KeyOperation::Add, [&] { db->putPair("lanternby-browser-auth", "installations",
//                                                       "ed25519-v1", FakeKeyMaterial::generate()); });
//   ... tab A's add now finds a usable pair there and reports AlreadyExists.
//
// Every operation completes as a task on the loop, as IndexedDB and Web Crypto answer
// asynchronously. failNext(op, error) makes the next operation of that kind fail; setHook(op, fn)
// runs fn once, just before the next operation of that kind takes effect.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/platform/browser_keys.h"
#include "interface/platform/scheduler.h"

namespace lanternby {

// One Ed25519 pair as Web Crypto would hold it (the private half never leaves the fake).
struct FakeKeyMaterial {
  std::array<std::uint8_t, 32> publicKey{};
  std::array<std::uint8_t, 64> secretKey{};
  bool usable = true;  // false: a record that is not a valid Ed25519 pair
  static std::shared_ptr<const FakeKeyMaterial> generate();
  static std::shared_ptr<const FakeKeyMaterial> unusable();
};

// The IndexedDB of one browser profile: databases -> object stores -> key -> record.
class FakeIndexedDb {
 public:
  struct Database {
    int version = 0;
    std::map<std::string, std::map<std::string, std::shared_ptr<const FakeKeyMaterial>>, std::less<>> stores;
  };

  void putPair(std::string_view db, std::string_view store, std::string_view key,
               std::shared_ptr<const FakeKeyMaterial> pair);
  void erase(std::string_view db, std::string_view store, std::string_view key);
  std::shared_ptr<const FakeKeyMaterial> pair(std::string_view db, std::string_view store, std::string_view key) const;
  const Database* database(std::string_view name) const;
  Database* database(std::string_view name);
  Database& create(std::string_view name);

 private:
  std::map<std::string, Database, std::less<>> m_databases;
};

enum class KeyOperation { Open, Read, Generate, Add, Export, Sign };

class FakeBrowserKeys final : public BrowserKeys {
 public:
  explicit FakeBrowserKeys(Scheduler& scheduler, std::shared_ptr<FakeIndexedDb> db = std::make_shared<FakeIndexedDb>());
  ~FakeBrowserKeys() override;

  bool hasWebCrypto() override { return m_hasWebCrypto; }
  bool hasKeyDatabase() override { return m_hasKeyDatabase; }
  void openDatabase(std::string_view name, int version, std::string_view store,
                    std::function<void(Result<KeyDatabaseId>)> done) override;
  void closeDatabase(KeyDatabaseId db) override;
  void readPair(KeyDatabaseId db, std::string_view key,
                std::function<void(Result<std::optional<KeyPairId>>)> done) override;
  void generatePair(std::function<void(Result<KeyPairId>)> done) override;
  void addPair(KeyDatabaseId db, std::string_view key, KeyPairId pair,
               std::function<void(AddKeyOutcome)> done) override;
  void exportPublicKey(KeyPairId pair, std::function<void(Result<std::vector<std::uint8_t>>)> done) override;
  void sign(KeyPairId pair, std::span<const std::uint8_t> message,
            std::function<void(Result<std::vector<std::uint8_t>>)> done) override;
  void releasePair(KeyPairId pair) override;

  // --- test controls ---
  void setHasWebCrypto(bool has) { m_hasWebCrypto = has; }
  void setHasKeyDatabase(bool has) { m_hasKeyDatabase = has; }
  void failNext(KeyOperation operation, std::string error = "operation failed");
  void setHook(KeyOperation operation, std::function<void()> hook);
  FakeIndexedDb& indexedDb() { return *m_db; }
  std::shared_ptr<FakeIndexedDb> sharedIndexedDb() const { return m_db; }

  // --- inspection ---
  std::size_t openDatabases() const { return m_openDatabases.size(); }
  std::size_t heldPairs() const { return m_pairs.size(); }
  // The material behind a handle (what the browser would keep inside its CryptoKey objects).
  std::shared_ptr<const FakeKeyMaterial> material(KeyPairId pair) const;
  int count(KeyOperation operation) const { return m_counts[static_cast<int>(operation)]; }

 private:
  struct OpenDatabase {
    std::string name;
    std::string store;
  };
  // Runs step as a task: the hook first, then an injected failure (the error text) or the step.
  void later(KeyOperation operation, std::function<void(std::optional<std::string> failure)> step);
  KeyPairId hold(std::shared_ptr<const FakeKeyMaterial> material);

  Scheduler& m_scheduler;
  std::shared_ptr<FakeIndexedDb> m_db;
  bool m_hasWebCrypto = true;
  bool m_hasKeyDatabase = true;
  std::map<KeyOperation, std::deque<std::string>> m_failures;
  std::map<KeyOperation, std::function<void()>> m_hooks;
  std::map<KeyDatabaseId, OpenDatabase> m_openDatabases;
  std::map<KeyPairId, std::shared_ptr<const FakeKeyMaterial>> m_pairs;
  std::uint32_t m_nextHandle = 1;
  int m_counts[6] = {};
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace lanternby
