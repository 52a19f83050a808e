/*
 * Answers the operator's HTTP requests and maintains the file that tells the admin command where
 * to send them. The constructor registers one handler per route; handle() reaches them only after
 * its origin and token checks. The handlers check the JSON body, then pass the request on to
 * PresenceEvents or the SystemClock, and write nothing to the database themselves. The free
 * functions at the end write, read and remove the file with the address and token.
 */
#include "service/app/admin_api.h"

#include "service/api/presence_events.h"
#include "service/api/responses.h"
#include "service/base/json.h"
#include "service/identity/token.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lanternby {

namespace {

// The number of parts is free: "7" passes as well as "0.1.10", but signs, letters and spaces are
// refused.
bool isVersion(const std::string& text) {
  // Dotted numbers: "0.1.10". Empty means "every version".
  if (text.empty()) return true;
  // True while the current part has at least one digit. A dot needs it and resets it, so ".1" and
  // "1..2" fail at the dot.
  bool digitSeen = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digitSeen = true;
    } else if (c == '.' && digitSeen) {
      digitSeen = false;
    } else {
      return false;
    }
  }
  // A trailing dot leaves the flag false, so "1." is refused here; so is text of more than 40
  // characters.
  return digitSeen && text.size() <= 40;
}

}  // namespace

// The handlers capture this, so the object must stay at the same address for as long as its router
// is used.
AdminApi::AdminApi(std::string token, PresenceEvents& presence, SystemClock& clock)
    : m_token(std::move(token)), m_presence(presence), m_clock(clock) {
  m_router.add("POST", "/admin/accounts/{id}/changed", [this](const HttpRequest& request, const RouteParams& params) {
    auto body = parseJsonObject(request.body);
    // An unreadable body and a missing member both leave this empty. An empty optional equals none
    // of the names below, so both end in the 400.
    auto change = body ? jsonText(*body, "change") : std::nullopt;
    const std::string& id = params["id"];
    if (change == "banned" || change == "suspended")
      m_presence.accountBanned(id);
    else if (change == "deleted")
      m_presence.accountDeleted(id);
    else if (change == "permissions" || change == "lifted" || change == "profile")
      m_presence.accountChanged(id);
    else
      return errorResponse(400, "invalid-change");
    return jsonResponse(200, Json::object());
  });
  m_router.add("POST", "/admin/places/{id}", [this](const HttpRequest& request, const RouteParams& params) {
    auto body = parseJsonObject(request.body);
    auto open = body ? jsonBool(*body, "open") : std::nullopt;
    // This tests whether a value was given, not what it is: {"open": false} passes and closes the
    // place.
    if (!open) return errorResponse(400, "invalid-request");
    if (!m_presence.setPlaceOpen(params["id"], *open)) return errorResponse(404, "unknown-place");
    return jsonResponse(200, Json::object());
  });
  m_router.add("POST", "/admin/minimum-version", [this](const HttpRequest& request, const RouteParams&) {
    auto body = parseJsonObject(request.body);
    auto version = body ? jsonText(*body, "version") : std::nullopt;
    // A missing version is refused, but an empty one passes isVersion() and is handed on, which
    // lifts the requirement.
    if (!version || !isVersion(*version)) return errorResponse(400, "invalid-version");
    m_presence.setMinimumClientVersion(*version);
    return jsonResponse(200, Json::object());
  });
  m_router.add("POST", "/admin/handoff", [this](const HttpRequest& request, const RouteParams&) {
    auto body = parseJsonObject(request.body);
    auto delay = body ? jsonInteger(*body, "retryAfterMs") : std::nullopt;
    // Both ends are allowed: 0 and 60,000 ms pass, 60,001 is refused.
    if (!delay || *delay < 0 || *delay > 60'000) return errorResponse(400, "invalid-request");
    m_presence.handOffAll(*delay);
    return jsonResponse(200, Json::object());
  });
  m_router.add("POST", "/admin/clock", [this](const HttpRequest& request, const RouteParams&) {
    auto body = parseJsonObject(request.body);
    auto offset = body ? jsonInteger(*body, "offsetMs") : std::nullopt;
    // Ten years either way is far beyond any expiry the service knows.
    if (!offset || *offset < -315'576'000'000 || *offset > 315'576'000'000)
      return errorResponse(400, "invalid-request");
    m_clock.setOffsetMs(*offset);
    return jsonResponse(200, Json{{"offsetMs", *offset}});
  });
  m_router.add("GET", "/admin/status", [this](const HttpRequest&, const RouteParams&) {
    auto stats = m_presence.stats();
    return jsonResponse(200, Json{{"connections", stats.connections},
                                  {"authenticated", stats.authenticated},
                                  {"seated", stats.seated},
                                  {"clockOffsetMs", m_clock.offsetMs()}});
  });
}

// The order matters: the token is checked before the route, so a caller without it gets 401 for
// existing and unknown paths alike.
HttpResponse AdminApi::handle(const HttpRequest& request) {
  // Web pages have no business here, whoever serves them.
  if (request.header("origin")) return errorResponse(403, "forbidden");
  auto authorization = request.header("authorization");
  if (!authorization || !secretsEqual(*authorization, "Bearer " + m_token)) return errorResponse(401, "unauthorized");
  auto match = m_router.match(request.method, request.path);
  // A known path with the wrong method gives 405, for example GET on /admin/clock; a path that no
  // route has gives 404.
  if (!match.handler)
    return errorResponse(match.allowedMethods.empty() ? 404 : 405,
                         match.allowedMethods.empty() ? "not-found" : "method-not-allowed");
  return (*match.handler)(request, match.params);
}

// Nothing on this listener speaks WebSocket, so every upgrade is turned down.
std::optional<HttpResponse> AdminApi::refuseUpgrade(const HttpRequest&) { return errorResponse(404, "not-found"); }

// The text goes to a temporary file that is then renamed, so a reader finds the old content or the
// new, not half of it. False means that the endpoint file was not replaced.
bool writeAdminEndpoint(const std::filesystem::path& dataDir, const AdminEndpoint& endpoint) {
  std::filesystem::path file = dataDir / kAdminEndpointFile;
  std::filesystem::path temporary = dataDir / (std::string(kAdminEndpointFile) + ".tmp");
  std::string text = toJsonText(Json{{"url", endpoint.url}, {"token", endpoint.token}}) + "\n";
  // Created readable by the owner only: the token lets anyone on the machine act as operator.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure. The fsync comes before the rename so that the final name
  // does not point to data that has not reached the disk.
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  return ::rename(temporary.c_str(), file.c_str()) == 0;
}

// A missing file, text that is not a JSON object and a missing member all give nullopt; the caller
// cannot tell them apart.
std::optional<AdminEndpoint> readAdminEndpoint(const std::filesystem::path& dataDir) {
  std::ifstream file(dataDir / kAdminEndpointFile);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  auto json = parseJsonObject(text.str());
  if (!json) return std::nullopt;
  auto url = jsonText(*json, "url");
  auto token = jsonText(*json, "token");
  if (!url || !token) return std::nullopt;
  return AdminEndpoint{*url, *token};
}

void removeAdminEndpoint(const std::filesystem::path& dataDir) {
  // With an error code passed in, a failed removal is ignored instead of throwing.
  std::error_code ignored;
  std::filesystem::remove(dataDir / kAdminEndpointFile, ignored);
}

}  // namespace lanternby
