/*
 * Picks the presence address once the setting is trimmed, so a presenceUrl of only blanks counts
 * as unset and falls through.
 */
#include "presence_endpoint.h"

#include "common/text.h"

namespace lanternby::presence {

std::string presenceAddress(const ServiceSettings& settings, const PageLocation& page) {
  std::string presenceUrl(text::trim(settings.presenceUrl));
  if (!presenceUrl.empty()) return presenceUrl;
  if (isWebPage(page)) return (page.protocol == "https:" ? "wss://" : "ws://") + page.host + "/presence";
  return settings.builtInPresenceUrl;
}

}  // namespace lanternby::presence
