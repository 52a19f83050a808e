/*
 * Picks the mark shown for a profile link: a provider name with a stored path gets a filled icon,
 * and any other name gets the chain link outline. Both public functions ask the same lookup, so
 * hasBrandGlyph and providerGlyph cannot disagree about which providers have a brand mark. Adding
 * a brand takes one more line in that lookup.
 */
#include "provider_glyph.h"

#include "interface/people/people_glyphs.h"

namespace lanternby {

namespace {

// Simple closed shapes, filled by the style sheet; the brands' own artwork is not shipped.
std::string_view brandPath(std::string_view provider) {
  if (provider == "x") return "M5 4h4l10 16h-4zM18.5 4L13 10.5M5.5 20l5.5-6.5";
  if (provider == "reddit") return "M12 8c4.4 0 8 2.5 8 5.5S16.4 19 12 19s-8-2.5-8-5.5S7.6 8 12 8zM15 4.5l-2.5 3.5";
  if (provider == "github")
    return "M12 3a9 9 0 0 0-2.8 17.5v-3c-2.5.5-3-1-3-1-.4-1-1-1.3-1-1.3h2c.8.2 1.2 1.3 1.2 1.3.9 1.4 2.3.9 "
           "2.8.7-.5-1.3-4.3-1-4.3-5 0-1 .4-2 1-2.6-.1-.3-.4-1.3.1-2.7 0 0 .9-.3 2.8 1a9.6 9.6 0 0 1 5 0c1.9-1.3 2.8-1 "
           "2.8-1 .5 1.4.2 2.4.1 2.7.6.7 1 1.6 1 2.6 0 4-3.8 3.7-4.3 5 .3.2.6.8.6 1.6v3.7A9 9 0 0 0 12 3z";
  if (provider == "bluesky")
    return "M6 5c2.5 1.8 5 5.4 6 7.4 1-2 3.5-5.6 6-7.4 1.8-1.3 4.6-2.3 4.6.9 0 .6-.4 5.4-.6 6.2-.8 2.7-3.6 3.4-6 3 "
           "4.3.7 5.4 3.2 3 5.6-4.5 4.6-6.4-1.2-7-2.7-.6 1.5-2.5 7.3-7 2.7-2.4-2.4-1.3-4.9 3-5.6-2.4.4-5.2-.3-6-3C1.8 "
           "11.3 1.4 6.5 1.4 5.9 1.4 2.7 4.2 3.7 6 5z";
  if (provider == "instagram")
    return "M7 3h10a4 4 0 0 1 4 4v10a4 4 0 0 1-4 4H7a4 4 0 0 1-4-4V7a4 4 0 0 1 4-4zm5 5a4 4 0 1 0 0 8 4 4 0 0 0 0-8z";
  if (provider == "youtube")
    return "M3 8.5C3 6.6 4.6 5 6.5 5h11C19.4 5 21 6.6 21 8.5v7c0 1.9-1.6 3.5-3.5 3.5h-11A3.5 3.5 0 0 1 3 15.5zM10 "
           "9v6l5-3z";
  if (provider == "twitch") return "M5 3h15v10l-5 5h-4l-3 3H6v-3H3V6zm6 4v5m4-5v5";
  // The empty view is the signal for "no brand", so a stored path must not be empty. The match is
  // exact: "GitHub" with capitals ends here too.
  return {};
}

}  // namespace

bool hasBrandGlyph(std::string_view provider) { return !brandPath(provider).empty(); }

ui::Element providerGlyph(ui::Region& region, std::string_view provider, std::string_view baseClass) {
  std::string base(baseClass);
  std::string_view path = brandPath(provider);
  if (path.empty()) return region.icon(people_glyphs::kChainLink, "0 0 24 24", base + " " + base + "--outline");
  ui::Element glyph = region.icon({path}, "0 0 24 24", base + " " + base + "--filled");
  // The fill follows the surrounding text colour, and the stroke is turned off so the shape keeps
  // its drawn outline.
  glyph.setAttr("fill", "currentColor").setAttr("stroke", "none");
  return glyph;
}

}  // namespace lanternby
