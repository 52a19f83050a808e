/*
 * Turns conversation requests into HTTP calls and their JSON replies into checked records. Public
 * methods build a path and an optional body, then hand both to call(), which sends them and passes
 * the reply to a completion lambda. That lambda forwards a failed result first, then checks the
 * fields it needs, and calls done once with either a value or an error. Several lambdas hold a raw
 * this to reach m_avatarAddress, which is sound only because call() drops replies that arrive
 * after destruction.
 */
#include "conversations_api.h"

#include "interface/core/api/json_fields.h"
#include "interface/core/vocabulary/identity.h"
#include "common/text.h"

namespace lanternby::social {
namespace {

namespace fields = json_fields;

// The detail names the field that broke the rule, while the code is the same for all of them, so
// callers can compare one constant.
Error invalid(std::string detail) { return makeError(kInvalidConversationResponse, std::move(detail)); }

// Only the account id is encoded. The tail is appended as it stands, so it must already be valid
// path text: "a/..?x" with "/read" gives "/v1/conversations/a%2F..%3Fx/read".
std::string conversationPath(const std::string& accountId, std::string_view tail) {
  return "/v1/conversations/" + text::encodeUriComponent(accountId) + std::string(tail);
}

}  // namespace

std::string_view requestAnswerName(RequestAnswer answer) {
  switch (answer) {
    case RequestAnswer::Accept:
      return "accept";
    case RequestAnswer::Ignore:
      return "ignore";
    case RequestAnswer::Block:
      return "block";
  }
  // Reached only by a value outside the three enumerators, such as a cast integer.
  return "ignore";
}

ConversationsApi::ConversationsApi(ApiClient& api, Random& random, AvatarAddress avatarAddress)
    : m_api(&api), m_random(&random), m_avatarAddress(std::move(avatarAddress)) {}

void ConversationsApi::call(std::string path, std::string method, std::optional<Json> body,
                            std::function<void(Result<Json>)> done) {
  RequestOptions options;
  options.method = std::move(method);
  // Without a body the option stays unset, which differs from sending an empty JSON value.
  if (body) options.body = writeJson(*body);
  m_api->request(std::move(path), std::move(options),
                 [alive = m_liveness.token(), done = std::move(done)](Result<Json> answer) {
                   // The token is captured by value, so this check reads nothing from an object
                   // that may be gone. It must come before done, whose lambda may use this.
                   if (alive.isAlive()) done(std::move(answer));
                 });
}

void ConversationsApi::list(Done<ContactList> done) {
  call("/v1/conversations", "GET", std::nullopt, [this, done = std::move(done)](Result<Json> answer) {
    if (!answer) return done(answer.error());
    const Json* contacts = fields::member(*answer, "contacts");
    if (!contacts || !contacts->is_array()) return done(invalid("contacts"));
    ContactList list;
    for (const Json& item : *contacts) {
      auto contact = readContact(item, m_avatarAddress);
      // The first unreadable contact ends the call, and the contacts already read are dropped with
      // the local list.
      if (!contact) return done(contact.error());
      list.contacts.push_back(std::move(*contact));
    }
    auto policy = parseRequestPolicy(fields::text(*answer, "requestPolicy").value_or(""));
    if (!policy) return done(invalid("requestPolicy"));
    list.requestPolicy = *policy;
    done(std::move(list));
  });
}

void ConversationsApi::send(const std::string& accountId, const std::string& text, Done<Contact> done) {
  Json body{{"accountId", accountId}, {"text", text}, {"clientMessageId", randomUuid(*m_random)}};
  call("/v1/conversations/messages", "POST", std::move(body), [this, done = std::move(done)](Result<Json> answer) {
    if (!answer) return done(answer.error());
    const Json* contact = fields::member(*answer, "contact");
    if (!contact) return done(invalid("contact"));
    // The whole Result is passed on, so a contact that fails to read reaches the caller as
    // readContact's own error.
    done(readContact(*contact, m_avatarAddress));
  });
}

void ConversationsApi::answer(const std::string& accountId, RequestAnswer answer, Done<std::optional<Contact>> done) {
  Json body{{"answer", requestAnswerName(answer)}};
  call(conversationPath(accountId, "/answer"), "POST", std::move(body),
       [this, done = std::move(done)](Result<Json> reply) {
         if (!reply) return done(reply.error());
         const Json* contact = fields::member(*reply, "contact");
         // A missing contact and a null one both count as success with nothing inside, whereas
         // send() treats a missing contact as an error.
         if (!contact || contact->is_null()) return done(std::optional<Contact>());
         auto read = readContact(*contact, m_avatarAddress);
         if (!read) return done(read.error());
         done(std::optional<Contact>(std::move(*read)));
       });
}

void ConversationsApi::history(const std::string& accountId, const std::optional<std::string>& beforeMessageId,
                               Done<MessagePage> done) {
  std::string path = conversationPath(accountId, "/messages");
  if (beforeMessageId) path += "?before=" + text::encodeUriComponent(*beforeMessageId);
  call(std::move(path), "GET", std::nullopt, [done = std::move(done)](Result<Json> answer) {
    if (!answer) return done(answer.error());
    const Json* messages = fields::member(*answer, "messages");
    if (!messages) return done(invalid("messages"));
    auto read = readConversationMessages(*messages);
    if (!read) return done(read.error());
    // There is no default here: reading an absent flag as false would tell the caller that no more
    // messages exist.
    auto hasMore = fields::boolean(*answer, "hasMore");
    if (!hasMore) return done(invalid("hasMore"));
    done(MessagePage{std::move(*read), *hasMore});
  });
}

void ConversationsApi::markRead(const std::string& accountId, Done<bool> done) {
  call(conversationPath(accountId, "/read"), "POST", std::nullopt, [done = std::move(done)](Result<Json> answer) {
    if (!answer) return done(answer.error());
    // The reply's content is not looked at; true means only that the request succeeded.
    done(true);
  });
}

void ConversationsApi::setRequestPolicy(RequestPolicy policy, Done<RequestPolicy> done) {
  Json body{{"policy", requestPolicyName(policy)}};
  call("/v1/me/conversation-policy", "PUT", std::move(body), [done = std::move(done)](Result<Json> answer) {
    if (!answer) return done(answer.error());
    auto policy = parseRequestPolicy(fields::text(*answer, "policy").value_or(""));
    if (!policy) return done(invalid("policy"));
    // Hands on the policy the service replied with, not the one that was asked for.
    done(*policy);
  });
}

// Codes are matched exactly. Any other code, such as "request-failed-500", falls through to the
// general sentence, so the user never sees a raw code.
std::string sendRefusalStatus(std::string_view errorCode) {
  if (errorCode == "conversation-not-together") return "You both need to be seated in the same place to begin.";
  if (errorCode == "conversation-request-link") return "A first message cannot contain a link.";
  if (errorCode == "conversation-rate-limited") return "Give the conversation a moment, then try again.";
  if (errorCode == "conversation-request-pending") return "Waiting for them to accept your first message.";
  return "This conversation is not available right now.";
}

}  // namespace lanternby::social
