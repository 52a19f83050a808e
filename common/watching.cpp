/*
 * Accepts a video id when it has exactly 11 characters, each an ASCII letter, digit, underscore or
 * hyphen.
 */
#include "common/watching.h"

namespace lanternby::presence {

bool isVideoId(std::string_view text) {
  if (text.size() != 11) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace lanternby::presence
