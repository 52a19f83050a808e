/*
 * Holds each text in a map under its service and account pair, and lets a test plant errors that
 * later calls return. Every method takes the same mutex, so a test can change the failures or read
 * the counters while another thread uses the store. A planted error stays in force until its
 * setter is called with nullopt.
 */
#include "memory_credential_store.h"

namespace lanternby::auth {

CredentialRead MemoryCredentialStore::read(std::string_view service, std::string_view account) {
  std::lock_guard lock(m_lock);
  // Counted before the failure checks, so a read that is made to fail still shows in reads().
  ++m_reads;
  CredentialRead result;
  // The open error outranks the read error: with both set, the caller sees Unavailable and never
  // Failed.
  if (m_openError) {
    result.status = CredentialRead::Status::Unavailable;
    result.error = *m_openError;
    return result;
  }
  if (m_readError) {
    result.status = CredentialRead::Status::Failed;
    result.error = *m_readError;
    return result;
  }
  auto it = m_items.find({std::string(service), std::string(account)});
  if (it == m_items.end()) {
    result.status = CredentialRead::Status::NotFound;
    return result;
  }
  result.status = CredentialRead::Status::Found;
  result.text = SecretBytes::copyOf({reinterpret_cast<const unsigned char*>(it->second.data()), it->second.size()});
  return result;
}

std::optional<std::string> MemoryCredentialStore::write(std::string_view service, std::string_view account,
                                                        std::span<const unsigned char> text) {
  std::lock_guard lock(m_lock);
  // Failed attempts count as well, so writes() == 0 proves that no write was even tried.
  ++m_writes;
  if (m_openError) return m_openError;
  if (m_writeError) return m_writeError;
  // Replaces an existing item. Both error checks come first, so a failed write leaves the earlier
  // text as it was.
  m_items[{std::string(service), std::string(account)}] = std::string(text.begin(), text.end());
  return std::nullopt;
}

std::optional<std::string> MemoryCredentialStore::installationText() {
  std::lock_guard lock(m_lock);
  auto it = m_items.find({kInstallationService, kInstallationAccount});
  if (it == m_items.end()) return std::nullopt;
  return it->second;
}

// Plants the text without touching the write counter or the planted errors, so a test can still
// expect writes() to be 0 afterwards.
void MemoryCredentialStore::setInstallationText(std::string text) {
  std::lock_guard lock(m_lock);
  m_items[{kInstallationService, kInstallationAccount}] = std::move(text);
}

void MemoryCredentialStore::failOpen(std::optional<std::string> error) {
  std::lock_guard lock(m_lock);
  m_openError = std::move(error);
}

void MemoryCredentialStore::failRead(std::optional<std::string> error) {
  std::lock_guard lock(m_lock);
  m_readError = std::move(error);
}

void MemoryCredentialStore::failWrite(std::optional<std::string> error) {
  std::lock_guard lock(m_lock);
  m_writeError = std::move(error);
}

int MemoryCredentialStore::reads() {
  std::lock_guard lock(m_lock);
  return m_reads;
}

int MemoryCredentialStore::writes() {
  std::lock_guard lock(m_lock);
  return m_writes;
}

}  // namespace lanternby::auth
