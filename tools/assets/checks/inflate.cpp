/*
 * Turns a zlib stream into bytes in one pass: header test, then blocks until one is flagged last,
 * then the checksum trailer. One BitReader is shared by the block loop, Huffman::decode and
 * inflateBlock, so each step must consume exactly its own bits for the next to start in the right
 * place. Output gathers in a single vector that also serves as the history for back-references,
 * which may therefore reach into earlier blocks. A failure at any step drops the partial output.
 */
#include "inflate.h"

#include <array>

namespace lanternby::assets {

namespace {

class BitReader {
 public:
  BitReader(const std::vector<uint8_t>& data, size_t start) : m_data(data), m_pos(start) {}

  // Fills out from the lowest bit up, taking each byte's low bits first: from 0x05, a count of 3
  // gives 5. A count of 0 succeeds with 0 even at the end of the data, which codes without extra
  // bits rely on. On failure the bits already read stay consumed.
  bool bits(int count, uint32_t& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
      if (m_pos >= m_data.size()) return false;
      uint32_t bit = (m_data[m_pos] >> m_bit) & 1;
      out |= bit << i;
      if (++m_bit == 8) {
        m_bit = 0;
        ++m_pos;
      }
    }
    return true;
  }
  void alignToByte() {
    if (m_bit) {
      m_bit = 0;
      ++m_pos;
    }
  }
  size_t position() const { return m_pos; }
  // Moves whole bytes and leaves m_bit alone, so align first; the caller checks the range.
  void skipBytes(size_t n) { m_pos += n; }
  const std::vector<uint8_t>& data() const { return m_data; }

 private:
  const std::vector<uint8_t>& m_data;
  size_t m_pos;
  int m_bit = 0;
};

// Canonical Huffman decoding table (counts per length, symbols in order).
struct Huffman {
  std::array<uint16_t, 16> counts{};
  std::vector<uint16_t> symbols;

  // Lengths must be below 16, with 0 for an unused symbol. Returns false when the lengths claim
  // more codes than exist; incomplete sets pass, and decode then fails on an unassigned code.
  // Lengths {2, 1, 2} give offsets 0 and 1 for lengths 1 and 2, so symbols becomes {1, 0, 2}.
  bool build(const uint8_t* lengths, int n) {
    counts.fill(0);
    for (int i = 0; i < n; ++i) ++counts[lengths[i]];
    counts[0] = 0;
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      left <<= 1;
      left -= counts[size_t(len)];
      if (left < 0) return false;
    }
    std::array<uint16_t, 16> offsets{};
    for (int len = 1; len < 15; ++len) offsets[size_t(len + 1)] = uint16_t(offsets[size_t(len)] + counts[size_t(len)]);
    symbols.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
      if (lengths[i]) symbols[offsets[lengths[i]]++] = uint16_t(i);
    }
    return true;
  }

  // Codes of one length are consecutive, so first and index track where each length starts in code
  // space and in symbols. With symbols {1, 0, 2}, bit 0 yields 1; bits 1, 1 miss at length 1, then
  // code 3 minus first 2 plus index 1 picks symbols[2], which is 2.
  bool decode(BitReader& in, int& symbol) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      uint32_t bit;
      if (!in.bits(1, bit)) return false;
      code |= int(bit);
      int count = counts[size_t(len)];
      if (code - count < first) {
        symbol = symbols[size_t(index + (code - first))];
        return true;
      }
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    return false;
  }
};

const uint16_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint16_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                              193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint16_t kDistExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool inflateBlock(BitReader& in, std::vector<uint8_t>& out, const Huffman& lit, const Huffman& dist) {
  for (;;) {
    int symbol;
    if (!lit.decode(in, symbol)) return false;
    if (symbol < 256) {
      out.push_back(uint8_t(symbol));
    } else if (symbol == 256) {
      return true;
    } else {
      symbol -= 257;
      // Guards the table lookups: symbols 286 and 287 have codes in the fixed table but no length
      // entry. Symbol 266 becomes index 9, base 13 plus one extra bit, so 13 or 14.
      if (symbol >= 29) return false;
      uint32_t extra;
      if (!in.bits(kLengthExtra[symbol], extra)) return false;
      size_t length = kLengthBase[symbol] + extra;
      int d;
      if (!dist.decode(in, d) || d >= 30) return false;
      if (!in.bits(kDistExtra[d], extra)) return false;
      size_t distance = kDistBase[d] + extra;
      if (distance > out.size()) return false;
      size_t from = out.size() - distance;
      // The source may overlap the bytes being added: distance 1 with length 5 repeats the last
      // byte five times. Copying one at a time by index makes this work and survives reallocation.
      for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    }
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> inflateZlib(const std::vector<uint8_t>& data) {
  // Six bytes cover the header and checksum alone. 0x78 0x9c passes, since 30876 is 31 times 996;
  // a stream that needs a preset dictionary is refused.
  if (data.size() < 6 || (data[0] & 0x0f) != 8 || ((data[0] << 8) | data[1]) % 31 != 0 || (data[1] & 0x20))
    return std::nullopt;
  BitReader in(data, 2);
  std::vector<uint8_t> out;
  uint32_t last = 0;
  while (!last) {
    uint32_t type;
    if (!in.bits(1, last) || !in.bits(2, type)) return std::nullopt;
    if (type == 0) {
      in.alignToByte();
      size_t p = in.position();
      if (p + 4 > data.size()) return std::nullopt;
      uint16_t len = uint16_t(data[p] | data[p + 1] << 8), nlen = uint16_t(data[p + 2] | data[p + 3] << 8);
      // The length is stored twice, the second time inverted: 05 00 FA FF means 5 bytes.
      if (uint16_t(~nlen) != len || p + 4 + len > data.size()) return std::nullopt;
      out.insert(out.end(), data.begin() + long(p + 4), data.begin() + long(p + 4 + len));
      in.skipBytes(4 + len);
    } else if (type == 1) {
      static Huffman fixedLit, fixedDist;
      // The static initializer builds both fixed tables once, on the first block that needs them.
      static bool built = [] {
        uint8_t lengths[288];
        for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        fixedLit.build(lengths, 288);
        uint8_t d[30];
        for (auto& v : d) v = 5;
        fixedDist.build(d, 30);
        return true;
      }();
      (void)built;
      if (!inflateBlock(in, out, fixedLit, fixedDist)) return std::nullopt;
    } else if (type == 2) {
      uint32_t hlit, hdist, hclen;
      if (!in.bits(5, hlit) || !in.bits(5, hdist) || !in.bits(4, hclen)) return std::nullopt;
      // The largest values are 288, 32 and 19, which is why lengths holds 320 entries and order
      // 19.
      hlit += 257;
      hdist += 1;
      hclen += 4;
      static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
      uint8_t codeLengths[19] = {};
      for (uint32_t i = 0; i < hclen; ++i) {
        uint32_t v;
        if (!in.bits(3, v)) return std::nullopt;
        codeLengths[order[i]] = uint8_t(v);
      }
      Huffman lengthCode;
      if (!lengthCode.build(codeLengths, 19)) return std::nullopt;
      uint8_t lengths[320] = {};
      uint32_t n = 0;
      // Literal and distance lengths form one run, so a repeat may cross from one table into the
      // other; they are split at hlit afterwards.
      while (n < hlit + hdist) {
        int symbol;
        if (!lengthCode.decode(in, symbol)) return std::nullopt;
        uint32_t repeat = 0, extra;
        uint8_t value = 0;
        if (symbol < 16) {
          lengths[n++] = uint8_t(symbol);
          continue;
        }
        if (symbol == 16) {
          if (n == 0 || !in.bits(2, extra)) return std::nullopt;
          value = lengths[n - 1];
          repeat = 3 + extra;
        } else if (symbol == 17) {
          if (!in.bits(3, extra)) return std::nullopt;
          repeat = 3 + extra;
        } else {
          if (!in.bits(7, extra)) return std::nullopt;
          repeat = 11 + extra;
        }
        // Tested before writing, so a repeat cannot run past the declared total or the array.
        if (n + repeat > hlit + hdist) return std::nullopt;
        while (repeat--) lengths[n++] = value;
      }
      Huffman lit, dist;
      if (!lit.build(lengths, int(hlit)) || !dist.build(lengths + hlit, int(hdist))) return std::nullopt;
      if (!inflateBlock(in, out, lit, dist)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  in.alignToByte();
  size_t p = in.position();
  if (p + 4 > data.size()) return std::nullopt;
  uint32_t expected = uint32_t(data[p]) << 24 | uint32_t(data[p + 1]) << 16 | uint32_t(data[p + 2]) << 8 | data[p + 3];
  // Reducing at each byte keeps both sums below 65521, so b << 16 fits. A lone 0x61 gives a = b =
  // 98, or 0x00620062.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : out) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  if ((b << 16 | a) != expected) return std::nullopt;
  return out;
}

}  // namespace lanternby::assets
