/*
 * Fills one place of a running service with scripted bots until a signal arrives. runBots parses
 * the options, checks the service address, looks the place up in the local catalogue, then creates
 * the bots and runs the ClientLoop they all share. On a signal each bot is asked to leave, and the
 * loop stops when the last one has reported back or when three seconds have passed. The exit
 * status is 2 for bad arguments, 1 for a catalogue that does not load, and 0 for help or a normal
 * stop.
 */
#include "service/bots/run_bots.h"

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "service/bots/bot.h"
#include "service/presence/catalogue.h"

namespace lanternby::bots {

namespace {

constexpr const char* kUsage = R"(usage: lanternby-service bots [--count 5] [--place reading-room]
                              [--service http://127.0.0.1:8787] [--assets data] [--speed 1]
  Scripted occupants, each with its own key, that sign in, sit, change what they do, step away
  and back, greet and leave on a slow schedule. --speed 10 runs the schedule ten times faster.
  Stop with Ctrl-C: they say bye and stand up.
)";

// Taken in table order and used again from the top when more bots are asked for than there are
// rows.
const BotProfile kProfiles[] = {
    {"Wren", "Lisbon", "pt", "Europe/Lisbon"},
    {"Juniper", "Montreal", "ca", "America/Toronto"},
    {"Marlow", "Edinburgh", "gb", "Europe/London"},
    {"Sable", "Osaka", "jp", "Asia/Tokyo"},
    {"Fen", "Utrecht", "nl", "Europe/Amsterdam"},
    {"Cove", "Valparaíso", "cl", "America/Santiago"},
    {"Bryn", "Cardiff", "gb", "Europe/London"},
    {"Ash", "Melbourne", "au", "Australia/Melbourne"},
    {"Iris", "Porto Alegre", "br", "America/Sao_Paulo"},
    {"Tamsin", "Cork", "ie", "Europe/Dublin"},
    {"Oren", "Haifa", "il", "Asia/Jerusalem"},
    {"Linnea", "Uppsala", "se", "Europe/Stockholm"},
    {"Kofi", "Accra", "gh", "Africa/Accra"},
    {"Mira", "Ljubljana", "si", "Europe/Ljubljana"},
    {"Teo", "Bologna", "it", "Europe/Rome"},
    {"Noor", "Amman", "jo", "Asia/Amman"},
};

struct Options {
  int count = 5;
  std::string placeId = "reading-room";
  std::string service = "http://127.0.0.1:8787";
  std::string assets = "data";
  double speed = 1;
};

// An empty result has two meanings, told apart by error: empty text means help was asked for,
// anything else is a bad command line.
std::optional<Options> parse(int argc, char** argv, std::string& error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      error = "";
      return std::nullopt;
    }
    // Every option but help takes a value, and this is checked before the name is. A misspelt flag
    // in last place is therefore reported as a missing value, not as an unknown option.
    if (i + 1 >= argc) {
      error = "missing value for " + std::string(flag);
      return std::nullopt;
    }
    std::string value = argv[++i];
    if (flag == "--count") {
      char* end = nullptr;
      long count = std::strtol(value.c_str(), &end, 10);
      // *end is non-zero when text follows the number, so "5x" is refused. An empty value parses
      // as 0 and falls to the lower limit.
      if (*end || count < 1 || count > 100) {
        error = "--count takes a number from 1 to 100";
        return std::nullopt;
      }
      options.count = static_cast<int>(count);
    } else if (flag == "--place") {
      options.placeId = value;
    } else if (flag == "--service") {
      options.service = value;
    } else if (flag == "--assets") {
      options.assets = value;
    } else if (flag == "--speed") {
      char* end = nullptr;
      double speed = std::strtod(value.c_str(), &end);
      // The range test is negated as a whole because strtod accepts "nan", which fails both
      // comparisons and is refused this way.
      if (*end || !(speed >= 0.1 && speed <= 1000)) {
        error = "--speed takes a number from 0.1 to 1000";
        return std::nullopt;
      }
      options.speed = speed;
    } else {
      error = "unknown option " + std::string(flag);
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int runBots(int argc, char** argv) {
  std::string error;
  auto options = parse(argc, argv, error);
  if (!options) {
    // Requested help goes to stdout, while a mistake puts its message and the usage on stderr. The
    // temporary string behind c_str() lives until the call has returned.
    std::fprintf(error.empty() ? stdout : stderr, "%s%s%s",
                 error.empty() ? "" : "lanternby-service bots: ", error.empty() ? "" : (error + "\n").c_str(), kUsage);
    return error.empty() ? 0 : 2;
  }
  auto service = parseServiceAddress(options->service);
  if (!service) {
    std::fprintf(stderr, "lanternby-service bots: --service must be http://HOST:PORT\n");
    return 2;
  }
  auto catalogue = presence::Catalogue::loadFromDirectory(options->assets);
  if (!catalogue.catalogue) {
    std::fprintf(stderr, "lanternby-service bots: %s\n", catalogue.error.c_str());
    return 1;
  }
  const presence::Place* place = catalogue.catalogue->place(options->placeId);
  if (!place) {
    std::fprintf(stderr, "lanternby-service bots: no place \"%s\" in %s/places.json\n", options->placeId.c_str(),
                 options->assets.c_str());
    return 2;
  }

  ClientLoop loop;
  auto log = [](const std::string& line) { std::fprintf(stderr, "lanternby-service bots: %s\n", line.c_str()); };
  std::random_device seeds;
  std::vector<std::unique_ptr<Bot>> bots;
  // The delays given to start are 1,000 ms plus 4,000 ms per earlier bot, so the default five get
  // 1, 5, 9, 13 and 17 seconds.
  for (int i = 0; i < options->count; ++i) {
    BotProfile profile = kProfiles[i % std::size(kProfiles)];
    // Repeated names get a number. With 16 profiles, i = 16 gives "Wren 2", and i = 99 picks row 3
    // and 99 / 16 + 1 = 7, so "Sable 7".
    if (i >= static_cast<int>(std::size(kProfiles))) profile.name += " " + std::to_string(i / std::size(kProfiles) + 1);
    bots.push_back(
        std::make_unique<Bot>(loop, *service, place->id, place->seatIds, profile, options->speed, seeds(), log));
    // Arrivals are staggered, so the room fills the way a real one does.
    bots.back()->start(std::chrono::milliseconds(1'000 + i * 4'000));
  }
  std::printf("lanternby-service bots: %d bots for %s at %s\n", options->count, place->id.c_str(),
              service->url().c_str());
  // stdout is usually block-buffered on a pipe, so without the flush a reader would not see this
  // line while the loop runs.
  std::fflush(stdout);

  int leaving = 0;
  loop.onSignal([&](int) {
    // The full count is set before any bot is asked, so a bot that calls back at once cannot bring
    // it to zero early.
    leaving = static_cast<int>(bots.size());
    for (auto& bot : bots)
      bot->leaveForGood([&] {
        if (--leaving == 0) loop.stop();
      });
    // Never hang on a service that stopped answering.
    loop.after(std::chrono::seconds(3), [&] { loop.stop(); });
  });
  loop.run();
  // Destroys the bots while the loop they were built on still exists, and before the final line is
  // printed.
  bots.clear();
  std::printf("lanternby-service bots: stopped\n");
  return 0;
}

}  // namespace lanternby::bots
