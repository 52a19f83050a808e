/*
 * Creates a randomly named directory and deletes it with the object, giving up the process if no
 * name works.
 */
#include "service/testing/temp_dir.h"

#include <cstdlib>
#include <random>
#include <string>

namespace lanternby::testing {

TempDir::TempDir() {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("lanternby-test-" + std::to_string(random()) + std::to_string(random()));
    std::error_code error;
    // False means the name exists or creation failed; either way another name is tried.
    if (std::filesystem::create_directory(candidate, error)) {
      m_path = candidate;
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace lanternby::testing
