/*
 * Carries out one moderation request: it changes the account or the room, informs the presence
 * side, then stores the record. The record is begun before the branches because some of them add
 * details to it, and it is written last, so an action that fails returns its error and leaves no
 * record. The request must already have passed the parser, whose guarantees are relied on here.
 */
#include "service/api/moderation_actions.h"

#include "service/api/presence_events.h"
#include "service/base/random.h"
#include "service/storage/account_store.h"
#include "service/storage/moderation_store.h"

#include <algorithm>

namespace lanternby {

namespace {

bool names(const ModerationRequest& request, std::string_view field) {
  return std::find(request.fields.begin(), request.fields.end(), field) != request.fields.end();
}

}  // namespace

ApiResult<void> applyModeration(ApiContext& context, const std::string& actorId, const ModerationRequest& request,
                                const std::optional<StoredRoomMessage>& evidence, std::int64_t nowMs) {
  const std::string& target = request.targetId;
  // Values are matched by position, so a change to the order of ModerationRecord's fields must be
  // repeated here.
  ModerationRecord record{randomUuid(),     actorId,      target,       request.action,    request.reason, request.note,
                          request.duration, std::nullopt, std::nullopt, request.messageId, std::nullopt,   nowMs};
  // Copies the message's words, so the record does not depend on the message being kept.
  if (evidence) record.evidenceText = evidence->text;

  if (request.action == "room-removal") {
    auto place = context.presence.removeFromRoom(target, actorId);
    if (!place) return apiError("not-in-a-room", 409);
    record.placeId = *place;
  } else if (request.action == "message-mute") {
    // The parser gives timed actions a duration, 24h by default, so the dereference holds. A "1h"
    // mute ends at nowMs + 3,600,000.
    if (auto muted = context.accounts.muteRoomMessages(target, nowMs + durationMs(*request.duration), nowMs); !muted)
      return muted;
    context.presence.accountChanged(target);
  } else if (request.action == "profile-reset") {
    // "activity" is missing here because it goes only to the presence call below.
    ProfileResetFields cleared{names(request, "displayName"), names(request, "avatar"), names(request, "location"),
                               names(request, "links")};
    if (auto reset = context.accounts.resetProfile(target, cleared, nowMs); !reset) return reset;
    std::string fields;
    // Joins the names with commas, as in "avatar,links".
    for (const std::string& field : request.fields) fields += (fields.empty() ? "" : ",") + field;
    record.fields = fields;
    context.presence.profileReset(target, {cleared.displayName || cleared.avatar, names(request, "activity")});
  } else if (request.action == "suspension") {
    if (auto suspended =
            context.accounts.suspend(target, nowMs + durationMs(*request.duration), newBanReference(), nowMs);
        !suspended)
      return suspended;
    context.presence.accountBanned(target);
  } else {  // permanent-ban, from the card or from a room message
    // This branch takes whatever action was not matched above, so a new kind needs its own branch
    // before it.
    if (auto banned = context.accounts.banPermanently(target, newBanReference(), nowMs); !banned) return banned;
    context.presence.accountBanned(target);
  }
  return context.moderation.record(record);
}

}  // namespace lanternby
