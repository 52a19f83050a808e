// The interface compiled into the executable: a table from path to brotli-compressed bytes.
// The table itself is generated at build time by tools/embed from the web build's output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lanternby::host {

struct EmbeddedAsset {
  std::string_view path;  // relative, "/"-separated: "index.html", "rooms/reading-room/plate.png"
  const unsigned char* data;
  std::uint64_t compressedSize;
  std::uint64_t size;  // once decompressed
};

class AssetTable {
 public:
  // The entries must be sorted by path.
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : m_assets(assets) {}

  const EmbeddedAsset* find(std::string_view path) const;
  std::size_t size() const { return m_assets.size(); }
  std::span<const EmbeddedAsset> entries() const { return m_assets; }

  static Result<std::string> decompress(const EmbeddedAsset&);

 private:
  std::span<const EmbeddedAsset> m_assets;
};

// The table linked into the executable (generated).
std::span<const EmbeddedAsset> embeddedAssets();

}  // namespace lanternby::host
