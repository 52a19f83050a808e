/*
 * Builds a span holding a person's picture or, without one, up to two initials. The initials come
 * from splitting the name on white space and upper-casing the first code point of its outer words.
 */
#include "small_face.h"

#include <vector>

#include "common/text.h"

namespace lanternby {

namespace {

std::vector<std::string> words(std::string_view name) {
  std::vector<std::string> found;
  std::string current;
  for (char32_t c : text::codePoints(name)) {
    if (text::isWhiteSpace(c)) {
      // Skips the empty pieces that leading or repeated white space would leave, so twoInitials
      // always finds a first code point.
      if (!current.empty()) found.push_back(std::move(current));
      current.clear();
    } else {
      text::appendUtf8(current, c);
    }
  }
  if (!current.empty()) found.push_back(std::move(current));
  return found;
}

}  // namespace

std::string twoInitials(Intl& intl, std::string_view name) {
  std::vector<std::string> all = words(name);
  if (all.empty()) return "·";
  std::string initials = text::firstCodePoints(all.front(), 1);
  // Front and back are the same word when there is one; the check keeps "wren" from giving "WW".
  if (all.size() > 1) initials += text::firstCodePoints(all.back(), 1);
  return intl.toLocaleUpperCase(initials);
}

ui::Element smallFace(ui::Region& region, Intl& intl, std::string_view className, std::string_view name,
                      const std::optional<std::string>& avatarUrl) {
  ui::Element face = region.el("span", {{"class", className}, {"aria-hidden", "true"}});
  if (avatarUrl && !avatarUrl->empty()) {
    face.append(region.el("img", {{"src", *avatarUrl}, {"alt", ""}, {"draggable", "false"}}));
  } else {
    face.append(region.text(twoInitials(intl, name)));
  }
  return face;
}

}  // namespace lanternby
