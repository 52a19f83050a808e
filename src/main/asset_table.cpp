/*
 * Finds embedded files by binary search over the path-sorted table and unpacks one on demand.
 * Nothing is cached: find() returns a pointer into the table's span, and each decompress() call
 * builds a new string.
 */
#include "asset_table.h"

#include <algorithm>

#include <brotli/decode.h>

namespace lanternby::host {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  auto found =
      std::lower_bound(m_assets.begin(), m_assets.end(), path,
                       [](const EmbeddedAsset& asset, std::string_view wanted) { return asset.path < wanted; });
  // lower_bound yields the first path not less than the wanted one, so equality still has to be
  // checked.
  if (found == m_assets.end() || found->path != path) return nullptr;
  return &*found;
}

Result<std::string> AssetTable::decompress(const EmbeddedAsset& asset) {
  std::string output(asset.size, '\0');
  std::size_t decodedSize = output.size();
  auto result = BrotliDecoderDecompress(asset.compressedSize, asset.data, &decodedSize,
                                        reinterpret_cast<std::uint8_t*>(output.data()));
  // The buffer has exactly the recorded size: content that unpacks to more makes the decoder fail,
  // and content that unpacks to less is caught by the size comparison.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != asset.size)
    return Error{"embedded asset is damaged: " + std::string(asset.path)};
  return output;
}

}  // namespace lanternby::host
