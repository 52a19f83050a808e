#pragma once

// One function per resource adds its routes to the table. Later resources (conversations,
// profiles, mutes, reports, moderation, product events, the video bridge page) add theirs the
// same way, in a file of their own.

#include "service/api/api_context.h"
#include "service/api/router.h"

namespace lanternby {

void addAuthRoutes(Router&, ApiContext&);          // /v1/auth/challenge, /v1/auth/session
void addMeRoutes(Router&, ApiContext&);            // /v1/me, /v1/me/profile
void addAvatarRoutes(Router&, ApiContext&);        // /v1/me/avatar, /v1/avatars/{file}
void addBlockRoutes(Router&, ApiContext&);         // /v1/me/blocks, /v1/me/blocks/{accountId}
void addPresenceRoutes(Router&, ApiContext&);      // /v1/presence/departing
void addConversationRoutes(Router&, ApiContext&);  // /v1/conversations…, /v1/me/conversation-policy
void addProfileRoutes(Router&, ApiContext&);       // /v1/profiles/{accountId}, /v1/me/profile-links, …-history
void addMuteRoutes(Router&, ApiContext&);          // /v1/me/mutes, /v1/me/mutes/{accountId}
void addReportRoutes(Router&, ApiContext&);        // /v1/reports
void addModerationRoutes(Router&, ApiContext&);    // /v1/moderation/challenge, …/action, …/ban
void addProductEventRoutes(Router&, ApiContext&);  // /v1/product-actions
void addVideoBridgeRoutes(Router&, ApiContext&);   // /v1/youtube-player…

inline void addAllRoutes(Router& router, ApiContext& context) {
  addAuthRoutes(router, context);
  addMeRoutes(router, context);
  addAvatarRoutes(router, context);
  addBlockRoutes(router, context);
  addPresenceRoutes(router, context);
  addConversationRoutes(router, context);
  addProfileRoutes(router, context);
  addMuteRoutes(router, context);
  addReportRoutes(router, context);
  addModerationRoutes(router, context);
  addProductEventRoutes(router, context);
  addVideoBridgeRoutes(router, context);
}

}  // namespace lanternby
