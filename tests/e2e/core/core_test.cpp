// The client core in a real browser: a test page module that signs in with the browser's own key,
// finishes onboarding with the name it is given, enters a place and (when asked) sits. It writes
// what the core reports onto <html> for tests/e2e/core-presence.test.mjs to read:
//
//   data-core        "running", or "failed: <error>"
//   data-account     the account's status          data-phase  the connectivity phase
//   data-seat        the user's own seat, once the service confirmed it
//   data-occupants   everyone seated as "name@seat", sorted, comma-separated
//   data-connections how many times the presence channel authenticated
//
// Query: ?name=Ada&room=reading-room[&seat=tl3]
#include <emscripten.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "interface/core/api/api_client.h"
#include "interface/core/auth/auth_session_manager.h"
#include "interface/core/presence/presence_client.h"
#include "interface/platform/web/web_platform.h"

namespace lanternby {
namespace {

using presence::ConnectivityStatus;
using presence::Occupant;
using presence::PresenceClient;
using presence::PresenceHandlers;

// The callbacks given to the session, the API client and the presence client capture this, so the
// object has to outlive them.
class CoreTest {
 public:
  explicit CoreTest(Platform& platform) : m_platform(platform) {}

  // Missing query parameters fall back to defaults; an empty m_seat means the page enters the room
  // and stays standing.
  void start() {
    PageLocation location = m_platform.page.location();
    m_name = location.queryParam("name").value_or("Someone");
    m_room = location.queryParam("room").value_or("reading-room");
    m_seat = location.queryParam("seat").value_or("");
    set("data-core", "starting");

    m_auth = AuthSessionManager::create(m_platform, ServiceSettings::fromBuild());
    m_api = std::make_unique<ApiClient>(m_platform, *m_auth);
    m_auth->session(false, [this](Result<AuthSession> session) {
      if (!session) return fail(session.error().code);
      set("data-account", session->account.status);
      // An account that is already active goes straight in. Otherwise the profile request names it
      // first, and enter() waits for that answer.
      if (session->account.isActive()) return enter();
      m_api->profile(Json{{"displayName", m_name}}, [this](Result<Json> answer) {
        if (!answer) return fail(answer.error().code);
        // The answer's own content is not read. The status comes from the session manager again,
        // so the check passes only if the manager itself now holds an active account.
        if (!m_auth->account() || !m_auth->account()->isActive()) return fail("profile-not-active");
        set("data-account", m_auth->account()->status);
        enter();
      });
    });
  }

 private:
  // Handlers are installed before connect() and joinRoom(), so that no early event, above all the
  // first welcome, arrives with nobody to hear it.
  void enter() {
    m_presence = std::make_unique<PresenceClient>(m_platform, *m_auth);
    PresenceHandlers handlers;
    handlers.status = [this](const ConnectivityStatus& status) {
      set("data-phase", std::string(presence::connectivityPhaseName(status.phase)));
    };
    handlers.connection = [this](bool up) {
      // Counts only the upward changes: a first connection writes "1", a drop leaves it there, and
      // a reconnection writes "2".
      if (up) set("data-connections", std::to_string(++m_connections));
    };
    handlers.welcome = [this](const std::vector<Occupant>& occupants, const std::string& you,
                              const std::vector<std::string>&, const presence::Cooldowns&, double) {
      m_you = you;
      // A welcome carries the full list, so the map is emptied first; otherwise people who left
      // while the channel was down would stay in it.
      m_occupants.clear();
      for (const Occupant& occupant : occupants) seat(occupant);
      publish();
      bool seated = m_occupants.count(m_you) != 0;
      // The seat is asked for at most once, and only if the welcome does not already show the user
      // seated. A later welcome after a reconnection therefore never sends a second request.
      if (!seated && !m_seat.empty() && !m_sitSent) {
        m_sitSent = true;
        m_presence->sit(m_seat, Activity{ActivityKind::Read, ActivitySource::Manual, "Dune", "", false});
      }
    };
    handlers.sat = [this](const Occupant& occupant) { seat(occupant), publish(); };
    handlers.updated = [this](const Occupant& occupant) { seat(occupant), publish(); };
    handlers.youSat = [this](const Occupant& occupant) { seat(occupant), publish(); };
    handlers.moved = [this](const std::string& id, const std::string& seatId) {
      // A move for an unknown id is ignored instead of creating an occupant without a name.
      if (auto found = m_occupants.find(id); found != m_occupants.end()) found->second.seatId = seatId;
      publish();
    };
    handlers.left = [this](const std::string& id, const std::optional<std::string>&) {
      m_occupants.erase(id);
      publish();
    };
    handlers.serverError = [this](const presence::incoming::ServerError& error) {
      set("data-server-error", error.reason);
    };
    m_presence->on(std::move(handlers));
    m_presence->connect();
    m_presence->joinRoom(m_room);
    set("data-core", "running");
  }

  void seat(const Occupant& occupant) { m_occupants[occupant.id] = occupant; }

  void publish() {
    std::vector<std::string> entries;
    for (const auto& [id, occupant] : m_occupants) entries.push_back(occupant.name + "@" + occupant.seatId);
    // The map is ordered by id, which the reader cannot predict. Sorting the finished entries
    // gives a stable text such as "Ada@tl3,Bo@tl1".
    std::sort(entries.begin(), entries.end());
    std::string joined;
    for (const std::string& entry : entries) joined += (joined.empty() ? "" : ",") + entry;
    set("data-occupants", joined);
    // m_you stays empty until the first welcome, and a user who is standing has no entry; in both
    // cases data-seat becomes empty.
    auto own = m_occupants.find(m_you);
    set("data-seat", own == m_occupants.end() ? "" : own->second.seatId);
  }

  void set(const char* attribute, const std::string& value) {
    m_platform.dom.setAttribute(m_platform.dom.documentElement(), attribute, value);
  }
  // Overwrites "starting" or "running" in the same attribute, so the latest state is what the page
  // shows.
  void fail(const std::string& error) { set("data-core", "failed: " + error); }

  Platform& m_platform;
  std::string m_name, m_room, m_seat, m_you;
  // Declared before the two clients that are constructed with it, so it is destroyed after them.
  std::unique_ptr<AuthSessionManager> m_auth;
  std::unique_ptr<ApiClient> m_api;
  std::unique_ptr<PresenceClient> m_presence;
  std::map<std::string, Occupant> m_occupants;
  bool m_sitSent = false;
  int m_connections = 0;
};

}  // namespace
}  // namespace lanternby

int main() {
  // Allocated once and never deleted: main returns at once, while the answers keep arriving from
  // the browser's event loop.
  static auto* test = new lanternby::CoreTest(lanternby::webPlatform());
  test->start();
  return 0;
}
