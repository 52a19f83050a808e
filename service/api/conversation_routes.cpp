// Private conversations: the contact list, sending, answers to requests, history, read state, and
// who may send the caller a first message. Path ids name the other person.

#include "common/text.h"
#include "service/api/account_json.h"
#include "service/api/blocking.h"
#include "service/api/caller.h"
#include "service/api/conversation_bodies.h"
#include "service/api/presence_events.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/base/random.h"
#include "service/storage/block_store.h"
#include "service/storage/conversation_store.h"

#include <algorithm>

namespace lanternby {

namespace {

// The sender's id is not sent; "mine" is worked out for the viewer, so the same message must be
// rendered separately for each side.
Json messageJson(const ConversationMessageRecord& message, const std::string& viewerId) {
  return Json{{"id", message.id}, {"mine", message.senderId == viewerId}, {"text", message.text}, {"at", message.atMs}};
}

Json messagesJson(const std::vector<ConversationMessageRecord>& messages, const std::string& viewerId) {
  Json list = Json::array();
  for (const auto& message : messages) list.push_back(messageJson(message, viewerId));
  return list;
}

// The conversation as the viewer's `Contact` for the other person.
Json contactJson(ApiContext& context, const Conversation& c, const std::string& viewerId, const Account& other) {
  Json contact{{"id", other.id}, {"conversationId", c.id}, {"name", publicName(other.displayName.value_or(""))}};
  if (auto avatar = other.avatarUrl()) contact["avatarUrl"] = *avatar;
  contact["unread"] = context.conversations.hasUnread(c, viewerId);
  // An accepted conversation looks alike for both sides and carries a page of messages, the same
  // one that history returns when no "before" is given.
  if (c.accepted) {
    MessagePage page = context.conversations.page(c.id, std::nullopt);
    contact["messages"] = messagesJson(page.messages, viewerId);
    contact["hasMore"] = page.hasMore;
    contact["accepted"] = true;
    return contact;
  }
  // Until it is accepted, a conversation shows only its first message, and each side gets it in a
  // different place.
  auto first = context.conversations.firstMessage(c.id);
  contact["hasMore"] = false;
  contact["accepted"] = false;
  // The requester sees the message as an ordinary one of their own, marked as waiting.
  if (c.requesterId == viewerId) {
    contact["messages"] = first ? messagesJson({*first}, viewerId) : Json::array();
    contact["waiting"] = true;
  } else {
    // The recipient gets an empty message list and finds the text under "request", so a client
    // cannot mistake an unanswered request for an open thread. The place is added only when one
    // was stored with the request.
    contact["messages"] = Json::array();
    if (first) {
      Json request{{"messageId", first->id}, {"text", first->text}, {"at", first->atMs}};
      if (c.requestPlace) request["place"] = *c.requestPlace;
      contact["request"] = std::move(request);
    }
  }
  return contact;
}

// Someone the caller can talk with: an account that exists, is not deleted and is not in a block
// with the caller, either way.
ApiResult<Account> reachablePerson(ApiContext& context, const Caller& caller, const std::string& id) {
  auto other = context.accounts.find(id, context.clock.nowMs());
  if (!other || other->status == AccountStatus::Deleted) return apiError("conversation-unavailable", 404);
  // A block answers 403 and a missing or deleted account 404, both with the same code. The block
  // is looked for in either direction, so the person who was blocked is stopped as well.
  if (context.blocks.related(caller.account.id, id)) return apiError("conversation-unavailable", 403);
  return *other;
}

// "before=<message id>" from a query string.
std::optional<std::string> beforeParameter(std::string_view query) {
  // Takes one pair at a time off the front. For "x=1&before=abc" the first round drops "x=1&" and
  // the second returns "abc". The first "before" wins.
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    // A value that cannot be decoded becomes an empty text, not an absent parameter. The caller
    // then answers 404 for it, where an absent parameter would give the first page.
    if (pair.starts_with("before=")) return decodePathSegment(pair.substr(7)).value_or("");
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

void tellBoth(ApiContext& context, const std::string& a, const std::string& b) {
  context.presence.conversationsChanged(a);
  context.presence.conversationsChanged(b);
}

HttpResponse listConversations(ApiContext& context, const Caller& caller) {
  const std::string& viewer = caller.account.id;
  // Fetched once for the whole list and searched for each conversation below.
  auto blocked = context.blocks.relatedTo(viewer);
  Json contacts = Json::array();
  for (const auto& c : context.conversations.of(viewer, context.clock.nowMs())) {
    // history and markRead apply the same test, so a conversation left out here answers 404 there.
    if (!c.listedFor(viewer)) continue;
    const std::string& otherId = c.otherThan(viewer);
    // People who are blocked or deleted are left out silently, in line with reachablePerson, which
    // would refuse any call about them.
    if (std::find(blocked.begin(), blocked.end(), otherId) != blocked.end()) continue;
    auto other = context.accounts.find(otherId, context.clock.nowMs());
    if (!other || other->status == AccountStatus::Deleted) continue;
    contacts.push_back(contactJson(context, c, viewer, *other));
  }
  return jsonResponse(
      200, Json{{"contacts", std::move(contacts)}, {"requestPolicy", caller.account.conversationRequestPolicy}});
}

// The order matters: the body and the person are checked first, then whether this is a repeat,
// then the limits, then the message is stored, and only after that is the allowance spent and
// presence told.
HttpResponse sendMessage(ApiContext& context, const Caller& caller, const HttpRequest& request) {
  auto parsed = parseSendMessageRequest(request.body);
  if (!parsed) return errorResponse(parsed.error());
  auto otherId = otherAccountId(caller, parsed->accountId, "conversation-unavailable");
  if (!otherId) return errorResponse(otherId.error());
  auto other = reachablePerson(context, caller, *otherId);
  if (!other) return errorResponse(other.error());
  const std::string& sender = caller.account.id;
  // One reading of the clock serves the limits and the store, so they cannot disagree about what
  // has expired.
  std::int64_t now = context.clock.nowMs();

  // A repeated attempt (the client re-sends after renewing its token) stores nothing new.
  auto earlier = context.conversations.byClientMessageId(sender, parsed->clientMessageId);
  // Stays false for a repeat, which skips the status check and both limiters. A re-send therefore
  // cannot be refused for the allowance its first attempt used up.
  bool firstMessage = false;
  if (!earlier) {
    // reachablePerson lets through accounts that are suspended or still in onboarding; a new
    // message to one of them stops here.
    if (!other->isActive()) return errorResponse(409, "conversation-unavailable");
    // With no conversation between the two yet, the message opens one and must satisfy the request
    // limiter as well as the message limiter. Both are only asked here, by comparing their next
    // free moment with now; nothing is spent yet.
    firstMessage = !context.conversations.between(sender, *otherId, now);
    // Only stored messages spend the allowance: a refused link or a lone sender costs nothing.
    if (context.conversationMessageLimiter.nextAllowedAt(sender, now) > now ||
        (firstMessage && context.conversationRequestLimiter.nextAllowedAt(sender, now) > now))
      return errorResponse(429, "conversation-rate-limited");
  }

  // Gathers what the store needs to decide whether the message may go out. Place and policy are
  // passed on as facts, not judged here, and a refusal comes back as the error of send.
  OutgoingMessage message;
  message.senderId = sender;
  message.recipientId = *otherId;
  message.text = parsed->text;
  message.clientMessageId = parsed->clientMessageId;
  // Left unset when the two share no place at this moment.
  if (auto together = context.presence.sharedPlace(sender, *otherId)) message.sharedPlaceName = together->name;
  message.recipientTakesRequests = other->conversationRequestPolicy != "nobody";
  // Called for a repeat too, because its result supplies the conversation for the answer.
  auto stored = context.conversations.send(message, now);
  if (!stored) return errorResponse(stored.error());
  // A repeat spends no allowance and wakes nobody. For a new message both people are told, since
  // the sender may have other windows open.
  if (!earlier) {
    (void)context.conversationMessageLimiter.allow(sender, now);
    // A first message counts against both limiters, a later one only against the message limiter.
    if (firstMessage) (void)context.conversationRequestLimiter.allow(sender, now);
    tellBoth(context, sender, *otherId);
  }
  return jsonResponse(200, Json{{"contact", contactJson(context, stored->conversation, sender, *other)}});
}

// Blocking is handled before the other two answers because it has looser conditions: accept and
// ignore need a reachable person, a block does not.
HttpResponse answerRequest(ApiContext& context, const Caller& caller, const HttpRequest& request,
                           const std::string& rawId) {
  auto otherId = otherAccountId(caller, rawId, "conversation-unavailable");
  if (!otherId) return errorResponse(otherId.error());
  auto answer = parseRequestAnswer(request.body);
  if (!answer) return errorResponse(answer.error());
  const std::string& viewer = caller.account.id;
  std::int64_t now = context.clock.nowMs();

  if (*answer == RequestAnswer::Block) {
    // The person asked not to hear from them again: blocked even when the request lapsed meanwhile.
    auto other = context.accounts.find(*otherId, now);
    if (!other || other->status == AccountStatus::Deleted) return errorResponse(404, "conversation-unavailable");
    // reachablePerson is not used on this path, so an existing block in either direction does not
    // turn the answer into a 403. blockPerson removes the conversation and tells both sides
    // itself, so no further notice is needed.
    if (auto blocked = blockPerson(context, viewer, *otherId); !blocked) return errorResponse(blocked.error());
    return jsonResponse(200, Json::object());
  }

  auto other = reachablePerson(context, caller, *otherId);
  if (!other) return errorResponse(other.error());
  if (*answer == RequestAnswer::Ignore) {
    if (auto ignored = context.conversations.ignore(viewer, *otherId, now); !ignored)
      return errorResponse(ignored.error());
    // Only the person who ignored the request is told; the requester gets no notice of it from
    // here.
    context.presence.conversationsChanged(viewer);
    return jsonResponse(200, Json::object());
  }
  auto accepted = context.conversations.accept(viewer, *otherId, now);
  if (!accepted) return errorResponse(accepted.error());
  // Both lists change: the requester's contact stops waiting, and the recipient's request becomes
  // an open thread.
  tellBoth(context, viewer, *otherId);
  return jsonResponse(200, Json{{"contact", contactJson(context, *accepted, viewer, *other)}});
}

// Returns a page of messages with one person, older than the "before" message when one is named.
HttpResponse history(ApiContext& context, const Caller& caller, const HttpRequest& request, const std::string& rawId) {
  auto otherId = otherAccountId(caller, rawId, "conversation-unavailable");
  if (!otherId) return errorResponse(otherId.error());
  auto other = reachablePerson(context, caller, *otherId);
  if (!other) return errorResponse(other.error());
  const std::string& viewer = caller.account.id;
  auto c = context.conversations.between(viewer, *otherId, context.clock.nowMs());
  // A conversation that exists but is not listed for the viewer answers just like one that does
  // not exist.
  if (!c || !c->listedFor(viewer)) return errorResponse(404, "conversation-not-found");
  // Before an answer, the thread is what the contact shows: the requester's own first message.
  if (!c->accepted) {
    // For the recipient this stays empty; they read the request's text in the contact instead.
    // "before" is not looked at until the conversation is accepted.
    Json messages = Json::array();
    if (c->requesterId == viewer)
      if (auto first = context.conversations.firstMessage(c->id)) messages.push_back(messageJson(*first, viewer));
    return jsonResponse(200, Json{{"messages", std::move(messages)}, {"hasMore", false}});
  }
  std::optional<std::int64_t> beforeSeq;
  if (auto before = beforeParameter(request.query)) {
    // The id is checked for its form before the store is asked, and looked up within this
    // conversation only, so a message id from another thread answers 404 and reveals nothing about
    // it.
    auto anchor = isUuid(*before) ? context.conversations.message(c->id, text::asciiLower(*before)) : std::nullopt;
    if (!anchor) return errorResponse(404, "conversation-message-not-found");
    beforeSeq = anchor->seq;
  }
  // With no "before", beforeSeq is empty and the page has no upper bound.
  MessagePage page = context.conversations.page(c->id, beforeSeq);
  return jsonResponse(200, Json{{"messages", messagesJson(page.messages, viewer)}, {"hasMore", page.hasMore}});
}

HttpResponse markRead(ApiContext& context, const Caller& caller, const std::string& rawId) {
  auto otherId = otherAccountId(caller, rawId, "conversation-unavailable");
  if (!otherId) return errorResponse(otherId.error());
  auto other = reachablePerson(context, caller, *otherId);
  if (!other) return errorResponse(other.error());
  const std::string& viewer = caller.account.id;
  auto c = context.conversations.between(viewer, *otherId, context.clock.nowMs());
  if (!c || !c->listedFor(viewer)) return errorResponse(404, "conversation-not-found");
  // Takes the conversation found above, so the lookup and the listed check must come first.
  // Presence is told only when the store succeeded.
  if (auto read = context.conversations.markRead(*c, viewer); !read) return errorResponse(read.error());
  // The person's other windows drop their unread marks too.
  context.presence.conversationsChanged(viewer);
  return jsonResponse(200, Json::object());
}

}  // namespace

// Each handler authenticates the caller and hands over to a function above. The accountId from the
// path is passed on raw; those functions check it with otherAccountId before using it. The context
// is held by reference and must outlive the router.
void addConversationRoutes(Router& router, ApiContext& context) {
  router.add("GET", "/v1/conversations", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    return listConversations(context, *caller);
  });

  router.add("POST", "/v1/conversations/messages", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    return sendMessage(context, *caller, request);
  });

  router.add("POST", "/v1/conversations/{accountId}/answer",
             [&context](const HttpRequest& request, const RouteParams& params) {
               auto caller = authenticateCaller(request, context, Access::ActiveOnly);
               if (!caller) return errorResponse(caller.error());
               return answerRequest(context, *caller, request, params["accountId"]);
             });

  router.add("GET", "/v1/conversations/{accountId}/messages",
             [&context](const HttpRequest& request, const RouteParams& params) {
               auto caller = authenticateCaller(request, context, Access::ActiveOnly);
               if (!caller) return errorResponse(caller.error());
               return history(context, *caller, request, params["accountId"]);
             });

  router.add("POST", "/v1/conversations/{accountId}/read",
             [&context](const HttpRequest& request, const RouteParams& params) {
               auto caller = authenticateCaller(request, context, Access::ActiveOnly);
               if (!caller) return errorResponse(caller.error());
               return markRead(context, *caller, params["accountId"]);
             });

  // Who may send the caller a first message. The answer also carries the fresher account.
  router.add("PUT", "/v1/me/conversation-policy", [&context](const HttpRequest& request, const RouteParams&) {
    // Accounts still in onboarding may set this as well, unlike the other routes here, which need
    // an active account.
    auto caller = authenticateCaller(request, context, Access::OnboardingOrActive);
    if (!caller) return errorResponse(caller.error());
    auto policy = parseConversationPolicy(request.body);
    if (!policy) return errorResponse(policy.error());
    // The answer is built from the account this returns, because the caller's copy was read before
    // the change and still holds the old policy.
    auto account = context.accounts.setConversationPolicy(caller->account.id, *policy, context.clock.nowMs());
    if (!account) return errorResponse(account.error());
    context.presence.accountChanged(account->id);
    return jsonResponse(200, Json{{"policy", account->conversationRequestPolicy}, {"account", accountJson(*account)}});
  });
}

}  // namespace lanternby
