// An in-memory CredentialStore for tests, which can be told to fail the way a real store does.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "../credential_store.h"

namespace lanternby::auth {

class MemoryCredentialStore final : public CredentialStore {
 public:
  CredentialRead read(std::string_view service, std::string_view account) override;
  std::optional<std::string> write(std::string_view service, std::string_view account,
                                   std::span<const unsigned char> text) override;

  // The installation item's text, or nothing.
  std::optional<std::string> installationText();
  void setInstallationText(std::string text);

  // Each failure is given as the store's error text; nothing means the operation works.
  void failOpen(std::optional<std::string> error);
  void failRead(std::optional<std::string> error);
  void failWrite(std::optional<std::string> error);

  int reads();
  int writes();

 private:
  using Key = std::pair<std::string, std::string>;

  std::mutex m_lock;
  std::map<Key, std::string> m_items;
  std::optional<std::string> m_openError, m_readError, m_writeError;
  int m_reads = 0, m_writes = 0;
};

}  // namespace lanternby::auth
