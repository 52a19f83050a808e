// A heap buffer for secret material (a seed, its stored text) that is overwritten with zeros when
// it is destroyed. Move-only, so the secret is never copied by accident.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace lanternby::auth {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t size);
  static SecretBytes copyOf(std::span<const unsigned char>);
  ~SecretBytes();

  SecretBytes(SecretBytes&&) noexcept;
  SecretBytes& operator=(SecretBytes&&) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  unsigned char* data() { return m_data.get(); }
  const unsigned char* data() const { return m_data.get(); }
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::span<const unsigned char> bytes() const { return {m_data.get(), m_size}; }
  std::string_view text() const { return {reinterpret_cast<const char*>(m_data.get()), m_size}; }

  // Keeps the first `size` bytes (size <= size()); the rest is wiped.
  void shrink(size_t size);

 private:
  void wipe();

  std::unique_ptr<unsigned char[]> m_data;
  size_t m_size = 0;
};

}  // namespace lanternby::auth
