// An asset table built in memory for tests, compressed the way the embed tool does it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "asset_table.h"

namespace lanternby::host {

class TestAssets {
 public:
  explicit TestAssets(std::map<std::string, std::string> files) {
    for (auto& [path, content] : files) {
      std::string compressed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      std::size_t size = compressed.size();
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                            reinterpret_cast<std::uint8_t*>(compressed.data()));
      compressed.resize(size);
      m_paths.push_back(path);
      m_blobs.push_back(std::move(compressed));
      m_sizes.push_back(content.size());
    }
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
      m_entries.push_back(
          {m_paths[i], reinterpret_cast<const unsigned char*>(m_blobs[i].data()), m_blobs[i].size(), m_sizes[i]});
    }
  }
  TestAssets(const TestAssets&) = delete;

  AssetTable table() const { return AssetTable(m_entries); }
  // Makes one entry claim a size it does not have, as a damaged table would.
  void damageForTesting(std::size_t index) { m_entries[index].size += 1; }

 private:
  std::vector<std::string> m_paths;
  std::vector<std::string> m_blobs;
  std::vector<std::uint64_t> m_sizes;
  std::vector<EmbeddedAsset> m_entries;
};

}  // namespace lanternby::host
