/*
 * Runs one operator command against a data directory; the handlers here return 0 when done, 1 for
 * a failure and 2 for wrong usage. runAdminCommand() reads the options, sends the live-only
 * commands straight to the running service and opens the database for the rest. Commands that
 * change accounts, places or the minimum version check their words, write to the database and then
 * tell the service through callService(); reportStored() turns both halves into one message. With
 * the database written first, a change also holds when no service is running.
 */
#include "service/admin/admin_command.h"

#include "service/admin/report_commands.h"
#include "service/api/account_json.h"
#include "service/api/web_version.h"
#include "service/app/admin_api.h"
#include "service/app/options.h"
#include "common/base64.h"
#include "service/base/clock.h"
#include "service/base/json.h"
#include "service/base/random.h"
#include "service/base/text.h"
#include "service/net/blocking_http_client.h"
#include "service/presence/catalogue.h"
#include "service/storage/account_store.h"
#include "service/storage/database.h"
#include "service/storage/product_event_store.h"
#include "service/storage/settings_store.h"

#include <cstdio>
#include <string>
#include <vector>

namespace lanternby {

namespace {

// Printed to stderr after a usage mistake and to stdout for --help. The command names here are
// matched by hand in runAdminCommand(), so a new command needs an entry in both.
constexpr const char* kUsage =
    R"(usage: lanternby-service admin --data DIR [--assets DIR] [--web DIR] COMMAND

ACCOUNT is an account id or an installation's public key (URL-safe base64, 43 characters).

  show ACCOUNT                          print the account
  grant ACCOUNT ban|moderate            give an owner power
  revoke ACCOUNT ban|moderate           take it back
  suspend ACCOUNT --for 24h|--until ISO-8601 [--reference TEXT]
                                        suspend until a time (the person is removed at once)
  lift ACCOUNT                          end a suspension or ban
  ban ACCOUNT [--reference TEXT]        ban permanently
  close-place PLACE                     close a place (everyone there is stood up)
  reopen-place PLACE                    open it again
  minimum-version VERSION|--clear       refuse presence clients older than VERSION
  handoff [--retry-after-ms N]          ask every presence connection to reconnect (live only)
  web-build show|bump|set ID|clear      the build id served in /web-version.json
  product-events [--for 7d|--since ISO-8601]
                                        how often each usage event happened (all kept, by default)
  clock-offset MS                       shift the running service's clock (live only; a test hook)
  status                                what the running service holds
  reports [--all]                       open reports (all of them with --all), one JSON object a line
  resolve-report REPORT [--note TEXT]   mark a report as dealt with
)";

// What the command line gave. runAdminCommand() makes sure words is not empty, so handlers may
// read words[0], the command, without checking.
struct Context {
  std::filesystem::path dataDir;
  std::optional<std::filesystem::path> assetsDir;
  std::optional<std::filesystem::path> webDir;
  std::vector<std::string> words;
};

int usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "lanternby-service admin: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int failure(const std::string& problem) {
  std::fprintf(stderr, "lanternby-service admin: %s\n", problem.c_str());
  return 1;
}

// What reaching the running service gave.
enum class Live { Applied, NotRunning, Refused };

// detail is filled only for Refused; body holds the service's JSON for Applied and Refused.
struct LiveAnswer {
  Live outcome = Live::NotRunning;
  std::string detail;
  Json body;
};

// Finds the running service through the endpoint kept for the data directory, sends one authorised
// request and sorts the result into the three outcomes. A null body sends none, as the status
// query does.
LiveAnswer callService(const Context& context, const std::string& method, const std::string& path, const Json* body) {
  auto endpoint = readAdminEndpoint(context.dataDir);
  if (!endpoint) return {Live::NotRunning, {}, {}};
  net::ClientRequest request;
  request.method = method;
  request.url = endpoint->url + path;
  request.headers.emplace_back("Authorization", "Bearer " + endpoint->token);
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = toJsonText(*body);
  }
  request.timeout = std::chrono::milliseconds(5'000);
  auto response = net::sendRequest(request);
  if (!response)  // the file outlived a service that was killed
    return {Live::NotRunning, {}, {}};
  // A body that is no JSON object becomes an empty one, so a 502 with an HTML page is reported as
  // "status 502".
  auto json = parseJsonObject(response->body).value_or(Json::object());
  if (response->status < 200 || response->status > 299)
    return {Live::Refused, jsonText(json, "error").value_or("status " + std::to_string(response->status)), json};
  return {Live::Applied, {}, json};
}

// Reports a database change followed by its live half.
int reportStored(const LiveAnswer& live, const std::string& done) {
  switch (live.outcome) {
    case Live::Applied:
      std::printf("%s\n", done.c_str());
      return 0;
    case Live::NotRunning:
      std::printf("%s (the service is not running; it takes effect when it starts)\n", done.c_str());
      return 0;
    // The database change stays in place here; the exit code 1 says that the running service did
    // not follow it.
    case Live::Refused:
      return failure(done + ", but the running service refused it: " + live.detail);
  }
  return 1;
}

std::optional<Account> findAccount(AccountStore& accounts, const std::string& text, std::int64_t now) {
  if (isUuid(text)) return accounts.find(lanternby::text::asciiLower(text), now);
  // 32 key bytes are 256 bits, which at 6 bits a character is 42.7, hence 43 characters without
  // padding. The decoded size is checked as well.
  if (text.size() == 43) {
    if (auto key = base64::decodeUrl(text); key && key->size() == 32) return accounts.findByPublicKey(*key, now);
  }
  return std::nullopt;
}

// "--name value" among the words after the command.
std::optional<std::string> flagValue(const std::vector<std::string>& words, const std::string& name) {
  // Stops one short of the end: a flag that is the last word has no value and counts as absent.
  // With repeated flags the first one wins.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == name) return words[i + 1];
  }
  return std::nullopt;
}

// Answers true whenever the catalogue cannot be found or loaded, so false means that a loaded
// catalogue lacks the place; why is written only then.
bool knownPlace(const Context& context, const std::string& place, std::string& why) {
  auto assets = findAssetsDir(context.assetsDir, context.webDir);
  if (!assets) return true;  // nothing to check against here; a running service checks it itself
  auto loaded = presence::Catalogue::loadFromDirectory(*assets);
  if (!loaded.catalogue) return true;
  if (loaded.catalogue->place(place)) return true;
  why = "unknown place " + place + " (places:";
  for (const auto& known : loaded.catalogue->places()) why += " " + known.id;
  why += ")";
  return false;
}

int accountCommand(const Context& context, Database& db) {
  const auto& words = context.words;
  const std::string& command = words[0];
  if (words.size() < 2) return usage(command + " needs an ACCOUNT");
  SystemClock clock;
  // One reading of the clock serves the lookup, the end of a suspension and the write, so they
  // agree on the moment.
  std::int64_t now = clock.nowMs();
  AccountStore accounts(db);
  auto account = findAccount(accounts, words[1], now);
  if (!account) return failure("no account " + words[1]);
  const std::string& id = account->id;
  // Sends the live half of a change. Call it only after the store has succeeded, as the branches
  // below do by returning first on an error.
  auto changed = [&](const char* change) {
    Json body{{"change", change}};
    return callService(context, "POST", "/admin/accounts/" + id + "/changed", &body);
  };

  if (command == "show") {
    Json json = accountJson(*account);
    json["publicKey"] = base64::encodeUrl(account->publicKey);
    json["createdAt"] = formatIso8601(account->createdAtMs);
    std::printf("%s\n", toJsonText(json).c_str());
    return 0;
  }
  if (command == "grant" || command == "revoke") {
    if (words.size() != 3 || (words[2] != "ban" && words[2] != "moderate"))
      return usage(command + " ACCOUNT ban|moderate");
    bool value = command == "grant";
    // Only the power that was named gets a value: granting ban passes ban as true and leaves
    // moderate empty, which is distinct from passing it as false.
    std::optional<bool> ban, moderate;
    (words[2] == "ban" ? ban : moderate) = value;
    if (auto stored = accounts.setPermissions(id, ban, moderate, now); !stored) return failure(stored.error().code);
    return reportStored(changed("permissions"), (value ? "granted " : "revoked ") + words[2] + " for " + id);
  }
  if (command == "suspend") {
    std::optional<std::int64_t> until;
    // --for is looked at first and wins when both are given.
    if (auto duration = flagValue(words, "--for")) {
      auto ms = parseDuration(*duration);
      if (!ms) return usage("--for takes a duration such as 30m, 24h or 7d");
      // Both are in milliseconds: 24h adds 86'400'000.
      until = now + *ms;
    } else if (auto at = flagValue(words, "--until")) {
      until = parseIso8601(*at);
      if (!until) return usage("--until takes an ISO 8601 date-time, e.g. 2030-01-01T12:00:00Z");
      if (*until <= now) return failure("--until lies in the past");
    } else {
      return usage("suspend needs --for or --until");
    }
    std::string reference = flagValue(words, "--reference").value_or(newBanReference());
    if (auto stored = accounts.suspend(id, *until, reference, now); !stored) return failure(stored.error().code);
    return reportStored(changed("suspended"),
                        "suspended " + id + " until " + formatIso8601(*until) + " (reference " + reference + ")");
  }
  if (command == "ban") {
    std::string reference = flagValue(words, "--reference").value_or(newBanReference());
    if (auto stored = accounts.banPermanently(id, reference, now); !stored) return failure(stored.error().code);
    return reportStored(changed("banned"), "banned " + id + " permanently (reference " + reference + ")");
  }
  if (command == "lift") {
    if (auto stored = accounts.liftSuspension(id, now); !stored) return failure(stored.error().code);
    return reportStored(changed("lifted"), "lifted the suspension of " + id);
  }
  return usage("unknown command " + command);
}

int placeCommand(const Context& context, Database& db) {
  const auto& words = context.words;
  if (words.size() != 2) return usage(words[0] + " PLACE");
  const std::string& place = words[1];
  bool open = words[0] == "reopen-place";
  std::string why;
  // Checked before anything is written, so a misspelt place is not stored when the catalogue is at
  // hand.
  if (!knownPlace(context, place, why)) return failure(why);
  SettingsStore settings(db);
  auto stored = open ? settings.reopenPlace(place) : settings.closePlace(place, SystemClock().nowMs());
  if (!stored) return failure(stored.error().code);
  Json body{{"open", open}};
  return reportStored(callService(context, "POST", "/admin/places/" + place, &body),
                      (open ? "reopened " : "closed ") + place);
}

int minimumVersionCommand(const Context& context, Database& db) {
  const auto& words = context.words;
  if (words.size() != 2) return usage("minimum-version VERSION|--clear");
  // --clear becomes the empty version, which further down means erasing the setting. An empty word
  // typed by hand is refused through the next line.
  std::string version = words[1] == "--clear" ? "" : words[1];
  bool valid = !version.empty() || words[1] == "--clear";
  // Digits and dots only; the test after it rules out a dot at either end or two in a row. 7 and
  // 0.1.10 pass; v1.2, .5 and 1..2 do not.
  for (char c : version) valid = valid && ((c >= '0' && c <= '9') || c == '.');
  if (!valid || version.starts_with(".") || version.ends_with(".") || version.find("..") != std::string::npos)
    return usage("VERSION is dotted numbers, e.g. 0.1.10");
  SettingsStore settings(db);
  auto stored = version.empty() ? settings.erase(settings::kMinimumClientVersion)
                                : settings.set(settings::kMinimumClientVersion, version);
  if (!stored) return failure(stored.error().code);
  Json body{{"version", version}};
  return reportStored(callService(context, "POST", "/admin/minimum-version", &body),
                      version.empty() ? "every client version is accepted" : "minimum client version is " + version);
}

int productEventsCommand(const Context& context, Database& db) {
  const auto& words = context.words;
  // Zero is the start of 1970, so without a flag every stored event is counted.
  std::int64_t since = 0;
  if (auto duration = flagValue(words, "--for")) {
    auto ms = parseDuration(*duration);
    if (!ms) return usage("--for takes a duration such as 24h or 7d");
    since = SystemClock().nowMs() - *ms;
  } else if (auto at = flagValue(words, "--since")) {
    auto parsed = parseIso8601(*at);
    if (!parsed) return usage("--since takes an ISO 8601 date-time, e.g. 2030-01-01T12:00:00Z");
    since = *parsed;
  } else if (words.size() != 1) {
    // Reached with stray words and also with a flag that has no value, since flagValue() then
    // finds nothing.
    return usage("product-events [--for 7d|--since ISO-8601]");
  }
  auto counts = ProductEventStore(db).summary(since);
  std::int64_t total = 0;
  for (const auto& count : counts) {
    std::string detail;
    if (count.source) detail = " (" + *count.source + (count.shelf ? ": " + *count.shelf : "") + ")";
    std::printf("%8lld  %s%s\n", static_cast<long long>(count.count), count.event.c_str(), detail.c_str());
    total += count.count;
  }
  std::printf("%8lld  in all\n", static_cast<long long>(total));
  return 0;
}

// Changes only the stored setting and makes no live call, unlike placeCommand() and
// minimumVersionCommand().
int webBuildCommand(const Context& context, Database& db) {
  const auto& words = context.words;
  if (words.size() < 2) return usage("web-build show|bump|set ID|clear");
  SettingsStore settings(db);
  const std::string& action = words[1];
  if (action == "show") {
    auto current = currentWebBuildId(context.webDir, settings);
    std::printf("%s\n", current ? current->c_str() : "(none: /web-version.json answers 404)");
    return 0;
  }
  if (action == "clear") {
    if (auto stored = settings.erase(settings::kWebBuildId); !stored) return failure(stored.error().code);
    std::printf("the web build id is the web directory's own again\n");
    return 0;
  }
  std::string id;
  if (action == "set" && words.size() == 3) {
    id = words[2];
  } else if (action == "bump" && words.size() == 2) {
    // A new id that running pages have never seen, traceable to the build it came from.
    std::string base = fileWebBuildId(context.webDir).value_or("local");
    // With a 13-digit millisecond clock this is at most 120 + 1 + 13 = 134 characters, which
    // leaves room under the limit of 160. A build abc becomes abc+1800000000000, for instance.
    id = base.substr(0, 120) + "+" + std::to_string(SystemClock().nowMs());
  } else {
    return usage("web-build show|bump|set ID|clear");
  }
  if (id.empty() || id.size() > kWebBuildIdMax || lanternby::service_text::hasControlCharacters(id))
    return failure("a web build id is 1 to 160 characters");
  if (auto stored = settings.set(settings::kWebBuildId, id); !stored) return failure(stored.error().code);
  std::printf("/web-version.json now names build %s\n", id.c_str());
  return 0;
}

// For commands that act only on a running service: nothing is stored, so a service that is not
// running is a failure here and not, as in reportStored(), a change that waits for the next start.
int liveCommand(const Context& context) {
  const auto& words = context.words;
  const std::string& command = words[0];
  LiveAnswer live;
  if (command == "handoff") {
    // A missing flag means 0; anything that is not a number from 0 to 60'000 is refused before the
    // service is asked.
    auto delay = parseInteger(flagValue(words, "--retry-after-ms").value_or("0"));
    if (!delay || *delay < 0 || *delay > 60'000) return usage("--retry-after-ms takes 0 to 60000");
    Json body{{"retryAfterMs", *delay}};
    live = callService(context, "POST", "/admin/handoff", &body);
  } else if (command == "clock-offset") {
    auto offset = words.size() == 2 ? parseInteger(words[1]) : std::nullopt;
    if (!offset) return usage("clock-offset MS (negative to go back)");
    Json body{{"offsetMs", *offset}};
    live = callService(context, "POST", "/admin/clock", &body);
  } else {
    live = callService(context, "GET", "/admin/status", nullptr);
  }
  if (live.outcome == Live::NotRunning) return failure("the service is not running on " + context.dataDir.string());
  if (live.outcome == Live::Refused) return failure("the service refused: " + live.detail);
  if (command == "handoff")
    std::printf("hand-off sent\n");
  else
    std::printf("%s\n", toJsonText(live.body).c_str());
  return 0;
}

}  // namespace

int runAdminCommand(int argc, char** argv) {
  Context context;
  std::optional<std::filesystem::path> dataDir;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view word = argv[i];
    // Options must come before the command. A lone --data at the end fails this test, ends the
    // loop as a command word and is then answered with "--data DIR is required".
    if ((word == "--data" || word == "--assets" || word == "--web") && i + 1 < argc) {
      std::filesystem::path value = argv[++i];
      (word == "--data" ? dataDir : word == "--assets" ? context.assetsDir : context.webDir) = value;
    } else if (word == "--help" || word == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      // The first other word is the command; flags after it, such as --for, are left to its
      // handler.
      break;
    }
  }
  for (; i < argc; ++i) context.words.emplace_back(argv[i]);
  if (!dataDir) return usage("--data DIR is required");
  if (context.words.empty()) return usage("no command");
  context.dataDir = *dataDir;
  if (!context.webDir && std::filesystem::is_directory("build/web/dist")) context.webDir = "build/web/dist";
  // libsodium must be initialised before its other functions are used, so this precedes every
  // command.
  if (!initializeCrypto()) return failure("libsodium cannot be initialised");

  const std::string& command = context.words[0];
  if (command == "handoff" || command == "clock-offset" || command == "status") return liveCommand(context);

  std::error_code error;
  // The error_code form answers false for a missing or unreadable path where the other form could
  // throw. Checking first also names the directory in the message.
  if (!std::filesystem::is_directory(context.dataDir, error))
    return failure(context.dataDir.string() + " is not a directory");
  auto database = Database::open(context.dataDir / "lanternby.db");
  if (!database) return failure(database.error().code);
  // A reference to what database owns until this function returns; handlers must not keep it
  // longer.
  Database& db = **database;
  // The same six names are told apart again in accountCommand(), so a new account command goes
  // into both.
  if (command == "show" || command == "grant" || command == "revoke" || command == "suspend" || command == "lift" ||
      command == "ban")
    return accountCommand(context, db);
  if (command == "close-place" || command == "reopen-place") return placeCommand(context, db);
  if (command == "minimum-version") return minimumVersionCommand(context, db);
  if (command == "web-build") return webBuildCommand(context, db);
  if (isReportCommand(command)) {
    // Status 2 means wrong usage, as in usage(); the help text is added here because kUsage is
    // local to this file.
    int status = runReportCommand(context.words, db);
    if (status == 2) std::fputs(kUsage, stderr);
    return status;
  }
  if (command == "product-events") return productEventsCommand(context, db);
  return usage("unknown command " + command);
}

}  // namespace lanternby
