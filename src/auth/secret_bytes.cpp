/*
 * Owns a heap buffer and zeroes it before the memory is given back, whether through destruction or
 * by being assigned over.
 */
#include "secret_bytes.h"

#include <cstring>
#include <utility>

#include <sodium.h>

namespace lanternby::auth {

// make_unique zero-fills the buffer. Size 0 allocates nothing, so data() is then null.
SecretBytes::SecretBytes(size_t size)
    : m_data(size ? std::make_unique<unsigned char[]>(size) : nullptr), m_size(size) {}

SecretBytes SecretBytes::copyOf(std::span<const unsigned char> bytes) {
  SecretBytes copy(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
  return copy;
}

SecretBytes::~SecretBytes() { wipe(); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // Wipe first: the pointer assignment below would free the old secret without zeroing it.
    wipe();
    m_data = std::move(other.m_data);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

void SecretBytes::shrink(size_t size) {
  if (size >= m_size) return;
  // Zero the tail before lowering m_size, because wipe() later covers only m_size bytes.
  sodium_memzero(m_data.get() + size, m_size - size);
  m_size = size;
}

void SecretBytes::wipe() {
  if (m_data) sodium_memzero(m_data.get(), m_size);
  m_data.reset();
  m_size = 0;
}

}  // namespace lanternby::auth
