// Moderation: a moderator asks for a challenge naming one action, signs it with the key the
// account signs in with, and presents the signature to apply the action. Only accounts granted
// `moderate` (the card's actions) or `ban` (a ban from a room message) may act, never on
// themselves or on another account with powers; every applied action is recorded.

#include "service/api/body_parsers.h"
#include "service/api/caller.h"
#include "service/api/moderation_actions.h"
#include "service/api/moderation_bodies.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/identity/moderation_challenges.h"
#include "service/identity/signature.h"
#include "service/storage/room_message_store.h"
#include "service/storage/room_message_writer.h"

#include <algorithm>

namespace lanternby {

namespace {

bool mayUse(const Account& actor, ModerationFlow flow) {
  return flow == ModerationFlow::Moderate ? actor.canModerate : actor.canBan;
}

ApiResult<void> checkTarget(ApiContext& context, const Account& actor, const ModerationRequest& request,
                            std::int64_t now) {
  if (request.targetId == actor.id) return apiError("invalid-moderation-request", 400);
  auto target = context.accounts.find(request.targetId, now);
  if (!target || target->status == AccountStatus::Deleted) return apiError("not-found", 404);
  // Owners do not act on one another.
  if (target->canBan || target->canModerate) return apiError("forbidden", 403);
  return {};
}

// The evidence a request names: a room message by the target, still kept as evidence.
ApiResult<std::optional<StoredRoomMessage>> evidenceFor(ApiContext& context, const ModerationRequest& request,
                                                        std::int64_t now) {
  if (!request.messageId) return std::optional<StoredRoomMessage>();
  auto message = context.roomMessages.find(*request.messageId);
  if (!message) {
    // Said a moment ago: it may still be on its way to the disk.
    context.roomMessageWriter.flush();
    message = context.roomMessages.find(*request.messageId);
  }
  if (!message || message->senderId != request.targetId || now - message->atMs > RoomMessageStore::kRetentionMs)
    return apiError("message-evidence-expired", 410);
  return std::optional<StoredRoomMessage>(std::move(*message));
}

HttpResponse signedAction(ApiContext& context, const HttpRequest& request, ModerationFlow flow) {
  auto caller = authenticateCaller(request, context, Access::ActiveOnly);
  if (!caller) return errorResponse(caller.error());
  std::int64_t now = context.clock.nowMs();
  auto proof = parseSessionRequest(request.body);
  if (!proof) {
    // One attempt per challenge, even a malformed one.
    if (auto id = challengeIdOf(request.body)) (void)context.moderationChallenges.take(*id, now);
    return errorResponse(400, "invalid-moderation-request");
  }
  auto challenge = context.moderationChallenges.take(proof->challengeId, now);
  if (!challenge) return errorResponse(410, "moderation-challenge-expired");
  // Issued to this account, for this flow, signed by this account's own key over the text the
  // service stored: nothing the client sends is signed or trusted as such.
  const Account& actor = caller->account;
  if (challenge->actorId != actor.id || challenge->request.flow != flow ||
      !std::equal(proof->publicKey.begin(), proof->publicKey.end(), actor.publicKey.begin(), actor.publicKey.end()) ||
      !verifyEd25519(proof->publicKey, proof->signature, challenge->message))
    return errorResponse(403, "invalid-moderation-signature");
  // The powers and the evidence may have changed since the challenge was issued.
  if (!mayUse(actor, flow)) return errorResponse(403, "forbidden");
  if (auto target = checkTarget(context, actor, challenge->request, now); !target) return errorResponse(target.error());
  auto evidence = evidenceFor(context, challenge->request, now);
  if (!evidence) return errorResponse(evidence.error());
  if (auto applied = applyModeration(context, actor.id, challenge->request, *evidence, now); !applied)
    return errorResponse(applied.error());
  return jsonResponse(200, Json{{"ok", true}});
}

}  // namespace

void addModerationRoutes(Router& router, ApiContext& context) {
  router.add("POST", "/v1/moderation/challenge", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    std::int64_t now = context.clock.nowMs();
    auto action = parseModerationChallengeRequest(request.body);
    if (!action) return errorResponse(action.error());
    const Account& actor = caller->account;
    if (!mayUse(actor, action->flow)) return errorResponse(403, "forbidden");
    if (auto target = checkTarget(context, actor, *action, now); !target) return errorResponse(target.error());
    if (auto evidence = evidenceFor(context, *action, now); !evidence) return errorResponse(evidence.error());
    auto challenge = context.moderationChallenges.issue(actor.id, std::move(*action), now);
    if (!challenge) return errorResponse(429, "owner-rate-limited");
    return jsonResponse(200, Json{{"challengeId", challenge->challengeId}, {"message", challenge->message}});
  });

  router.add("POST", "/v1/moderation/action", [&context](const HttpRequest& request, const RouteParams&) {
    return signedAction(context, request, ModerationFlow::Moderate);
  });
  router.add("POST", "/v1/moderation/ban", [&context](const HttpRequest& request, const RouteParams&) {
    return signedAction(context, request, ModerationFlow::BanPermanently);
  });
}

}  // namespace lanternby
