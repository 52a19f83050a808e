/*
 * Puts the presence hub behind one event loop: calls from outside become tasks on that loop, and
 * the hub, the sink map and the flush flag are used there without a lock. Calls that return
 * nothing are posted and the caller goes on at once. Calls that need a value go through answer(),
 * which waits for a limited time and then gives a fallback. A connection is opened, receives and
 * is closed by tasks posted in that order, and its sink is held from the first to the last.
 * createPresenceRuntime() loads the places first and builds nothing if that fails.
 */
#include "service/app/presence_runtime.h"

#include "service/presence/catalogue.h"

#include <chrono>
#include <future>
#include <unordered_map>

namespace lanternby {

namespace {

using namespace std::chrono_literals;

// Calls that answer wait this long for the hub; it only waits when the loop has stopped.
constexpr auto kAnswerTimeout = 2s;
constexpr auto kTickPeriod = 250ms;

class HubRuntime final : public PresenceRuntime, public PresenceEvents, public net::PresenceTransport {
 public:
  HubRuntime(presence::Catalogue catalogue, presence::AccountDirectory& directory, const Clock& clock,
             presence::HubConfig config, net::EventLoop& loop)
      : m_catalogue(std::move(catalogue)), m_hub(m_catalogue, directory, clock, std::move(config)), m_loop(loop) {
    // The timer and the posted tasks capture `this`, so the runtime has to outlive any run of the
    // loop that can still execute them.
    m_loop.every(kTickPeriod, [this] { m_hub.tick(); });
  }

  PresenceEvents& events() override { return *this; }
  net::PresenceTransport* transport() override { return this; }

  std::optional<std::string> exportSeats() override {
    return answer<std::optional<std::string>>(std::nullopt, [this] { return std::optional(m_hub.exportSeats()); });
  }

  void restoreRemovals(std::vector<RoomRemoval> removals) override {
    (void)answer<bool>(false, [this, removals = std::move(removals)] {
      // The end is counted from the removal itself, not from the restore, so time spent stopped
      // counts too. With a removal time of 600,000 ms, a removal at 1,000,000 ends at 1,600,000
      // whenever this runs.
      for (const RoomRemoval& removal : removals)
        m_hub.restoreRemoval(removal.accountId, removal.placeId, removal.atMs + m_hub.roomRemovalMs());
      return true;
    });
  }

  void beginStop(std::int64_t retryAfterMs) override {
    m_loop.post([this, retryAfterMs] { m_hub.beginStop(retryAfterMs); });
  }

  std::size_t importSeats(std::string text) override {
    return answer<std::size_t>(0, [this, text = std::move(text)] { return m_hub.importSeats(text); });
  }

  // --- the transport: in order per connection, onto the hub's loop ---
  void opened(presence::ConnectionId id, std::shared_ptr<presence::ConnectionSink> sink) override {
    m_loop.post([this, id, sink = std::move(sink)]() mutable {
      // The reference is taken before the move, which leaves `sink` null; the object itself stays
      // where it is. The map owns the sink before the hub is told of it.
      presence::ConnectionSink& borrowed = *sink;
      m_sinks.emplace(id, std::move(sink));
      m_hub.connected(id, borrowed);
    });
  }

  void received(presence::ConnectionId id, std::string text) override {
    m_loop.post([this, id, text = std::move(text)] { m_hub.received(id, text); });
  }

  void closed(presence::ConnectionId id) override {
    m_loop.post([this, id] {
      m_hub.disconnected(id);
      m_sinks.erase(id);  // the hub no longer calls it: the session may go
      // Behind every departure queued by now: a crowd leaving gets one doorway, not one each.
      if (m_flushQueued) return;
      // If three closings are queued, the first posts the flush behind the other two, which see
      // the flag and return. One flush then serves the three departures.
      m_flushQueued = true;
      m_loop.post([this] {
        m_flushQueued = false;
        m_hub.flushDeferred();
      });
    });
  }

  // --- outside events ---
  presence::DepartureResult departing(std::string accountId, std::string body) override {
    // UnknownConnection can also mean that the loop did not answer in time, not just that the hub
    // knew no such connection.
    return answer<presence::DepartureResult>(
        presence::DepartureResult::UnknownConnection,
        [this, accountId = std::move(accountId), body = std::move(body)] { return m_hub.departing(accountId, body); });
  }

  void accountChanged(std::string id) override {
    m_loop.post([this, id = std::move(id)] { m_hub.accountChanged(id); });
  }

  void blocksChanged(std::string a, std::string b) override {
    m_loop.post([this, a = std::move(a), b = std::move(b)] { m_hub.blocksChanged(a, b); });
  }

  void accountBanned(std::string id) override {
    m_loop.post([this, id = std::move(id)] { m_hub.accountBanned(id); });
  }

  void accountDeleted(std::string id) override {
    m_loop.post([this, id = std::move(id)] { m_hub.accountDeleted(id); });
  }

  void sessionsRevoked(std::string id) override {
    m_loop.post([this, id = std::move(id)] { m_hub.sessionsRevoked(id); });
  }

  void handOffAll(std::int64_t retryAfterMs) override {
    m_loop.post([this, retryAfterMs] { m_hub.handOffAll(retryAfterMs); });
  }

  bool setPlaceOpen(std::string placeId, bool open) override {
    return answer<bool>(false,
                        [this, placeId = std::move(placeId), open] { return m_hub.setPlaceOpen(placeId, open); });
  }

  void setMinimumClientVersion(std::string version) override {
    m_loop.post([this, version = std::move(version)]() mutable { m_hub.setMinimumClientVersion(std::move(version)); });
  }

  presence::HubStats stats() override {
    return answer<presence::HubStats>(presence::HubStats{}, [this] { return m_hub.stats(); });
  }

  void conversationsChanged(std::string id) override {
    m_loop.post([this, id = std::move(id)] { m_hub.conversationsChanged(id); });
  }

  void profileReset(std::string id, presence::ProfileReset reset) override {
    m_loop.post([this, id = std::move(id), reset] { m_hub.profileReset(id, reset); });
  }

  std::optional<std::string> removeFromRoom(std::string id, std::string moderatorId) override {
    return answer<std::optional<std::string>>(std::nullopt,
                                              [this, id = std::move(id), moderatorId = std::move(moderatorId)] {
                                                return m_hub.removeFromRoom(id, moderatorId);
                                              });
  }

  std::optional<presence::SharedPlace> sharedPlace(std::string a, std::string b) override {
    return answer<std::optional<presence::SharedPlace>>(
        std::nullopt, [this, a = std::move(a), b = std::move(b)] { return m_hub.sharedPlace(a, b); });
  }

 private:
  // Runs fn on the hub's loop and waits for its value (`fallback` if the loop does not answer).
  template <typename T, typename Fn>
  T answer(T fallback, Fn fn) {
    // On the loop's own thread the call is made directly: waiting there would block the very loop
    // that has to run the task.
    if (m_loop.runningInLoop()) return fn();
    // Shared with the task, because a caller that times out leaves while the task is still queued,
    // and the task needs a promise to set when it runs.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    m_loop.post([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
    // Giving up does not cancel the task. A fallback such as false from setPlaceOpen() therefore
    // does not prove that nothing changed: the hub may still do the work later.
    if (future.wait_for(kAnswerTimeout) != std::future_status::ready) return fallback;
    return future.get();
  }

  // Declared before the hub because members are built in this order and the hub's constructor is
  // given the catalogue.
  presence::Catalogue m_catalogue;
  presence::PresenceHub m_hub;
  net::EventLoop& m_loop;
  // Touched only on the loop: keeps each sink alive until the hub has been told it closed.
  std::unordered_map<presence::ConnectionId, std::shared_ptr<presence::ConnectionSink>> m_sinks;
  bool m_flushQueued = false;  // on the loop: a flushDeferred() is posted and has not run yet
};

}  // namespace

ApiResult<std::unique_ptr<PresenceRuntime>> createPresenceRuntime(const PresenceSetup& setup,
                                                                  presence::AccountDirectory& directory,
                                                                  const Clock& clock, net::EventLoop& loop) {
  auto loaded = presence::Catalogue::loadFromDirectory(setup.assetsDir);
  if (!loaded.catalogue)
    return apiError("cannot read the places in " + setup.assetsDir.string() + ": " + loaded.error, 500);
  std::unique_ptr<PresenceRuntime> runtime =
      std::make_unique<HubRuntime>(std::move(*loaded.catalogue), directory, clock, setup.config, loop);
  return runtime;
}

}  // namespace lanternby
