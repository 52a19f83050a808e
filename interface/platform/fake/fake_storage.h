// FakeStorage: localStorage as a map. A test can make it unavailable (private mode, blocked
// storage: reads give nothing, writes fail), make writes fail (quota), or cap its size.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "interface/platform/storage.h"

namespace lanternby {

class FakeStorage final : public KeyValueStore {
 public:
  bool available() override { return m_available; }
  std::optional<std::string> get(std::string_view key) override;
  bool set(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;

  // --- test controls ---
  void setAvailable(bool available) { m_available = available; }
  void setFailWrites(bool fail) { m_failWrites = fail; }
  // Total characters of keys and values the store accepts (like the browser's quota).
  void setQuota(std::optional<std::size_t> characters) { m_quota = characters; }
  const std::map<std::string, std::string, std::less<>>& entries() const { return m_entries; }
  bool has(std::string_view key) const { return m_entries.find(key) != m_entries.end(); }
  int writeCount() const { return m_writes; }

 private:
  std::size_t usedExcept(std::string_view key) const;

  std::map<std::string, std::string, std::less<>> m_entries;
  bool m_available = true;
  bool m_failWrites = false;
  std::optional<std::size_t> m_quota;
  int m_writes = 0;
};

}  // namespace lanternby
