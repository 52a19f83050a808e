/*
 * Carries out checks, downloads, installs and restarts by sending commands to the desktop host and
 * turning its JSON replies into results. A check's reply yields a handle that owns the host's id
 * for the update; a successful download adds a second id for the bytes, and an install needs both.
 * Progress comes separately, through a channel that the handle keeps. Replies that arrive after
 * the object that asked is gone are dropped, so their callbacks never run.
 */
#include "native_updater.h"

#include "interface/core/host/host.h"
#include "interface/core/host/host_channel.h"
#include "interface/core/host/host_resource.h"

namespace lanternby::update {

namespace {

constexpr char kInvalidHandleError[] = "invalid-update-handle";

// Accepts only a non-negative whole number: 7 passes, while -1, 7.5 and "7" give nothing. It reads
// byte counts as well as ids.
std::optional<std::uint64_t> ridOf(const Json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::string textOr(const Json& object, std::string_view key) { return jsonText(object, key).value_or(""); }

class HostUpdateHandle final : public UpdateHandle {
 public:
  HostUpdateHandle(Platform& platform, std::uint64_t rid, Release release)
      : m_platform(platform), m_handle(platform, rid), m_release(std::move(release)) {}

  const Release& release() const override { return m_release; }

  void download(DownloadProgress progress, std::function<void(Result<void>)> done) override {
    // The channel is a member so that it outlives this call; another download replaces it. The
    // callbacks are copied into it, so the caller need not keep them.
    m_channel = std::make_unique<HostChannel>(m_platform.host, [progress](const Json& message) {
      std::string event = textOr(message, "event");
      const Json* data = message.is_object() && message.contains("data") ? &message["data"] : nullptr;
      if (event == "Started") {
        // A missing or unusable length stays empty, which tells the listener that the size is
        // unknown.
        std::optional<std::uint64_t> length;
        if (data && data->is_object() && data->contains("contentLength")) length = ridOf((*data)["contentLength"]);
        if (progress.started) progress.started(length);
      } else if (event == "Progress") {
        // A chunk without a usable size is still reported, as 0 bytes.
        std::uint64_t chunk = 0;
        if (data && data->is_object() && data->contains("chunkLength"))
          chunk = ridOf((*data)["chunkLength"]).value_or(0);
        if (progress.received) progress.received(chunk);
      } else if (event == "Finished") {
        if (progress.finished) progress.finished();
      }
    });
    auto alive = m_liveness.token();
    invokeCommand(m_platform, host_wire::kUpdateDownloadCommand,
                  {{"rid", m_handle.rid()}, {"onEvent", m_channel->argument()}},
                  [this, alive, done = std::move(done)](Result<Json> answer) {
                    // Must come before any use of the members, since the handle may have been
                    // destroyed while the host was working.
                    if (!alive.isAlive()) return;
                    if (!answer) return done(answer.error());
                    auto bytesRid = ridOf(answer.value());
                    if (!bytesRid) return done(Error{kInvalidHandleError});
                    // Stored before done runs, because done may call install at once. A repeated
                    // download drops the earlier bytes here.
                    m_bytes.emplace(m_platform, *bytesRid);
                    done({});
                  });
  }

  void install(std::function<void(Result<void>)> done) override {
    // Answers within the call and sends the host nothing.
    if (!m_bytes) return done(Error{host_wire::kInstallBeforeDownloadError});
    auto alive = m_liveness.token();
    invokeCommand(m_platform, host_wire::kUpdateInstallCommand, {{"rid", m_handle.rid()}, {"bytesRid", m_bytes->rid()}},
                  [alive, done = std::move(done)](Result<Json> answer) {
                    if (!alive.isAlive()) return;
                    if (!answer) return done(answer.error());
                    done({});
                  });
  }

 private:
  Platform& m_platform;
  // Declared first so it closes last: the bytes are released before the handle.
  HostResource m_handle;
  Release m_release;
  // Empty until a download succeeds, and so the test for whether install may go ahead.
  std::optional<HostResource> m_bytes;
  std::unique_ptr<HostChannel> m_channel;
  Liveness m_liveness;
};

class HostUpdater final : public NativeUpdater {
 public:
  explicit HostUpdater(Platform& platform) : m_platform(platform) {}

  void check(std::function<void(Result<std::unique_ptr<UpdateHandle>>)> done) override {
    auto alive = m_liveness.token();
    invokeCommand(m_platform, host_wire::kUpdateCheckCommand, {{"timeoutMs", kNativeCheckTimeoutMs}},
                  [this, alive, done = std::move(done)](Result<Json> answer) {
                    if (!alive.isAlive()) return;
                    if (!answer) return done(answer.error());
                    const Json& handle = answer.value();
                    // No newer release is a success with an empty pointer, which callers must tell
                    // apart from an error.
                    if (handle.is_null()) return done(std::unique_ptr<UpdateHandle>());
                    auto rid = handle.is_object() && handle.contains("rid") ? ridOf(handle["rid"]) : std::nullopt;
                    if (!rid) return done(Error{kInvalidHandleError});
                    Release release{textOr(handle, "currentVersion"), textOr(handle, "version"),
                                    textOr(handle, "date"), textOr(handle, "body")};
                    // The handle is built before its version is checked, so that refusing it also
                    // closes the host's id.
                    auto opened = std::make_unique<HostUpdateHandle>(m_platform, *rid, std::move(release));
                    if (opened->release().version.empty()) return done(Error{kInvalidHandleError});
                    done(std::unique_ptr<UpdateHandle>(std::move(opened)));
                  });
  }

  // Only failure is reported; a success runs no callback.
  void relaunch(std::function<void(Error)> failed) override {
    auto alive = m_liveness.token();
    invokeCommand(m_platform, host_wire::kRestartAppCommand, [alive, failed = std::move(failed)](Result<Json> answer) {
      if (alive.isAlive() && !answer && failed) failed(answer.error());
    });
  }

 private:
  Platform& m_platform;
  Liveness m_liveness;
};

}  // namespace

std::unique_ptr<NativeUpdater> hostUpdater(Platform& platform) { return std::make_unique<HostUpdater>(platform); }

}  // namespace lanternby::update
