/*
 * Finds the stored key pair or creates one through a chain of asynchronous calls: open the
 * database, read the entry, generate a pair if there is none, add it. The callbacks check a
 * liveness token first, so nothing runs or is reported once the store is gone. After a successful
 * open, the results pass through one callback that closes the database before it hands them on.
 */
#include "browser_identity_store.h"

#include "session_provider.h"

namespace lanternby {

using namespace auth_errors;

void BrowserIdentityStore::getOrCreate(std::function<void(Result<KeyPairId>)> done) {
  if (!m_keys.hasWebCrypto()) return done(makeError(kCryptographyUnavailable));
  if (!m_keys.hasKeyDatabase()) return done(makeError(kIdentityStorageUnavailable));
  auto alive = m_liveness.token();
  m_keys.openDatabase(kKeyDatabaseName, kKeyDatabaseVersion, kKeyStoreName,
                      [this, alive, done = std::move(done)](Result<KeyDatabaseId> opened) mutable {
                        if (!alive.isAlive()) return;
                        if (!opened) return done(makeError(kIdentityStorageUnavailable));
                        KeyDatabaseId db = *opened;
                        readOrGenerate(db, [this, alive, db, done = std::move(done)](Result<KeyPairId> pair) {
                          if (!alive.isAlive()) return;
                          m_keys.closeDatabase(db);
                          done(std::move(pair));
                        });
                      });
}

void BrowserIdentityStore::readOrGenerate(KeyDatabaseId db, std::function<void(Result<KeyPairId>)> finish) {
  auto alive = m_liveness.token();
  m_keys.readPair(db, kKeyEntryName,
                  [this, alive, db, finish = std::move(finish)](Result<std::optional<KeyPairId>> read) {
                    if (!alive.isAlive()) return;
                    if (!read) return finish(makeError(kIdentityReadFailed));
                    // The Result tells whether the read worked, the optional whether it found a
                    // pair. Only a successful read without a pair leads on to generation.
                    if (*read) return finish(**read);
                    m_keys.generatePair([this, alive, db, finish](Result<KeyPairId> generated) {
                      if (!alive.isAlive()) return;
                      if (!generated) return finish(makeError(kEd25519Unavailable));
                      addNew(db, *generated, finish);
                    });
                  });
}

void BrowserIdentityStore::addNew(KeyDatabaseId db, KeyPairId pair, std::function<void(Result<KeyPairId>)> finish) {
  auto alive = m_liveness.token();
  m_keys.addPair(db, kKeyEntryName, pair, [this, alive, db, pair, finish = std::move(finish)](AddKeyOutcome outcome) {
    if (!alive.isAlive()) return;
    if (outcome == AddKeyOutcome::Added) return finish(pair);
    // Neither a failed add nor a lost race hands this pair to the caller, so its handle is
    // released here. After Added, that duty passes to the caller with the pair.
    m_keys.releasePair(pair);
    if (outcome == AddKeyOutcome::Failed) return finish(makeError(kIdentityWriteFailed));
    // Another tab stored its key first: use that one.
    m_keys.readPair(db, kKeyEntryName, [alive, finish](Result<std::optional<KeyPairId>> reread) {
      if (!alive.isAlive()) return;
      if (!reread) return finish(makeError(kIdentityReadFailed));
      // The add found an entry but the second read yields no pair. This ends in an error instead
      // of another round of generation.
      if (!*reread) return finish(makeError(kIdentityRaceFailed));
      finish(**reread);
    });
  });
}

}  // namespace lanternby
