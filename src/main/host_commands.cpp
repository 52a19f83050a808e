// The commands the pages call, besides authentication's own logic: native events, the application's
// version, the opener, resource paths, restart, host resources and window dragging.
#include "common/host_wire.h"
#include "app_identity.h"
#include "command_permissions.h"
#include "host_app.h"
#include "url_path.h"

namespace lanternby::host {
namespace {

// A missing name and a value of another type both give nullopt, so callers need one check; an
// empty string still counts as text. contains must come first, because operator[] on a const
// object may not be used with an absent key.
std::optional<std::string> textArgument(const nlohmann::json& args, const char* name) {
  if (!args.contains(name) || !args[name].is_string()) return std::nullopt;
  return args[name].get<std::string>();
}

std::optional<std::int64_t> integerArgument(const nlohmann::json& args, const char* name) {
  if (!args.contains(name)) return std::nullopt;
  const auto& value = args[name];
  // The unsigned case comes first because is_number_integer is true for unsigned numbers too.
  // Without the limit, 9223372036854775808 would turn into a negative number; here it gives
  // nullopt. A fraction such as 3.0 is refused as well.
  if (value.is_number_unsigned()) {
    auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

Error invalid(const std::string& what) { return Error{"invalid arguments: " + what}; }

bool isResourceDirectory(const nlohmann::json& directory) {
  // The resource directory, by name or by the number the platform's path module gives it.
  if (directory.is_string()) {
    auto name = directory.get<std::string>();
    return name == "resource" || name == "Resource" || name == "$RESOURCE";
  }
  // The number 11 matches only as a JSON integer; 11.0 and the text "11" do not.
  return directory.is_number_integer() && directory.get<std::int64_t>() == 11;
}

}  // namespace

// Handlers added with addSync return their outcome, while those added with add receive a Reply to
// call themselves. Most capture this, so the HostApp must stay at its address for as long as the
// router can call them.
void HostApp::registerCommands() {
  // --- native events ---
  m_router.addSync(host_wire::kListenCommand, [this](const CommandCall& call) -> CommandOutcome {
    auto event = textArgument(call.args, "event");
    if (!event || !isValidEventName(*event)) return invalid("event must be a valid event name");
    std::optional<std::string> target;
    // An absent target and a null one both leave the optional empty, but a target of the wrong
    // type is refused rather than taken as no target.
    if (call.args.contains("target") && !call.args["target"].is_null()) {
      target = textArgument(call.args, "target");
      if (!target) return invalid("target must be null or a window label");
    }
    auto handler = integerArgument(call.args, "handler");
    if (!handler) return invalid("handler must be a callback id");
    // The label comes from the calling window and not from the arguments, so a page cannot
    // register a listener under another window's label.
    return JsonValue(m_events.listen(call.window.label(), *event, target, *handler));
  });

  m_router.addSync(host_wire::kUnlistenCommand, [this](const CommandCall& call) -> CommandOutcome {
    auto event = textArgument(call.args, "event");
    auto eventId = integerArgument(call.args, "eventId");
    // The sign is checked before the cast below, which would turn -1 into 18446744073709551615.
    if (!event || !eventId || *eventId < 0) return invalid("event and eventId are required");
    m_events.unlisten(call.window.label(), *event, static_cast<std::uint64_t>(*eventId));
    return JsonValue(nullptr);
  });

  // A page sends an event to every window, or to the window of one label.
  m_router.addSync("event_emit", [this](const CommandCall& call) -> CommandOutcome {
    auto event = textArgument(call.args, "event");
    if (!event || !isValidEventName(*event)) return invalid("event must be a valid event name");
    // The payload changes JSON type by way of its text. The replace handler keeps dump from
    // throwing on invalid UTF-8, and an absent payload is sent as null.
    JsonValue payload =
        call.args.contains("payload")
            ? JsonValue::parse(call.args["payload"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                               nullptr, false)
            : JsonValue(nullptr);
    if (call.args.contains("target") && !call.args["target"].is_null()) {
      auto target = textArgument(call.args, "target");
      if (!target) return invalid("target must be null or a window label");
      deliver(m_events.deliveriesTo(*target, *event), *event, payload);
    } else {
      deliver(m_events.deliveriesToAll(*event), *event, payload);
    }
    return JsonValue(nullptr);
  });

  // --- application, opener, paths, process, resources, window ---
  m_router.addSync(host_wire::kAppVersionCommand,
                   [](const CommandCall&) -> CommandOutcome { return JsonValue(kVersion); });

  m_router.addSync(host_wire::kOpenExternalUrlCommand, [this](const CommandCall& call) -> CommandOutcome {
    auto url = textArgument(call.args, "url");
    if (!url) return invalid("url must be a text");
    // A null "with" counts as absent; any other value is refused, even an empty string.
    if (call.args.contains("with") && !call.args["with"].is_null())
      return Error{"opening with another application is not allowed"};
    // This check has to stay ahead of the shell call, since nothing after it in this handler looks
    // at the address again.
    if (!isExternalUrlAllowed(*url)) return Error{"url not allowed: only https:// addresses may be opened"};
    if (auto opened = m_shell.openExternalUrl(*url); !opened.ok())
      return Error{"failed to open url: " + opened.error().code};
    return JsonValue(nullptr);
  });

  m_router.addSync(host_wire::kResolveResourcePathCommand, [this](const CommandCall& call) -> CommandOutcome {
    if (!call.args.contains("directory") || !isResourceDirectory(call.args["directory"]))
      return invalid("directory must be the resource directory");
    auto path = textArgument(call.args, "path");
    if (!path) return invalid("path must be a text");
    auto relative = safeRelativePath(*path);
    // The leading slash is tested on the text as sent, so "/icons/a.png" is refused whatever
    // safeRelativePath makes of it.
    if (!relative || path->starts_with("/")) return Error{"path must stay inside the resource directory"};
    return JsonValue((m_config.resourceDirectory / *relative).string());
  });

  m_router.add(host_wire::kRestartAppCommand, [this](const CommandCall&, CommandRouter::Reply reply) {
    // The answer goes out before the exit is requested. With addSync the outcome would be handed
    // over only after the handler returned, and so after requestExit.
    reply(JsonValue(nullptr));
    requestExit(kRestartExitCode);
  });

  m_router.addSync(host_wire::kCloseResourceCommand, [this](const CommandCall& call) -> CommandOutcome {
    auto rid = integerArgument(call.args, "rid");
    // The range is checked before narrowing to 32 bits: 4294967296 would otherwise become 0 and
    // close a different resource.
    if (!rid || *rid < 0 || *rid > UINT32_MAX) return invalid("rid must be a resource number");
    if (!m_resources.close(static_cast<std::uint32_t>(*rid)))
      return Error{"resource not found: " + std::to_string(*rid)};
    return JsonValue(nullptr);
  });

  m_router.addSync(host_wire::kStartWindowDragCommand, [](const CommandCall& call) -> CommandOutcome {
    // Only the calling window can be dragged, as the command reads no label from its arguments.
    if (!call.window.startDragging()) return Error{"the window cannot be dragged now"};
    return JsonValue(nullptr);
  });

  registerUpdateCommands();

  // --- authentication ---
  m_router.add("auth_session", [this](const CommandCall& call, CommandRouter::Reply reply) {
    // The reply is moved into m_auth, which then has the duty of answering; this handler must not
    // use it afterwards.
    m_auth.session(call.args, std::move(reply));
  });
  m_router.add("auth_forget_session",
               [this](const CommandCall&, CommandRouter::Reply reply) { m_auth.forgetSession(std::move(reply)); });
  m_router.addSync("auth_sign_moderation_challenge", [this](const CommandCall& call) -> CommandOutcome {
    return m_auth.signModerationChallenge(call.args);
  });
}

}  // namespace lanternby::host
