/*
 * Makes random page secrets and keeps, by window label, the one accepted now and the one for the
 * next document, moving the second into the first at each commit.
 */
#include "page_secrets.h"

#include <sodium.h>

#include <cstdlib>

namespace lanternby::host {

std::string randomSecret() {
  // sodium_init is idempotent and thread-safe; without it the random source cannot be trusted.
  if (sodium_init() < 0) std::abort();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

const std::string& PageSecrets::start(const std::string& label) {
  Secrets& secrets = m_windows[label];
  // Both slots get the same value, so the first commit leaves the first document's secret valid:
  // start gives A/A, the first commit A/B, the second B/C.
  secrets.current = secrets.next = randomSecret();
  return secrets.next;
}

const std::string& PageSecrets::committed(const std::string& label) {
  Secrets& secrets = m_windows[label];
  secrets.current = secrets.next;
  secrets.next = randomSecret();
  return secrets.next;
}

bool PageSecrets::accepts(const std::string& label, std::string_view secret) const {
  auto found = m_windows.find(label);
  if (found == m_windows.end() || found->second.current.empty()) return false;
  const std::string& expected = found->second.current;
  // sodium_memcmp reads the same number of bytes from both sides, so the lengths must match first;
  // its time does not depend on where they differ.
  return secret.size() == expected.size() && sodium_memcmp(secret.data(), expected.data(), expected.size()) == 0;
}

std::string PageSecrets::currentForTesting(const std::string& label) const {
  auto found = m_windows.find(label);
  return found == m_windows.end() ? std::string() : found->second.current;
}

}  // namespace lanternby::host
