// Feeds arbitrary frames to the parser, and through an authenticated connection to a whole hub,
// so neither a parse nor any handler can crash or break the hub's invariants.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/presence/frames.h"
#include "service/presence/hub.h"

namespace {

using namespace lanternby::presence;

class NullSink final : public ConnectionSink {
 public:
  void sendText(std::string) override {}
  void close(CloseCode) override { closed = true; }
  bool closed = false;
};

class StepClock final : public Clock {
 public:
  TimeMs nowMs() const override { return now; }
  TimeMs now = 1'700'000'000'000;
};

class OneAccount final : public AccountDirectory {
 public:
  std::optional<SessionRecord> session(std::string_view token) override {
    if (token != "t") return std::nullopt;
    return SessionRecord{"acc", 0, 4'000'000'000'000};
  }
  std::optional<AccountRecord> account(std::string_view id) override {
    AccountRecord record;
    record.id = std::string(id);
    record.status = "active";
    record.displayName = "Fuzz";
    return record;
  }
  std::vector<std::string> blockRelations(std::string_view) override { return {}; }
};

Catalogue& catalogue() {
  static Catalogue instance =
      *Catalogue::parse(
           R"({"places":[{"id":"p","roomId":"r","name":"P"},{"id":"q","roomId":"r","name":"Q"}]})",
           [](std::string_view) -> std::optional<std::string> { return R"({"seats":[{"id":"a"},{"id":"b"}]})"; })
           .catalogue;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)parseClientFrame(input);
  (void)parseDepartureNotice(input);

  // The input is also a script: frames separated by newlines, sent by two connections of one
  // account while time moves on.
  StepClock clock;
  OneAccount directory;
  HubConfig config;
  config.frameBurst = 1e9;
  PresenceHub hub(catalogue(), directory, clock, config);
  hub.importSeats(input);
  NullSink sinks[2];
  for (ConnectionId id = 0; id < 2; ++id) {
    hub.connected(id, sinks[id]);
    hub.received(id, R"({"t":"authenticate","accessToken":"t","clientVersion":"1","protocolVersion":1})");
  }
  std::size_t start = 0, line = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    ConnectionId id = line % 2;
    hub.received(id, input.substr(start, end - start));
    clock.now += 7'000;
    hub.tick();
    start = end + 1;
    ++line;
  }
  hub.departing("acc", input);
  hub.disconnected(0);
  hub.disconnected(1);
  clock.now += 120'000;
  hub.tick();
  if (hub.stats().seated != 0 || hub.stats().connections != 0) __builtin_trap();
  return 0;
}
