/*
 * Keeps entries in a map and tests the failure switches before touching it, so a refused call
 * leaves the contents as they were.
 */
#include "fake_storage.h"

namespace lanternby {

std::optional<std::string> FakeStorage::get(std::string_view key) {
  if (!m_available) return std::nullopt;
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return std::nullopt;
  return it->second;
}

std::size_t FakeStorage::usedExcept(std::string_view key) const {
  std::size_t used = 0;
  for (const auto& [k, v] : m_entries)
    if (k != key) used += k.size() + v.size();
  return used;
}

bool FakeStorage::set(std::string_view key, std::string_view value) {
  if (!m_available || m_failWrites) return false;
  // The key's old value is not counted, since it is about to be replaced; a total equal to the
  // quota still fits.
  if (m_quota && usedExcept(key) + key.size() + value.size() > *m_quota) return false;
  m_entries.insert_or_assign(std::string(key), std::string(value));
  ++m_writes;
  return true;
}

void FakeStorage::remove(std::string_view key) {
  if (!m_available) return;
  auto it = m_entries.find(key);
  if (it != m_entries.end()) m_entries.erase(it);
}

}  // namespace lanternby
