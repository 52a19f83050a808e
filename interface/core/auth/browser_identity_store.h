// BrowserIdentityStore: the browser's own Ed25519 key, kept in the key database
// "lanternby-browser-auth" (store "installations", entry "ed25519-v1"), created on first use with
// a non-extractable private key. Two tabs may race to create it; both end with the stored key.
#pragma once

#include <functional>

#include "interface/platform/browser_keys.h"
#include "interface/platform/registration.h"

namespace lanternby {

inline constexpr char kKeyDatabaseName[] = "lanternby-browser-auth";
inline constexpr int kKeyDatabaseVersion = 1;
inline constexpr char kKeyStoreName[] = "installations";
inline constexpr char kKeyEntryName[] = "ed25519-v1";

class BrowserIdentityStore {
 public:
  explicit BrowserIdentityStore(BrowserKeys& keys) : m_keys(keys) {}

  // The stored pair, or a new one stored first. The caller releases the pair when done. The
  // database is closed in every case.
  void getOrCreate(std::function<void(Result<KeyPairId>)> done);

 private:
  void readOrGenerate(KeyDatabaseId db, std::function<void(Result<KeyPairId>)> finish);
  void addNew(KeyDatabaseId db, KeyPairId pair, std::function<void(Result<KeyPairId>)> finish);

  BrowserKeys& m_keys;
  Liveness m_liveness;
};

}  // namespace lanternby
