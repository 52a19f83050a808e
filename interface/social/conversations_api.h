// ConversationsApi: the service's conversation endpoints, with everything they answer validated
// before anyone sees it. Every answer that breaks a rule fails with
// "invalid-conversation-response"; transport and service failures carry the service's error text.
//
//   ConversationsApi conversations(api, platform.random, [&](auto address) { return auth.avatarAddress(address); });
//   conversations.list([](Result<ContactList> list) { ... });
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversation_records.h"
#include "interface/core/api/api_client.h"
#include "interface/platform/random.h"
#include "interface/platform/registration.h"

namespace lanternby::social {

struct ContactList {
  std::vector<Contact> contacts;  // in the service's order
  RequestPolicy requestPolicy = RequestPolicy::SharingAPlace;
};

struct MessagePage {
  std::vector<ConversationMessage> messages;
  bool hasMore = false;
};

enum class RequestAnswer { Accept, Ignore, Block };
std::string_view requestAnswerName(RequestAnswer answer);

class ConversationsApi {
 public:
  template <class T>
  using Done = std::function<void(Result<T>)>;

  // The client and the random source are borrowed. Completions never run after this is destroyed.
  ConversationsApi(ApiClient& api, Random& random, AvatarAddress avatarAddress);
  virtual ~ConversationsApi() = default;
  ConversationsApi(const ConversationsApi&) = delete;
  ConversationsApi& operator=(const ConversationsApi&) = delete;

  virtual void list(Done<ContactList> done);
  // Every call is a new attempt with a fresh client message id.
  virtual void send(const std::string& accountId, const std::string& text, Done<Contact> done);
  // No contact: the conversation is gone.
  virtual void answer(const std::string& accountId, RequestAnswer answer, Done<std::optional<Contact>> done);
  virtual void history(const std::string& accountId, const std::optional<std::string>& beforeMessageId,
                       Done<MessagePage> done);
  virtual void markRead(const std::string& accountId, Done<bool> done);
  virtual void setRequestPolicy(RequestPolicy policy, Done<RequestPolicy> done);

 protected:
  ConversationsApi() = default;  // for fakes that answer without a service

 private:
  void call(std::string path, std::string method, std::optional<Json> body, std::function<void(Result<Json>)> done);

  ApiClient* m_api = nullptr;
  Random* m_random = nullptr;
  AvatarAddress m_avatarAddress;
  Liveness m_liveness;
};

// The words the user is told when a private message cannot be sent.
std::string sendRefusalStatus(std::string_view errorCode);

}  // namespace lanternby::social
