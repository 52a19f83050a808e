/*
 * Picks the update card for the place the program runs in: the returned factory keeps a reference
 * to the platform, which must outlive it and its cards.
 */
#include "update_mount.h"

#include "interface/core/service/service_boundary.h"
#include "native_update_card.h"
#include "web_update_card.h"

namespace lanternby::update {

UpdateCardMount updateCardMount(Platform& platform) {
  return [&platform](NodeId body, bool inHost) -> std::unique_ptr<UpdateCard> {
    if (inHost) return std::make_unique<NativeUpdateCard>(platform, body, hostUpdater(platform));
    return std::make_unique<WebUpdateCard>(platform, body, pageWebUpdater(platform), std::string(service::webBuildId()));
  };
}

}  // namespace lanternby::update
