// The updater's commands: check (an update handle as a host resource), download (progress on the
// page's channel; the bytes as a second resource) and install. The network and the installation run
// on worker threads; resources are made and looked up on the main thread only.
#include "common/host_wire.h"
#include "host_app.h"
#include "progress_channel.h"

namespace lanternby::host {
namespace {

constexpr std::int64_t kDefaultCheckTimeoutMs = 15000;
// An upper bound, not an error: a request for 600000 ms runs with 120000.
constexpr std::int64_t kLongestCheckTimeoutMs = 120000;

// Keeps its own copy of the release, so later commands need only the rid and not the answer the
// page was given.
struct UpdateHandle final : HostResource {
  explicit UpdateHandle(update::Release release) : release(std::move(release)) {}
  update::Release release;
};

// Ties the archive to the handle it came from, so that install can refuse bytes fetched for a
// different release.
struct DownloadedUpdate final : HostResource {
  DownloadedUpdate(std::uint32_t handle, std::string bytes) : handle(handle), bytes(std::move(bytes)) {}
  std::uint32_t handle;  // the handle it was downloaded for
  std::string bytes;
};

// Reads a resource id, giving nothing for a missing, negative, fractional or zero value. The range
// is checked before the cast: 4294967297 would otherwise become 1 and name an unrelated resource.
std::optional<std::uint32_t> ridArgument(const nlohmann::json& args, const char* name) {
  auto found = args.find(name);
  if (found == args.end() || !found->is_number_unsigned()) return std::nullopt;
  auto value = found->get<std::uint64_t>();
  if (value == 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

Error invalid(const std::string& what) { return Error{"invalid arguments: " + what}; }
Error notConfigured() { return Error{"updates are not available in this build"}; }

}  // namespace

void HostApp::registerUpdateCommands() {
  m_router.add(host_wire::kUpdateCheckCommand, [this](const CommandCall& call, CommandRouter::Reply reply) {
    if (!m_config.updater) return reply(notConfigured());
    std::int64_t timeout = kDefaultCheckTimeoutMs;
    // An explicit null counts as not given and keeps the default.
    if (auto given = call.args.find("timeoutMs"); given != call.args.end() && !given->is_null()) {
      if (!given->is_number_unsigned() || given->get<std::uint64_t>() == 0)
        return reply(invalid("timeoutMs must be a positive number of milliseconds"));
      // The comparison is made on the unsigned value, so a number beyond the signed range is cut
      // to the limit before the cast and cannot turn negative.
      timeout = static_cast<std::int64_t>(std::min<std::uint64_t>(given->get<std::uint64_t>(), kLongestCheckTimeoutMs));
    }
    m_tasks.post([this, timeout, reply = std::move(reply)] {
      auto checked = m_config.updater->check(std::chrono::milliseconds(timeout));
      // Back to the main thread, because the handle is added to the resource table below.
      m_shell.postToMainThread([this, checked = std::move(checked), reply = std::move(reply)]() mutable {
        if (!checked.ok()) return reply(Error{checked.error().code});
        // A successful check without a release means there is nothing to offer; the page gets null
        // and no handle is made.
        if (!checked.value()) return reply(JsonValue(nullptr));
        const update::Release& release = *checked.value();
        JsonValue handle = JsonValue::object();
        handle["currentVersion"] = m_config.updater->settings().runningVersion;
        handle["version"] = release.version;
        // An empty date or empty notes reach the page as null, not as an empty string.
        handle["date"] = release.date.empty() ? JsonValue(nullptr) : JsonValue(release.date);
        handle["body"] = release.notes.empty() ? JsonValue(nullptr) : JsonValue(release.notes);
        handle["rawJson"] = JsonValue::parse(release.rawJson, nullptr, false);
        handle["rid"] = m_resources.add(std::make_unique<UpdateHandle>(release));
        // The member order the page reads: rid first.
        JsonValue answer = JsonValue::object();
        for (const char* name : {"rid", "currentVersion", "version", "date", "body", "rawJson"})
          answer[name] = handle[name];
        reply(std::move(answer));
      });
    });
  });

  m_router.add(host_wire::kUpdateDownloadCommand, [this](const CommandCall& call, CommandRouter::Reply reply) {
    if (!m_config.updater) return reply(notConfigured());
    auto rid = ridArgument(call.args, "rid");
    // The cast also fails for a rid that names another kind of resource, such as downloaded bytes,
    // so a wrong kind is answered like an unknown rid.
    auto* handle = rid ? dynamic_cast<UpdateHandle*>(m_resources.find(*rid)) : nullptr;
    if (!handle) return reply(invalid("rid must be an update handle"));
    // The presence test must come first: reading a missing key from a const JSON object is
    // undefined behaviour.
    auto channel = call.args.contains("onEvent")
                       ? ProgressChannel::fromArgument(call.args["onEvent"], call, m_shell, m_windows)
                       : std::nullopt;
    if (!channel) return reply(invalid("onEvent must be a channel"));
    // The worker gets a copy of the release and the number of the handle, not the pointer, since
    // the page may close the handle while the download runs.
    m_tasks.post(
        [this, handleRid = *rid, release = handle->release, channel = *channel, reply = std::move(reply)]() mutable {
          update::FetchProgress progress;
          // The callbacks refer to the channel in this task's own closure, which stays alive until
          // the download has returned.
          progress.started = [&channel](std::optional<std::uint64_t> length) {
            JsonValue data = JsonValue::object();
            // With no announced length the data stays an empty object, so the page can tell an
            // unknown length from zero.
            if (length) data["contentLength"] = *length;
            channel.send(JsonValue{{"event", "Started"}, {"data", std::move(data)}});
          };
          progress.received = [&channel](std::size_t length) {
            channel.send(JsonValue{{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
          };
          auto archive = m_config.updater->download(release, progress);
          // A failed download ends the channel without a Finished event, and the reason travels in
          // the reply.
          if (!archive.ok()) {
            channel.end();
            return reply(Error{archive.error().code});
          }
          channel.send(JsonValue{{"event", "Finished"}});
          channel.end();
          // Shared ownership keeps the posted task copyable without copying the archive, and lets
          // its const closure still move the bytes out.
          auto bytes = std::make_shared<std::string>(std::move(archive).value());
          m_shell.postToMainThread([this, handleRid, bytes, reply = std::move(reply)] {
            // A handle closed meanwhile takes its download with it.
            if (!dynamic_cast<UpdateHandle*>(m_resources.find(handleRid)))
              return reply(Error{"the update handle was closed during the download"});
            // The page receives only the rid of the bytes; the archive itself stays in the host
            // and is named by bytesRid at install.
            reply(JsonValue(m_resources.add(std::make_unique<DownloadedUpdate>(handleRid, std::move(*bytes)))));
          });
        });
  });

  m_router.add(host_wire::kUpdateInstallCommand, [this](const CommandCall& call, CommandRouter::Reply reply) {
    if (!m_config.updater) return reply(notConfigured());
    auto rid = ridArgument(call.args, "rid");
    auto* handle = rid ? dynamic_cast<UpdateHandle*>(m_resources.find(*rid)) : nullptr;
    if (!handle) return reply(invalid("rid must be an update handle"));
    auto bytesRid = ridArgument(call.args, "bytesRid");
    auto* downloaded = bytesRid ? dynamic_cast<DownloadedUpdate*>(m_resources.find(*bytesRid)) : nullptr;
    // Missing bytes and bytes from another handle get the same answer, because neither is a
    // download of this release.
    if (!downloaded || downloaded->handle != *rid) return reply(Error{host_wire::kInstallBeforeDownloadError});
    if (m_installing) return reply(Error{"an update is being installed already"});
    // Set only after every check has passed, so a refused call cannot leave it set. It is also
    // cleared on the main thread.
    m_installing = true;
    // The bytes stay in the table (closed by the page); the worker reads its own copy of the handle's
    // release and a shared view of the bytes, which outlive it.
    auto bytes = std::make_shared<std::string>(downloaded->bytes);
    m_tasks.post([this, release = handle->release, bytes, reply = std::move(reply)] {
      auto installed = m_config.updater->install(release, *bytes);
      m_shell.postToMainThread([this, installed = std::move(installed), reply = std::move(reply)] {
        // Cleared on success and failure alike, and before the reply, so a page that reacts to a
        // failure can try again at once.
        m_installing = false;
        if (!installed.ok()) return reply(Error{installed.error().code});
        reply(JsonValue(nullptr));
      });
    });
  });
}

}  // namespace lanternby::host
