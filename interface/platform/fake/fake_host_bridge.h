// FakeHostBridge: the desktop host as a script. Outside the host (the default) it behaves like a
// browser: no flag, no bridge object, and every command fails with kNoBridgeError.
//
//   FakeHostBridge host(loop);
//   host.setInHost(true);
//   host.answer("auth_session", R"({"token":"t"})");
//   host.answer("auth_forget_session", makeError("keychain is locked"));
//   host.emit("quor-quit");                 // delivers to every matching event_listen subscription
//
// A command is answered by, in this order: its handler (when it answers), its next one-off
// answer, its standing answer, the built-in answers for event_listen / event_unlisten (which keep
// the subscriptions emit() delivers to); otherwise it stays pending until resolve() or reject().
// Scripted answers arrive as a task on the loop, as the host's reply would.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interface/platform/host_bridge.h"
#include "interface/platform/scheduler.h"

namespace lanternby {

inline constexpr char kNoBridgeError[] = "host-bridge-unavailable";

class FakeHostBridge final : public HostBridge {
 public:
  using InvocationId = std::uint32_t;
  using Handler = std::function<std::optional<Result<std::string>>(std::string_view argsJson)>;
  struct Invocation {
    InvocationId id;
    std::string command;
    std::string argsJson;
  };
  struct Subscription {
    std::uint32_t eventId;
    std::string event;
    std::optional<std::string> target;
    CallbackId handler;
  };

  explicit FakeHostBridge(Scheduler& scheduler) : m_scheduler(scheduler) {}
  ~FakeHostBridge() override;

  bool isInHost() override { return m_inHost; }
  bool hasBridgeObject() override { return m_hasBridge; }
  void invoke(std::string_view command, std::string argsJson, std::function<void(Result<std::string>)> done) override;
  CallbackId registerCallback(std::function<void(std::string_view payloadJson)> handler) override;
  void unregisterCallback(CallbackId id) override;
  std::string settingsJson() override { return m_hasBridge ? m_settings : "{}"; }

  // --- test controls ---
  void setInHost(bool inHost) { m_inHost = m_hasBridge = inHost; }
  void setHasBridgeObject(bool has) { m_hasBridge = has; }                  // a flag without a bridge, or the reverse
  void setSettingsJson(std::string json) { m_settings = std::move(json); }  // what the bridge's settings hold
  void answer(std::string command, Result<std::string> answer);
  void answerOnce(std::string command, Result<std::string> answer);
  void setHandler(std::string command, Handler handler);

  const std::vector<Invocation>& invocations() const { return m_invocations; }
  std::vector<Invocation> invocationsOf(std::string_view command) const;
  std::vector<InvocationId> pending() const;
  bool resolve(InvocationId id, std::string json);
  bool reject(InvocationId id, std::string error);

  // Calls a registered callback as the host's _callback would; false when none is registered.
  bool fire(CallbackId id, std::string_view payloadJson);
  bool hasCallback(CallbackId id) const { return m_callbacks.count(id) != 0; }
  std::size_t callbackCount() const { return m_callbacks.size(); }

  // Emits a native event: every subscription for the event whose target is null or equals
  // toLabel (every subscription when toLabel is null) gets {"event","id","payload"}.
  // Returns how many handlers ran.
  int emit(std::string_view event, std::string_view payloadJson = "null", std::optional<std::string> toLabel = {});
  const std::vector<Subscription>& subscriptions() const { return m_subscriptions; }

 private:
  struct Pending {
    std::function<void(Result<std::string>)> done;
    TimerId delivery = 0;
  };
  std::optional<Result<std::string>> scripted(const Invocation& invocation);
  std::optional<Result<std::string>> builtIn(const Invocation& invocation);

  Scheduler& m_scheduler;
  bool m_inHost = false;
  bool m_hasBridge = false;
  std::string m_settings = "{}";
  std::map<std::string, Handler, std::less<>> m_handlers;
  std::map<std::string, std::deque<Result<std::string>>, std::less<>> m_once;
  std::map<std::string, Result<std::string>, std::less<>> m_standing;
  std::vector<Invocation> m_invocations;
  std::map<InvocationId, Pending> m_pending;
  std::map<CallbackId, std::shared_ptr<std::function<void(std::string_view)>>> m_callbacks;
  std::vector<Subscription> m_subscriptions;
  InvocationId m_nextInvocation = 1;
  CallbackId m_nextCallback = 1;
  std::uint32_t m_nextEventId = 1;
};

}  // namespace lanternby
