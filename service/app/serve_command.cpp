/*
 * Turns the command line into ServeOptions, then runs the service on them until a signal stops it.
 * Start-up claims the data directory, opens the database and builds the stores on it, then starts
 * the presence hub on its own event loop; one server carries both the public listener and a
 * loopback admin listener. What the last process left behind, seats and room removals, goes into
 * the presence runtime before the server runs. Stopping hands clients off, closes sockets, saves
 * the seats and only then stops the hub. The objects refer to each other, so their order of
 * declaration is also their order of lifetime.
 */
#include "service/app/serve_command.h"

#include "service/api/cors.h"
#include "service/api/presence_events.h"
#include "service/api/release_files.h"
#include "service/api/routes.h"
#include "service/api/static_files.h"
#include "service/api/video_bridge.h"
#include "service/app/account_directory.h"
#include "service/app/admin_api.h"
#include "service/app/held_seats_file.h"
#include "service/app/presence_runtime.h"
#include "service/app/request_dispatcher.h"
#include "service/base/random.h"
#include "service/identity/auth_service.h"
#include "service/identity/moderation_challenges.h"
#include "service/net/server.h"
#include "service/storage/account_store.h"
#include "service/storage/avatar_store.h"
#include "service/storage/block_store.h"
#include "service/storage/conversation_store.h"
#include "service/storage/database.h"
#include "service/storage/mute_store.h"
#include "service/storage/profile_store.h"
#include "service/storage/report_store.h"
#include "service/storage/moderation_store.h"
#include "service/storage/product_event_store.h"
#include "service/storage/room_message_store.h"
#include "service/storage/room_message_writer.h"
#include "service/storage/settings_store.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lanternby {

namespace {

using namespace std::chrono_literals;

// Shutdown: clients are told to reconnect after this long (a restart is usually quicker).
constexpr std::int64_t kShutdownHandOffMs = 1000;
// Time for the hand-off to be written before the sockets are closed, and how long they may take
// to close: what is left of the 1.5 s a stop may take goes to saving the held seats.
constexpr auto kHandOffFlush = 250ms;
// Counted from the signal, not from the closing: after the 250 ms flush the sockets have up to 950
// ms to close, which leaves about 300 ms of the 1.5 s.
constexpr auto kShutdownLimit = 1200ms;

// Held seats are saved this often while they change, so a crash loses at most this much of who
// sat where. The file is tiny (at most one entry per seat) and an idle room writes nothing.
constexpr auto kHeldSeatsSaveInterval = 2s;
// One hour. The error text of --seat-grace-ms spells this number out, so the two change together.
constexpr std::int64_t kLongestSeatGraceMs = 3'600'000;

// One service per data directory: a second one would race the first for the admin endpoint.
class DataDirLock {
 public:
  // The directory must already exist, since O_CREAT makes the file but not its parents. What
  // counts is the flock, not the file: the kernel drops the lock when the process ends, even by
  // SIGKILL, so a leftover service.lock does not block the next start.
  explicit DataDirLock(const std::filesystem::path& dataDir) {
    m_fd = ::open((dataDir / "service.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a second process fail at once instead of waiting for the first to end.
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(m_fd);
      // Back to -1, so that held() answers false and the destructor does not close the descriptor
      // a second time.
      m_fd = -1;
    }
  }
  // Closing the descriptor releases the lock; the file itself stays for the next process to lock.
  ~DataDirLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Moves i onto the value, so the caller's ++i then steps past it. With "serve --threads 4", i goes
// from 1 to 2 here and the loop ends at 3. When the option is the last word, i stays put and the
// caller reports the missing value.
std::optional<std::string> nextValue(int argc, char** argv, int& i) {
  if (i + 1 >= argc) return std::nullopt;
  return std::string(argv[++i]);
}

// Both fields get the same number: 30 becomes {30, 30}. --conversation-limit builds its own pair
// because its second field is capped.
RateLimit perMinute(long long count) { return RateLimit{static_cast<double>(count), static_cast<double>(count)}; }

const char* signalName(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "signal"; }

void fail(const std::string& message) { std::fprintf(stderr, "lanternby-service: %s\n", message.c_str()); }

}  // namespace

// Stops at the first bad option. A repeated option overwrites its earlier value, except
// --allow-origin, which adds to a list.
ApiResult<ServeOptions> parseServeOptions(int argc, char** argv) {
  ServeOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    // Captures i by reference, so each call consumes a word: call it once per option.
    auto value = [&]() { return nextValue(argc, argv, i); };
    auto bad = [&](std::string_view why) { return apiError(std::string(flag) + ": " + std::string(why), 2); };
    if (flag == "--listen") {
      auto text = value();
      // A missing value and a malformed one both end up as nullopt, so one message covers both.
      auto address = text ? parseListenAddress(*text) : std::nullopt;
      if (!address) return bad("expected HOST:PORT");
      options.listen = *address;
    } else if (flag == "--data") {
      auto text = value();
      if (!text) return bad("expected a directory");
      options.dataDir = *text;
    } else if (flag == "--web") {
      auto text = value();
      if (!text) return bad("expected a directory");
      options.webDir = *text;
    } else if (flag == "--releases") {
      auto text = value();
      // With an error_code, is_directory answers false for an unreadable path instead of throwing.
      std::error_code error;
      if (!text || !std::filesystem::is_directory(*text, error)) return bad("expected an existing directory");
      options.releasesDir = *text;
    } else if (flag == "--assets") {
      auto text = value();
      if (!text) return bad("expected a directory");
      options.assetsDir = *text;
    } else if (flag == "--allow-origin") {
      auto text = value();
      // A comma means several origins were put in one value; they are given by repeating the
      // option.
      if (!text || text->empty() || text->find(',') != std::string::npos)
        return bad("expected one origin, e.g. lanternby://app");
      options.allowedOrigins.push_back(*text);
    } else if (flag == "--threads") {
      auto text = value();
      auto count = text ? parseInteger(*text) : std::nullopt;
      // The range is checked on the wide integer, before the cast to int below could cut it.
      if (!count || *count < 1 || *count > 64) return bad("expected 1 to 64");
      options.threads = static_cast<int>(*count);
    } else if (flag == "--challenge-limit" || flag == "--request-limit") {
      auto text = value();
      auto count = text ? parseInteger(*text) : std::nullopt;
      if (!count || *count < 0) return bad("expected a number per minute (0: no limit)");
      (flag == "--challenge-limit" ? options.limits.challengesPerAddress : options.limits.requestsPerAddress) =
          perMinute(*count);
    } else if (flag == "--conversation-limit") {
      // The second field is the count, but at most 5: 30 gives {30, 5}, while 3 gives {3, 3}.
      auto text = value();
      auto count = text ? parseInteger(*text) : std::nullopt;
      if (!count || *count < 0) return bad("expected a number per minute (0: no limit)");
      // Private messages per account; 0 also lifts the separate limit on first messages.
      options.limits.conversationMessagesPerAccount = RateLimit{double(*count), std::min(5.0, double(*count))};
      // The limit on first messages is a field of its own; any count other than 0 leaves it at its
      // default.
      if (*count == 0) options.limits.conversationRequestsPerAccount = RateLimit{0, 0};
    } else if (flag == "--seat-grace-ms") {
      auto text = value();
      auto ms = text ? parseInteger(*text) : std::nullopt;
      if (!ms || *ms < 0 || *ms > kLongestSeatGraceMs) return bad("expected milliseconds, 0 to 3600000");
      options.seatGraceMs = *ms;
    } else if (flag == "--community-url") {
      auto text = value();
      if (!text) return bad("expected an address");
      options.communityUrl = *text;
    } else if (flag == "--video-player-stand-in") {
      options.videoPlayerStandIn = true;
    } else {
      return apiError("unknown option " + std::string(flag), 2);
    }
  }
  // The default applies only to an empty list: a single --allow-origin replaces it, and the
  // desktop origin must then be named as well if it is wanted.
  if (options.allowedOrigins.empty()) options.allowedOrigins.push_back(kDesktopOrigin);
  // Relative to the working directory. If nothing is there, webDir stays unset and the service
  // still starts.
  if (!options.webDir) {
    std::error_code error;
    if (std::filesystem::is_directory("build/web/dist", error)) options.webDir = "build/web/dist";
  }
  return options;
}

int runServe(const ServeOptions& options) {
  // By default, writing to a socket whose peer has gone would end the process; ignored, the write
  // fails with EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);
  if (!initializeCrypto()) {
    fail("libsodium cannot be initialised");
    return 1;
  }
  std::error_code error;
  // The data directory is the owner's alone, whoever created it: it holds personal data and
  // the admin token.
  std::filesystem::create_directories(options.dataDir, error);
  // A successful permissions call clears error, so it must not run after a failed creation.
  // Replace also narrows an existing directory: 0755 becomes 0700.
  if (!error)
    std::filesystem::permissions(options.dataDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
  if (error) {
    fail("cannot make " + options.dataDir.string() + " a private directory: " + error.message());
    return 1;
  }
  // Taken before the database is opened and declared before it, so the lock is released only after
  // the database object is gone.
  DataDirLock lock(options.dataDir);
  if (!lock.held()) {
    fail("another lanternby-service is using " + options.dataDir.string());
    return 1;
  }
  auto database = Database::open(options.dataDir / "lanternby.db");
  if (!database) {
    fail(database.error().code);
    return 1;
  }
  // The first star unwraps the result, the second reaches the Database it holds. `database` stays
  // the owner, and the stores below work on this reference.
  Database& db = **database;
  auto assetsDir = findAssetsDir(options.assetsDir, options.webDir);
  if (!assetsDir) {
    fail("no places.json found: pass --assets DIR (the repository's data/)");
    return 1;
  }

  SystemClock clock;
  AccountStore accounts(db);
  AvatarStore avatars(db);
  BlockStore blocks(db);
  SettingsStore settings(db);
  RoomMessageStore roomMessages(db);
  AuthService auth(accounts, clock);
  RoomMessageWriter roomMessageWriter(roomMessages);
  ProfileStore profiles(db);
  StoreAccountDirectory directory(accounts, blocks, profiles, roomMessageWriter, clock);

  net::EventLoop hubLoop;
  PresenceSetup setup;
  setup.assetsDir = *assetsDir;
  setup.config.minimumClientVersion = settings.get(settings::kMinimumClientVersion).value_or("");
  setup.config.communityUrl = options.communityUrl;
  // Without the option both defaults of the config stand. With it the closing grace can only
  // shrink: given 6000, it keeps a lower default and otherwise becomes 6000.
  if (options.seatGraceMs) {
    setup.config.seatGraceMs = *options.seatGraceMs;
    // A page that said it was closing never waits longer than any other.
    setup.config.closingGraceMs = std::min(setup.config.closingGraceMs, *options.seatGraceMs);
  }
  auto created = createPresenceRuntime(setup, directory, clock, hubLoop);
  if (!created) {
    fail(created.error().code);
    return 1;
  }
  std::unique_ptr<PresenceRuntime> runtime = std::move(*created);
  PresenceEvents& presence = runtime->events();
  // Started only once the runtime exists, so the failure return above has no running loop to stop.
  hubLoop.start();
  // Closed places are kept in the settings and applied again at each start, before a listener
  // exists through which anyone could enter.
  for (const std::string& place : settings.closedPlaces()) presence.setPlaceOpen(place, false);

  RateLimiter requestLimiter(options.limits.requestsPerAddress);
  RateLimiter challengeLimiter(options.limits.challengesPerAddress);
  RateLimiter avatarLimiter(options.limits.avatarUploadsPerAccount);
  ConversationStore conversations(db);
  MuteStore mutes(db);
  ReportStore reports(db);
  RateLimiter reportLimiter(options.limits.reportsPerAccount);
  RateLimiter conversationMessageLimiter(options.limits.conversationMessagesPerAccount);
  RateLimiter conversationRequestLimiter(options.limits.conversationRequestsPerAccount);
  ModerationStore moderation(db);
  ModerationChallenges moderationChallenges;
  ProductEventStore productEvents(db);
  RateLimiter productEventLimiter(options.limits.productEventsPerAccount);
  VideoBridgeSettings videoBridge{options.allowedOrigins, std::nullopt};
  if (options.videoPlayerStandIn) {
    videoBridge.standInClip = *assetsDir / "media" / "reading-room" / "water-loop.mp4";
    // Checked at start, so a wrong assets directory shows here and not when the page first asks
    // for the clip.
    if (!std::filesystem::is_regular_file(*videoBridge.standInClip, error)) {
      fail("--video-player-stand-in: no clip at " + videoBridge.standInClip->string());
      return 1;
    }
  }
  // Designated initialisers must follow the member order of ApiContext: a new entry goes where the
  // struct declares it.
  ApiContext context{.clock = clock,
                     .accounts = accounts,
                     .avatars = avatars,
                     .blocks = blocks,
                     .settings = settings,
                     .auth = auth,
                     .presence = presence,
                     .limits = options.limits,
                     .challengeLimiter = challengeLimiter,
                     .avatarLimiter = avatarLimiter,
                     .conversations = conversations,
                     .conversationMessageLimiter = conversationMessageLimiter,
                     .conversationRequestLimiter = conversationRequestLimiter,
                     .profiles = profiles,
                     .mutes = mutes,
                     .reports = reports,
                     .roomMessages = roomMessages,
                     .roomMessageWriter = roomMessageWriter,
                     .reportLimiter = reportLimiter,
                     .moderation = moderation,
                     .moderationChallenges = moderationChallenges,
                     .productEvents = productEvents,
                     .productEventLimiter = productEventLimiter,
                     .videoBridge = videoBridge};
  Router router;
  addAllRoutes(router, context);
  CorsPolicy cors(options.allowedOrigins);
  StaticFiles files(options.webDir);
  std::optional<ReleaseFiles> releases;
  if (options.releasesDir) releases.emplace(*options.releasesDir);
  // The dispatcher gets a pointer into the optional above, so `releases` must stay filled and in
  // place while the server runs; null means no --releases was given.
  RequestDispatcher dispatcher(context, router, cors, files, requestLimiter, releases ? &*releases : nullptr);

  net::Server server(options.threads, net::fitDescriptorLimit(net::ServerLimits{}));
  auto port = server.listen(options.listen.host, options.listen.port, dispatcher, runtime->transport());
  if (!port) {
    fail(port.error().code);
    hubLoop.stop();
    return 1;
  }
  // New for each process, so a token read from an earlier endpoint file does not match this one.
  std::string adminToken = randomUrlText(32);
  AdminApi admin(adminToken, presence, clock);
  // Port 0 lets the system pick a free port, which is why the address has to be published in a
  // file. Loopback keeps it to this machine, and no presence transport is passed.
  auto adminPort = server.listen("127.0.0.1", 0, admin, nullptr);
  // The port is dereferenced only if listening worked; the message below tells the two failures
  // apart by the same test.
  if (!adminPort ||
      !writeAdminEndpoint(options.dataDir, {"http://127.0.0.1:" + std::to_string(*adminPort), adminToken})) {
    fail(adminPort ? "cannot write " + (options.dataDir / kAdminEndpointFile).string() : adminPort.error().code);
    hubLoop.stop();
    return 1;
  }

  // Seats held by the previous process (stopped, or killed) wait for their owners again. Read
  // before the first connection is accepted, so a returning owner finds the seat.
  HeldSeatsFile heldSeats(options.dataDir);
  // The saved seats must survive this step: SecondCrashTest kills the process right after a
  // restart and expects the following one to seat the owner again.
  if (auto saved = heldSeats.take()) runtime->importSeats(std::move(*saved));
  // So are the room removals of the last minutes: a restart must not lift them.
  std::vector<RoomRemoval> removals;
  // The original time goes along with each removal, so one that is four minutes old is restored as
  // four minutes old, not as new. Reading placeId unchecked relies on the query returning only
  // records that have a place.
  for (const ModerationRecord& record : moderation.roomRemovalsSince(clock.nowMs() - setup.config.roomRemovalMs))
    removals.push_back({record.targetId, *record.placeId, record.atMs});
  runtime->restoreRemovals(std::move(removals));
  server.every(kHeldSeatsSaveInterval, [&] {
    // When the export yields nothing this round is skipped, and the file keeps what was saved
    // before.
    if (auto seats = runtime->exportSeats()) heldSeats.saveIfChanged(*seats);
    directory.flushSeatedDays();
  });

  // Housekeeping: spent challenges, expired tokens, room messages past their retention.
  server.every(60s, [&] {
    auth.purgeExpired();
    (void)roomMessages.purgeOlderThan(clock.nowMs() - RoomMessageStore::kRetentionMs);
  });

  // Set by the stop handler and read after run() returns. The initial 0 would be printed as plain
  // "signal".
  std::atomic<int> stoppedBy{0};
  std::printf("lanternby-service: listening on %s\n", options.listen.url(*port).c_str());
  // Output to a pipe is buffered in blocks, so without the flush a parent process waiting for this
  // line might not see it.
  std::fflush(stdout);

  server.run([&](int signal) {
    stoppedBy = signal;
    // Tell every presence connection to move on, stop taking new ones, give the hand-off a
    // moment to be written, then close what is left and stop.
    runtime->beginStop(kShutdownHandOffMs);
    server.stopAccepting();
    // Closing at once could cut off the hand-off that beginStop has just queued.
    server.after(kHandOffFlush, [&] { server.closeWebSockets(presence::CloseCode::GoingAway); });
    auto deadline = std::chrono::steady_clock::now() + kShutdownLimit;
    // The check reschedules itself, so it lives on the heap and outlasts this handler. It refers
    // to itself weakly, as a strong reference would be a cycle that is never freed, and it copies
    // the deadline, a local of the handler.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&, deadline, weak = std::weak_ptr(poll)] {
      // Checks come at about 300 ms, 350 ms and so on after the signal. The server stops at the
      // first one that finds no open WebSocket, or at the first past 1200 ms even if some remain.
      if (server.openWebSockets() == 0 || std::chrono::steady_clock::now() >= deadline) {
        server.stop();
        return;
      }
      // The scheduled task holds the strong reference that keeps the function alive until its next
      // turn; the last check schedules nothing, and the function is freed.
      if (auto again = weak.lock()) server.after(50ms, [again] { (*again)(); });
    };
    server.after(kHandOffFlush + 50ms, [poll] { (*poll)(); });
  });

  // After the hand-off every seat is waiting for its owner: the next process takes them over.
  if (auto seats = runtime->exportSeats(); !seats || !heldSeats.save(*seats))
    fail("cannot save the held seats in " + (options.dataDir / HeldSeatsFile::kFileName).string());
  // Comes after the final export, which is made while the hub loop still runs.
  hubLoop.stop();
  // Writes what has gathered since the last two-second round, once the hub loop has stopped and
  // while the database is still open.
  directory.flushSeatedDays();
  // The hub holds the last references to the WebSocket sessions: let them go while the
  // server that owns their sockets still exists.
  runtime.reset();
  // Otherwise the file would go on naming a port and token that no longer answer.
  removeAdminEndpoint(options.dataDir);
  std::printf("lanternby-service: stopped (%s)\n", signalName(stoppedBy));
  std::fflush(stdout);
  // A failed save of the seats is reported on stderr but does not change the status: a stop by
  // signal returns 0.
  return 0;
}

}  // namespace lanternby
