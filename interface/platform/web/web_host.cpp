/*
 * Connects C++ callers to the desktop host's bridge and to the browser's key store. Requests
 * follow one pattern: done moves into a Callbacks entry, the entry's id goes to the page with the
 * arguments, and the later Completion becomes a value or an error. Host callbacks last longer, so
 * m_completionOf links the bridge's id to the callback entry until they are unregistered.
 * Databases and key pairs are handled as numbers that the caller must close or release.
 */
#include "web_host.h"

#include "web_bindings.h"
#include "web_callbacks.h"

namespace lanternby::web {

// --- host bridge ---

bool WebHostBridge::isInHost() { return lb_host_flag() != 0; }
bool WebHostBridge::hasBridgeObject() { return lb_host_has_bridge() != 0; }

void WebHostBridge::invoke(std::string_view command, std::string argsJson,
                           std::function<void(Result<std::string>)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        // Status 1 is success. A success without a result is passed on as the JSON text null, so
        // the receiver can still parse it; a failure without text gets a fixed message.
        if (c.status == 1)
          done(c.a.value_or("null"));
        else
          done(makeError(c.a.value_or("host command failed")));
      },
      true);
  lb_host_invoke(id, LB_TEXT(command), LB_TEXT(argsJson));
}

CallbackId WebHostBridge::registerCallback(std::function<void(std::string_view payloadJson)> handler) {
  // Two ids are in play: this one finds the C++ handler, while the one from lb_host_register is
  // what the caller and the host use.
  std::uint32_t completion = Callbacks::instance().add(
      [handler = std::move(handler)](Completion& c) { handler(c.a.value_or("null")); }, false);
  CallbackId id = lb_host_register(completion);
  // Zero means the bridge did not register the handler. The entry is removed and 0 passed on, so 0
  // is never a key in the map.
  if (!id) {
    Callbacks::instance().remove(completion);
    return 0;
  }
  m_completionOf[id] = completion;
  return id;
}

std::string WebHostBridge::settingsJson() { return takeText(lb_host_settings()); }

void WebHostBridge::unregisterCallback(CallbackId id) {
  auto it = m_completionOf.find(id);
  // Unknown ids, 0 and a second call for the same id end here without reaching the bridge.
  if (it == m_completionOf.end()) return;
  // The bridge lets go first, so it does not hold an id whose handler is already gone.
  lb_host_unregister(id);
  Callbacks::instance().remove(it->second);
  m_completionOf.erase(it);
}

// --- browser keys ---

namespace {

// The string serves as a byte container. Copying by iterators keeps zero bytes, and an absent text
// gives an empty vector.
std::vector<std::uint8_t> bytesOf(const std::optional<std::string>& text) {
  return text ? std::vector<std::uint8_t>(text->begin(), text->end()) : std::vector<std::uint8_t>();
}

}  // namespace

bool WebBrowserKeys::hasWebCrypto() { return lb_keys_has_crypto() != 0; }
bool WebBrowserKeys::hasKeyDatabase() { return lb_keys_has_database() != 0; }

void WebBrowserKeys::openDatabase(std::string_view name, int version, std::string_view store,
                                  std::function<void(Result<KeyDatabaseId>)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        if (c.status == 1)
          done(static_cast<KeyDatabaseId>(c.number));
        else
          done(makeError(c.a.value_or("the key database cannot be opened")));
      },
      true);
  lb_keys_open(id, LB_TEXT(name), version, LB_TEXT(store));
}

void WebBrowserKeys::closeDatabase(KeyDatabaseId db) { lb_keys_close(db); }

void WebBrowserKeys::readPair(KeyDatabaseId db, std::string_view key,
                              std::function<void(Result<std::optional<KeyPairId>>)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        // There are three outcomes: an error, a found pair, or success with nothing stored under
        // the key. The last arrives as status 1 with number 0 and becomes an empty optional, so 0
        // cannot be a real pair handle.
        if (c.status != 1) return done(makeError(c.a.value_or("the key cannot be read")));
        KeyPairId pair = static_cast<KeyPairId>(c.number);
        done(pair ? std::optional<KeyPairId>(pair) : std::nullopt);
      },
      true);
  lb_keys_read(id, db, LB_TEXT(key));
}

void WebBrowserKeys::generatePair(std::function<void(Result<KeyPairId>)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        if (c.status == 1)
          done(static_cast<KeyPairId>(c.number));
        else
          done(makeError(c.a.value_or("Ed25519 keys cannot be made")));
      },
      true);
  lb_keys_generate(id);
}

void WebBrowserKeys::addPair(KeyDatabaseId db, std::string_view key, KeyPairId pair,
                             std::function<void(AddKeyOutcome)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        // The outcome is read from number, not status. An occupied key is reported apart from a
        // failure, so the caller can go on to read the existing pair.
        int outcome = static_cast<int>(c.number);
        done(outcome == 1 ? AddKeyOutcome::Added : outcome == 2 ? AddKeyOutcome::AlreadyExists : AddKeyOutcome::Failed);
      },
      true);
  lb_keys_add(id, db, LB_TEXT(key), pair);
}

void WebBrowserKeys::exportPublicKey(KeyPairId pair, std::function<void(Result<std::vector<std::uint8_t>>)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        // A success without data gives an empty vector, not an error.
        if (c.status == 1)
          done(bytesOf(c.a));
        else
          done(makeError(c.a.value_or("the public key cannot be exported")));
      },
      true);
  lb_keys_export(id, pair);
}

void WebBrowserKeys::sign(KeyPairId pair, std::span<const std::uint8_t> message,
                          std::function<void(Result<std::vector<std::uint8_t>>)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        if (c.status == 1)
          done(bytesOf(c.a));
        else
          done(makeError(c.a.value_or("the message cannot be signed")));
      },
      true);
  // The callback entry holds just done, so nothing here extends the life of the message bytes
  // beyond this call.
  lb_keys_sign(id, pair, message.data(), static_cast<int>(message.size()));
}

void WebBrowserKeys::releasePair(KeyPairId pair) { lb_keys_release(pair); }

}  // namespace lanternby::web
