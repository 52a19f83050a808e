// libFuzzer: what the release host sends the updater — the manifest, a signature, an archive.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "../platform/linux/versions_directory.h"
#include "minisign.h"
#include "release_manifest.h"

using namespace lanternby;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  (void)update::readReleaseManifest(input, "linux-x86_64", "0.1.10");
  (void)update::compareVersions(input, "0.1.10");
  (void)update::parseMinisignPublicKey(input);

  // A fixed key (any 42 bytes that read as a key) against the input as a signature of itself.
  static const auto key = update::parseMinisignPublicKey(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0JBQjFCREVCRjk4QjY2NApSV1JrdHBpLzNodXJ5MFlmVnowTG11ajBr"
      "cGhBdVdraHlad3QwVEc2d2ZtZUpxU1JZcEZVeTg2WQo=");
  if (key.ok()) (void)update::verifyMinisign(key.value(), input, input);

  // An archive, unpacked into a directory of this process's own.
  static const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("lanternby-release-fuzz-" + std::to_string(::getpid()));
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  (void)platform::VersionsDirectory::unpack(input, directory);
  std::filesystem::remove_all(directory);
  return 0;
}
