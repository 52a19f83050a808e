// HostBridge over the desktop host's injected bridge, and BrowserKeys over IndexedDB and Web
// Crypto Ed25519 (private keys stay in the browser, under handles).
#pragma once

#include <unordered_map>

#include "interface/platform/browser_keys.h"
#include "interface/platform/host_bridge.h"

namespace lanternby::web {

// Callbacks registered here stay until unregisterCallback is called for them; there is no
// Registration to end them automatically.
class WebHostBridge final : public HostBridge {
 public:
  bool isInHost() override;
  bool hasBridgeObject() override;
  void invoke(std::string_view command, std::string argsJson, std::function<void(Result<std::string>)> done) override;
  // Returns 0 on failure. Otherwise the id must be kept, as it is the only way to unregister the
  // handler.
  CallbackId registerCallback(std::function<void(std::string_view payloadJson)> handler) override;
  void unregisterCallback(CallbackId id) override;
  std::string settingsJson() override;

 private:
  // Filled after the bridge accepts a handler and erased on unregistering, so presence in the map
  // means the handler is registered.
  std::unordered_map<CallbackId, std::uint32_t> m_completionOf;  // bridge callback id -> completion id
};

// Stateless on the C++ side: the ids it gives out stand for objects held by the page.
class WebBrowserKeys final : public BrowserKeys {
 public:
  bool hasWebCrypto() override;
  bool hasKeyDatabase() override;
  void openDatabase(std::string_view name, int version, std::string_view store,
                    std::function<void(Result<KeyDatabaseId>)> done) override;
  void closeDatabase(KeyDatabaseId db) override;
  // An empty optional means no such key, which is different from an error.
  void readPair(KeyDatabaseId db, std::string_view key,
                std::function<void(Result<std::optional<KeyPairId>>)> done) override;
  // The new pair is not stored by this call; addPair does that under a key.
  void generatePair(std::function<void(Result<KeyPairId>)> done) override;
  void addPair(KeyDatabaseId db, std::string_view key, KeyPairId pair,
               std::function<void(AddKeyOutcome)> done) override;
  void exportPublicKey(KeyPairId pair, std::function<void(Result<std::vector<std::uint8_t>>)> done) override;
  void sign(KeyPairId pair, std::span<const std::uint8_t> message,
            std::function<void(Result<std::vector<std::uint8_t>>)> done) override;
  // Ends the use of a handle obtained from readPair or generatePair.
  void releasePair(KeyPairId pair) override;
};

}  // namespace lanternby::web
