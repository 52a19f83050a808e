/*
 * Wraps the platform's host bridge for the rest of the interface: commands with JSON arguments and
 * answers, native event subscriptions, local file addresses, the application version and outside
 * links. Commands go through invokeCommand, which turns the bridge's text answers into Json or an
 * error. listenNative talks to the bridge directly, because its subscription has to survive the
 * owner closing it before the host has confirmed it.
 */
#include "host.h"

#include <memory>

#include "common/text.h"

namespace lanternby {

namespace {

// One native event subscription, shared by its registration and the host's confirmation.
struct NativeSubscription {
  HostBridge& bridge;
  std::string event;
  CallbackId callback = 0;
  // Empty until the host confirms the subscription; unlisten needs it and must not be called
  // before.
  std::optional<std::uint64_t> eventId = {};
  // Set when the owner closes or the host's confirmation fails. From then on the handler is not
  // called, and closing does nothing more.
  bool ended = false;

  void unlisten() {
    Json args = {{"event", event}, {"eventId", *eventId}};
    bridge.invoke(host_wire::kUnlistenCommand, writeJson(args), [](Result<std::string>) {});
  }
};

}  // namespace

bool isInHost(Platform& platform) { return platform.host.isInHost(); }

bool hasHostBridge(Platform& platform) { return platform.host.hasBridgeObject(); }

void invokeCommand(Platform& platform, std::string_view command, Json args, std::function<void(Result<Json>)> done) {
  if (!platform.host.isInHost()) {
    // Posted as a task, so done does not run inside this call and the caller can finish its own
    // setup first.
    platform.scheduler.postTask([done = std::move(done)] { done(makeError(kNotInHostError)); });
    return;
  }
  // Null arguments are sent as an empty object, "{}".
  if (args.is_null()) args = Json::object();
  platform.host.invoke(command, writeJson(args), [done = std::move(done)](Result<std::string> answer) {
    if (!answer) return done(answer.error());
    // Tested before parsing, because blank text is not valid JSON and would be reported as an
    // invalid answer.
    if (text::trim(*answer).empty()) return done(Json());  // a command that returns nothing
    std::optional<Json> value = parseJson(*answer);
    if (!value) return done(makeError(kInvalidHostAnswerError));
    done(std::move(*value));
  });
}

Registration listenNative(Platform& platform, std::string_view event, std::function<void()> handler,
                          std::optional<std::string> target, std::function<void(Result<void>)> settled) {
  if (!platform.host.isInHost()) {
    // With nobody to tell about the failure, there is nothing to schedule or to cancel.
    if (!settled) return {};
    // The failure arrives on a later task, unless the owner ends the registration first.
    auto owned = std::make_shared<bool>(true);
    platform.scheduler.postTask([owned, settled = std::move(settled)] {
      if (*owned) settled(makeError(kNotInHostError));
    });
    return Registration([owned] { *owned = false; });
  }
  auto subscription = std::make_shared<NativeSubscription>(NativeSubscription{platform.host, std::string(event)});
  // The bridge's callback holds the subscription weakly, so a registered callback does not keep it
  // alive. The registration and the pending listen request are its owners.
  std::weak_ptr<NativeSubscription> weak = subscription;
  subscription->callback = platform.host.registerCallback([weak, handler = std::move(handler)](std::string_view) {
    auto live = weak.lock();
    if (live && !live->ended) handler();  // native event payloads are not read
  });

  Json args = {
      {"event", subscription->event}, {"target", target ? Json(*target) : Json()}, {"handler", subscription->callback}};
  platform.host.invoke(host_wire::kListenCommand, writeJson(args),
                       [subscription, settled = std::move(settled)](Result<std::string> answer) {
                         std::optional<Json> eventId = answer ? parseJson(*answer) : std::nullopt;
                         // The answer must be a whole number without a sign, such as 7; null, -1
                         // or a quoted "7" counts as an invalid answer.
                         bool valid = eventId && eventId->is_number_unsigned();
                         if (!valid) {
                           subscription->bridge.unregisterCallback(subscription->callback);
                           // An owner who has already closed is not told of the failure.
                           if (!subscription->ended && settled)
                             settled(answer ? makeError(kInvalidHostAnswerError) : answer.error());
                           subscription->ended = true;
                           return;
                         }
                         subscription->eventId = eventId->get<std::uint64_t>();
                         // At closing time the id was still unknown, so the host could not be told
                         // to stop. It is told now, and settled is not called.
                         if (subscription->ended) return subscription->unlisten();  // owner closed meanwhile
                         if (settled) settled({});
                       });

  // Closing silences the handler at once. The host is told to stop only if it has already given an
  // id; otherwise the listen answer above does that when it arrives.
  return Registration([subscription] {
    if (subscription->ended) return;
    subscription->ended = true;
    subscription->bridge.unregisterCallback(subscription->callback);
    if (subscription->eventId) subscription->unlisten();
  });
}

std::string localFileUrl(std::string_view path, std::string_view scheme) {
  return std::string(scheme) + "://" + host_wire::kLocalFileHost + "/" + text::encodeUriComponent(path);
}

std::string localFileHttpUrl(std::string_view path) {
  return std::string(host_wire::kLocalFileHttpOrigin) + "/" + text::encodeUriComponent(path);
}

std::string localMediaFileUrl(Platform& platform, std::string_view path) {
  // The HTTP form is used only inside the host and when the user agent does not name Mac OS X.
  // Everything else, a browser included, gets the form with its own scheme.
  bool macos = platform.page.userAgent().find("Mac OS X") != std::string::npos;
  return isInHost(platform) && !macos ? localFileHttpUrl(path) : localFileUrl(path);
}

// done gets a usable text in every case: an error, an answer that is not a string, or a blank one
// all lead to the fallback version.
void appVersion(Platform& platform, std::function<void(std::string)> done) {
  if (!platform.host.isInHost()) {
    platform.scheduler.postTask([done = std::move(done)] { done(kFallbackAppVersion); });
    return;
  }
  invokeCommand(platform, host_wire::kAppVersionCommand, [done = std::move(done)](Result<Json> answer) {
    if (answer && answer->is_string()) {
      // This is a view into the answer's own string, so it is copied before being handed on.
      std::string_view version = text::trim(answer->get_ref<const std::string&>());
      if (!version.empty()) return done(std::string(version));
    }
    done(kFallbackAppVersion);
  });
}

void openOutsideAddress(Platform& platform, std::string_view url) {
  if (isInHost(platform)) {
    // The outcome is dropped, so a caller does not learn whether the host opened the address.
    invokeCommand(platform, host_wire::kOpenExternalUrlCommand, Json{{"url", std::string(url)}}, [](Result<Json>) {});
  } else {
    platform.page.openInNewTab(url);
  }
}

}  // namespace lanternby
