/*
 * Produces repeatable randomness from a single 64-bit state that each draw advances, so results
 * depend on the order of calls. Bytes and UUIDs come from the same stream as next01().
 */
#include "fake_random.h"

#include <array>

namespace lanternby {

std::uint64_t FakeRandom::nextBits() {
  std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double FakeRandom::next01() {
  // A queued value is returned without touching m_state, so queueing does not shift the later
  // sequence.
  if (!m_queued.empty()) {
    double value = m_queued.front();
    m_queued.pop_front();
    return value;
  }
  return static_cast<double>(nextBits() >> 11) * 0x1.0p-53;  // 53 random bits in [0, 1)
}

// One draw serves eight bytes, lowest byte first; 10 bytes take two draws and the last six bytes
// are discarded.
void FakeRandom::fill(std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t bits = nextBits();
    for (std::size_t j = 0; j < 8 && i + j < bytes.size(); ++j)
      bytes[i + j] = static_cast<std::uint8_t>(bits >> (8 * j));
  }
}

std::string FakeRandom::uuidV4() {
  std::array<std::uint8_t, 16> bytes;
  fill(bytes);
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  ++m_uuids;
  return text;
}

}  // namespace lanternby
