/*
 * Answers host commands from scripted replies and carries emitted events to registered callbacks.
 * invoke() records the command and picks its reply at once, but hands it over from a zero-delay
 * timer, so the caller hears nothing before the loop runs. A command without a reply stays in
 * m_pending until resolve() or reject() ends it. Listen commands fill m_subscriptions, which
 * emit() walks to reach the callbacks through fire().
 */
#include "fake_host_bridge.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/host_wire.h"

namespace lanternby {

// Timers go first because their tasks hold `this`. The maps are then moved into locals, so
// anything the closures' captures do to the bridge while being destroyed meets empty maps. Pending
// commands are dropped without calling done.
FakeHostBridge::~FakeHostBridge() {
  for (auto& [id, entry] : m_pending)
    if (entry.delivery) m_scheduler.clearTimeout(entry.delivery);
  auto pending = std::move(m_pending);
  auto callbacks = std::move(m_callbacks);
  m_pending.clear();
  m_callbacks.clear();
}

void FakeHostBridge::answer(std::string command, Result<std::string> answer) {
  m_standing.insert_or_assign(std::move(command), std::move(answer));
}

void FakeHostBridge::answerOnce(std::string command, Result<std::string> answer) {
  m_once[std::move(command)].push_back(std::move(answer));
}

void FakeHostBridge::setHandler(std::string command, Handler handler) {
  m_handlers.insert_or_assign(std::move(command), std::move(handler));
}

// Runs while invoke() is still on the stack, so one-off answers are used up in call order, not
// delivery order. A handler that returns nullopt falls through to the next source.
std::optional<Result<std::string>> FakeHostBridge::scripted(const Invocation& invocation) {
  if (auto handler = m_handlers.find(invocation.command); handler != m_handlers.end())
    if (auto answer = handler->second(invocation.argsJson)) return answer;
  if (auto once = m_once.find(invocation.command); once != m_once.end() && !once->second.empty()) {
    Result<std::string> answer = std::move(once->second.front());
    once->second.pop_front();
    return answer;
  }
  if (auto standing = m_standing.find(invocation.command); standing != m_standing.end()) return standing->second;
  return builtIn(invocation);
}

std::optional<Result<std::string>> FakeHostBridge::builtIn(const Invocation& invocation) {
  using nlohmann::json;
  if (invocation.command == host_wire::kListenCommand) {
    json args = json::parse(invocation.argsJson, nullptr, false);
    // Parsing without exceptions turns bad text into a discarded value, which is not an object. A
    // missing key reads as null through operator[] and so fails its type test, as does a negative
    // handler.
    if (!args.is_object() || !args["event"].is_string() || !args["handler"].is_number_unsigned())
      return Result<std::string>(makeError("invalid event subscription"));
    Subscription subscription{m_nextEventId++, args["event"].get<std::string>(), std::nullopt,
                              args["handler"].get<CallbackId>()};
    if (args.contains("target") && args["target"].is_string()) subscription.target = args["target"].get<std::string>();
    // Takes effect during invoke(), so an event emitted before the reply is delivered already
    // reaches the handler.
    m_subscriptions.push_back(subscription);
    return Result<std::string>(std::to_string(subscription.eventId));
  }
  if (invocation.command == host_wire::kUnlistenCommand) {
    json args = json::parse(invocation.argsJson, nullptr, false);
    if (!args.is_object() || !args["eventId"].is_number_unsigned())
      return Result<std::string>(makeError("invalid event subscription"));
    auto eventId = args["eventId"].get<std::uint32_t>();
    std::erase_if(m_subscriptions, [eventId](const Subscription& s) { return s.eventId == eventId; });
    return Result<std::string>(std::string("null"));
  }
  return std::nullopt;
}

void FakeHostBridge::invoke(std::string_view command, std::string argsJson,
                            std::function<void(Result<std::string>)> done) {
  InvocationId id = m_nextInvocation++;
  if (!m_hasBridge) {
    // Captures only done, so this task does not depend on the bridge still existing when it runs.
    m_scheduler.postTask([done = std::move(done)] { done(makeError(kNoBridgeError)); });
    return;
  }
  m_invocations.push_back(Invocation{id, std::string(command), std::move(argsJson)});
  auto answer = scripted(m_invocations.back());
  // A delivery of 0 means that no reply is scheduled; pending() lists such entries and resolve()
  // and reject() accept only them.
  m_pending.emplace(id, Pending{std::move(done), 0});
  if (!answer) return;
  m_pending.at(id).delivery = m_scheduler.setTimeout(0, [this, id, answer = std::move(*answer)]() mutable {
    // The entry leaves the map before done runs, so done can invoke further commands and the same
    // id cannot be answered twice.
    auto node = m_pending.extract(id);
    if (node) node.mapped().done(std::move(answer));
  });
}

std::vector<FakeHostBridge::Invocation> FakeHostBridge::invocationsOf(std::string_view command) const {
  std::vector<Invocation> found;
  for (const auto& invocation : m_invocations)
    if (invocation.command == command) found.push_back(invocation);
  return found;
}

std::vector<FakeHostBridge::InvocationId> FakeHostBridge::pending() const {
  std::vector<InvocationId> ids;
  for (const auto& [id, entry] : m_pending)
    if (!entry.delivery) ids.push_back(id);
  return ids;
}

// Calls done before returning, without the loop. An id whose scripted reply is already on its
// timer is refused, as is an unknown or finished one.
bool FakeHostBridge::resolve(InvocationId id, std::string json) {
  auto it = m_pending.find(id);
  if (it == m_pending.end() || it->second.delivery) return false;
  auto node = m_pending.extract(it);
  node.mapped().done(std::move(json));
  return true;
}

bool FakeHostBridge::reject(InvocationId id, std::string error) {
  auto it = m_pending.find(id);
  if (it == m_pending.end() || it->second.delivery) return false;
  auto node = m_pending.extract(it);
  node.mapped().done(makeError(std::move(error)));
  return true;
}

CallbackId FakeHostBridge::registerCallback(std::function<void(std::string_view payloadJson)> handler) {
  if (!m_hasBridge) return 0;
  CallbackId id = m_nextCallback++;
  m_callbacks.emplace(id, std::make_shared<std::function<void(std::string_view)>>(std::move(handler)));
  return id;
}

void FakeHostBridge::unregisterCallback(CallbackId id) {
  auto it = m_callbacks.find(id);
  if (it == m_callbacks.end()) return;
  // The handler is destroyed with the node at the end of the scope, when its map entry is already
  // gone, so a capture's destructor can use the map.
  auto node = m_callbacks.extract(it);
}

bool FakeHostBridge::fire(CallbackId id, std::string_view payloadJson) {
  auto it = m_callbacks.find(id);
  if (it == m_callbacks.end()) return false;
  auto handler = it->second;  // the handler may unregister itself
  (*handler)(payloadJson);
  return true;
}

int FakeHostBridge::emit(std::string_view event, std::string_view payloadJson, std::optional<std::string> toLabel) {
  using nlohmann::json;
  json payload = json::parse(payloadJson, nullptr, false);
  if (payload.is_discarded()) payload = nullptr;
  auto subscriptions = m_subscriptions;  // handlers may subscribe or unsubscribe
  int delivered = 0;
  for (const Subscription& subscription : subscriptions) {
    if (subscription.event != event) continue;
    // The copy may hold subscriptions that an earlier handler in this loop has removed; those are
    // skipped, while ones added meanwhile wait for the next emit.
    bool stillSubscribed = std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
                                       [&](const Subscription& s) { return s.eventId == subscription.eventId; });
    if (!stillSubscribed) continue;
    if (toLabel && subscription.target && *subscription.target != *toLabel) continue;
    json message = {{"event", subscription.event}, {"id", subscription.eventId}, {"payload", payload}};
    // A subscription whose callback was unregistered stays listed but is not counted.
    if (fire(subscription.handler, message.dump())) ++delivered;
  }
  return delivered;
}

}  // namespace lanternby
