// lanternby-embed: compresses every file under a directory with brotli into a table that the desktop
// host compiles in.
//
//   lanternby-embed --input <dir> --output <dir> --depfile <file> [--exclude <prefix>]...
//
// Writes into the output directory:
//   embedded_assets.bin  the compressed files, one after another
//   embedded_assets.cpp  the table (path, offset, sizes) and the bytes, pulled in with .incbin
// and a depfile naming every file and directory read, so the build runs it again when a file is
// added, removed or changed. A missing input directory gives an empty table (the depfile then names
// the nearest existing parent, which changes when the directory appears).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path input;
  fs::path output;
  fs::path depfile;
  std::vector<std::string> excludes;
};

struct Entry {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (flag == "--input")
      options.input = value;
    else if (flag == "--output")
      options.output = value;
    else if (flag == "--depfile")
      options.depfile = value;
    else if (flag == "--exclude")
      options.excludes.push_back(value);
    else
      return false;
  }
  return !options.input.empty() && !options.output.empty() && !options.depfile.empty();
}

bool readFile(const fs::path& path, std::string& content) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return false;
  content.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  return !stream.bad();
}

bool compress(const std::string& input, std::string& output) {
  output.resize(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  std::size_t size = output.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                             reinterpret_cast<std::uint8_t*>(output.data())))
    return false;
  output.resize(size);
  return true;
}

std::string cString(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

// Makefile syntax: spaces and '#' escaped, '$' doubled.
std::string depfilePath(const fs::path& path) {
  std::string escaped;
  for (char c : path.string()) {
    if (c == ' ' || c == '#' || c == '\\') escaped += '\\';
    if (c == '$') escaped += '$';
    escaped += c;
  }
  return escaped;
}

bool writeFile(const fs::path& path, const std::string& content) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << content;
  return static_cast<bool>(stream);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::cerr << "usage: lanternby-embed --input <dir> --output <dir> --depfile <file> [--exclude <prefix>]...\n";
    return 2;
  }
  std::error_code error;
  fs::create_directories(options.output, error);
  fs::path input = fs::absolute(options.input);

  std::vector<Entry> entries;
  std::vector<fs::path> read;
  std::string blob;
  if (fs::is_directory(input)) {
    read.push_back(input);
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(input, fs::directory_options::follow_directory_symlink, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory())
        read.push_back(it->path());
      else if (it->is_regular_file())
        files.push_back(it->path());
    }
    if (error) {
      std::cerr << "lanternby-embed: cannot read " << input << ": " << error.message() << "\n";
      return 1;
    }
    std::vector<std::pair<std::string, fs::path>> named;
    for (auto& file : files) {
      std::string relative = fs::relative(file, input).generic_string();
      bool excluded = std::any_of(options.excludes.begin(), options.excludes.end(),
                                  [&](const std::string& prefix) { return relative.starts_with(prefix); });
      if (!excluded) named.emplace_back(relative, file);
    }
    std::sort(named.begin(), named.end());
    for (auto& [relative, file] : named) {
      std::string content, compressed;
      if (!readFile(file, content) || !compress(content, compressed)) {
        std::cerr << "lanternby-embed: cannot read or compress " << file << "\n";
        return 1;
      }
      entries.push_back({relative, blob.size(), compressed.size(), content.size()});
      blob += compressed;
      read.push_back(file);
    }
  } else {
    // Name the nearest existing parent: its change tells the build that the directory appeared.
    fs::path parent = input.parent_path();
    while (!parent.empty() && !fs::exists(parent) && parent != parent.root_path()) parent = parent.parent_path();
    if (!parent.empty()) read.push_back(parent);
  }

  fs::path binPath = fs::absolute(options.output / "embedded_assets.bin");
  fs::path cppPath = fs::absolute(options.output / "embedded_assets.cpp");
  std::string cpp;
  cpp += "// Generated by lanternby-embed from " + input.generic_string() + "; do not edit.\n";
  cpp += "#include \"asset_table.h\"\n\n";
  cpp += "// " + std::to_string(entries.size()) + " files, " + std::to_string(blob.size()) + " compressed bytes.\n";
  cpp += "__asm__(\".section .rodata\\n.balign 16\\n.type lanternby_embedded_blob, @object\\n\"\n";
  cpp +=
      "        \"lanternby_embedded_blob:\\n.incbin \\\"" + binPath.string() + "\\\"\\n.byte 0\\n.previous\\n\");\n\n";
  cpp += "extern \"C\" const unsigned char lanternby_embedded_blob[];\n\n";
  cpp += "namespace lanternby::host {\nnamespace {\n\n";
  if (entries.empty()) {
    cpp += "constexpr EmbeddedAsset* kAssets = nullptr;\n";
  } else {
    cpp += "const EmbeddedAsset kAssets[] = {\n";
    for (auto& entry : entries) {
      cpp += "    {" + cString(entry.path) + ", lanternby_embedded_blob + " + std::to_string(entry.offset) + ", " +
             std::to_string(entry.compressedSize) + ", " + std::to_string(entry.size) + "},\n";
    }
    cpp += "};\n";
  }
  cpp += "\n}  // namespace\n\n";
  cpp += "std::span<const EmbeddedAsset> embeddedAssets() { return {kAssets, " + std::to_string(entries.size()) +
         "}; }\n\n";
  cpp += "}  // namespace lanternby::host\n";

  std::string depfile = depfilePath(cppPath) + ":";
  for (auto& path : read) depfile += " \\\n  " + depfilePath(path);
  depfile += "\n";

  if (binPath.string().find('"') != std::string::npos || binPath.string().find('\\') != std::string::npos) {
    std::cerr << "lanternby-embed: the output path must not contain quotes or backslashes\n";
    return 1;
  }
  if (!writeFile(binPath, blob) || !writeFile(cppPath, cpp) || !writeFile(options.depfile, depfile)) {
    std::cerr << "lanternby-embed: cannot write into " << options.output << "\n";
    return 1;
  }
  return 0;
}
