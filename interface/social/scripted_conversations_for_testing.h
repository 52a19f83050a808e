// A ConversationsApi whose answers the test gives: every call is recorded and waits until the
// test answers it, so the order of completions (and a stand-up in between) is the test's.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "conversations_api.h"

namespace lanternby::social::testing {

// Each method records its call in one shared list and parks its callback in a queue for its own
// kind. Calls of different kinds can therefore be answered in any order, while those of one kind
// are answered oldest first. Nothing completes until an answer method runs the callback, on the
// caller's stack.
class ScriptedConversations final : public ConversationsApi {
 public:
  struct Call {
    std::string operation;  // "list", "send", "answer", "history", "read", "policy"
    std::string accountId;
    std::string text;  // the message, the answer or the cursor
  };

  void list(Done<ContactList> done) override { push({"list", "", ""}, m_lists, std::move(done)); }
  void send(const std::string& id, const std::string& text, Done<Contact> done) override {
    push({"send", id, text}, m_sends, std::move(done));
  }
  // The answer is stored by its name in the text field, so a test can compare it as a string.
  void answer(const std::string& id, RequestAnswer answer, Done<std::optional<Contact>> done) override {
    push({"answer", id, std::string(requestAnswerName(answer))}, m_answers, std::move(done));
  }
  void history(const std::string& id, const std::optional<std::string>& before, Done<MessagePage> done) override {
    // A missing cursor and an empty one both show as "" in the record.
    push({"history", id, before.value_or("")}, m_histories, std::move(done));
  }
  void markRead(const std::string& id, Done<bool> done) override { push({"read", id, ""}, m_reads, std::move(done)); }
  void setRequestPolicy(RequestPolicy policy, Done<RequestPolicy> done) override {
    push({"policy", "", std::string(requestPolicyName(policy))}, m_policies, std::move(done));
  }

  const std::vector<Call>& calls() const { return m_calls; }
  // Counts every call ever made, answered or not; waiting() counts just the open ones.
  std::size_t count(std::string_view operation) const {
    std::size_t n = 0;
    for (const Call& call : m_calls) n += call.operation == operation;
    return n;
  }

  // Answer the oldest waiting call of that kind.
  void answerList(Result<ContactList> answer) { pop(m_lists)(std::move(answer)); }
  // The callback has left the queue before it runs, so it may start another send, which then waits
  // for its own answer.
  void answerSend(Result<Contact> answer) { pop(m_sends)(std::move(answer)); }
  void answerAnswer(Result<std::optional<Contact>> answer) { pop(m_answers)(std::move(answer)); }
  void answerHistory(Result<MessagePage> answer) { pop(m_histories)(std::move(answer)); }
  void answerRead(Result<bool> answer) { pop(m_reads)(std::move(answer)); }
  std::size_t waiting(std::string_view operation) const {
    if (operation == "list") return m_lists.size();
    if (operation == "send") return m_sends.size();
    if (operation == "answer") return m_answers.size();
    if (operation == "history") return m_histories.size();
    if (operation == "read") return m_reads.size();
    // "policy" ends up here, as does any name not matched above.
    return m_policies.size();
  }

 private:
  template <class T>
  void push(Call call, std::deque<Done<T>>& queue, Done<T> done) {
    // The call is recorded before the callback is queued, and answering never removes the record.
    m_calls.push_back(std::move(call));
    queue.push_back(std::move(done));
  }
  // A call of this kind must be waiting, since front() on an empty deque is undefined; check
  // waiting() first when unsure.
  template <class T>
  Done<T> pop(std::deque<Done<T>>& queue) {
    // Moved out before pop_front(), which destroys the slot it lived in.
    Done<T> done = std::move(queue.front());
    queue.pop_front();
    return done;
  }

  std::vector<Call> m_calls;
  std::deque<Done<ContactList>> m_lists;
  std::deque<Done<Contact>> m_sends;
  std::deque<Done<std::optional<Contact>>> m_answers;
  std::deque<Done<MessagePage>> m_histories;
  std::deque<Done<bool>> m_reads;
  std::deque<Done<RequestPolicy>> m_policies;
};

}  // namespace lanternby::social::testing
