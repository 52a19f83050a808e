// For tests: a throwaway minisign key pair made by the minisign tool itself, in a fresh directory,
// and the tool's signatures of given bytes (the base64 texts the release manifest carries).
#pragma once

#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lanternby::update {

class TestReleaseKey {
 public:
  TestReleaseKey() {
    static std::atomic<int> count{0};
    m_dir = std::filesystem::temp_directory_path() /
            ("lanternby-release-key-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_made = run("-G -W -p key.pub -s key.sec") == 0;
    if (m_made) m_publicKey = base64(read("key.pub"));
  }
  ~TestReleaseKey() { std::filesystem::remove_all(m_dir); }

  // Whether the tool made the key (LANTERNBY_MINISIGN names it).
  bool made() const { return m_made; }
  // The base64 of the public key file: what the host is configured with.
  const std::string& publicKey() const { return m_publicKey; }
  const std::filesystem::path& directory() const { return m_dir; }

  // The base64 of the .minisig file for `content`; empty when the tool failed.
  std::string sign(const std::string& content, bool legacy = false, const std::string& comment = "lanternby") {
    std::ofstream(m_dir / "archive", std::ios::binary) << content;
    std::filesystem::remove(m_dir / "archive.minisig");
    if (run(std::string(legacy ? "-S -l" : "-S") + " -s key.sec -m archive -t '" + comment + "'") != 0) return "";
    return base64(read("archive.minisig"));
  }
  // Replaces the secret key by a new one (signatures then come from another key).
  bool replaceSecretKey() {
    std::filesystem::remove(m_dir / "key.sec");
    return run("-G -W -p other.pub -s key.sec") == 0;
  }

  static std::string base64(const std::string& bytes) {
    if (sodium_init() < 0) return "";
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
  }

 private:
  int run(const std::string& arguments) const {
    std::string command =
        "cd '" + m_dir.string() + "' && '" LANTERNBY_MINISIGN "' " + arguments + " </dev/null >/dev/null 2>&1";
    return std::system(command.c_str());
  }
  std::string read(const char* name) const {
    std::ifstream in(m_dir / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path m_dir;
  bool m_made = false;
  std::string m_publicKey;
};

}  // namespace lanternby::update
