// Reading the path out of an address the pages asked for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanternby::host {

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;  // still percent-encoded, starts with "/" unless empty
};

// "scheme://host/path?query#fragment" -> its parts; query and fragment are dropped.
std::optional<UrlParts> splitUrl(std::string_view url);

// Undoes %XX escapes; refuses broken escapes and an escaped NUL.
std::optional<std::string> percentDecode(std::string_view text);

// A decoded path made relative ("rooms/a.png"), or nothing when it could leave its root: a ".." or "."
// segment, an empty segment, a backslash or a control character.
std::optional<std::string> safeRelativePath(std::string_view decodedPath);

}  // namespace lanternby::host
