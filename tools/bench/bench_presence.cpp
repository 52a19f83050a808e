// Presence benchmark: N clients signed in over HTTP and connected over WebSocket to a Release
// lanternby-service started here, spread over every place, with every seat taken. Measures
//   (a) "sit" → "sat" latency to every watcher of the room (p50, p99),
//   (b) room messages delivered per second, and per second of the service's CPU time, alone and
//       again while pairs of seated people also write to each other privately over HTTP (each
//       private message stores a row and tells both people "conversations-changed"),
//   (c) the service's resident memory per connection,
//   (d) a doorway storm: the watchers of one place leaving one every 2 ms, in arrival order,
//   (e) a planned stop with the rest still connected: its time, and whether the seats were saved.
// Not part of the test run: tools/bench-presence builds and runs it.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/bots/client_loop.h"
#include "service/bots/presence_socket.h"
#include "service/bots/service_session.h"
#include "service/base/random.h"
#include "service/net/blocking_http_client.h"
#include "service/presence/catalogue.h"
#include "service/testing/service_process.h"

namespace {

using namespace lanternby;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// main() overwrites these from the command line and checks the numeric ranges. usage() spells out
// the numeric defaults again, so change both together.
struct Options {
  int clients = 1000;
  int loops = 4;            // client threads
  int serviceThreads = 2;   // --threads of the service
  int rounds = 30;          // sit → sat measurements
  int messageSeconds = 20;  // length of the room-message phase
  std::string serviceBinary = "build/bench/bin/lanternby-service";
  std::string assets = "data";
};

long pageSize() { return ::sysconf(_SC_PAGESIZE); }

// Resident memory of a process in bytes.
long long residentBytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long long size = 0, resident = 0;
  statm >> size >> resident;
  // The kernel reports this figure in pages. If the process is gone, nothing can be read and the
  // result is 0.
  return resident * pageSize();
}

// User + system CPU time of a process in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the command name in parentheses, which may itself contain spaces or
  // brackets. Splitting from the start could shift the fields, so parsing begins after the last
  // closing bracket, where field 3 follows.
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  // Both counters are in clock ticks and cover all threads of the process: at 100 ticks per
  // second, 250 ticks are 2.5 s. Short intervals are therefore measured coarsely.
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long long microsSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start).count();
}

// State shared between the main thread, which resets counters and opens and shuts the gates, and
// the loop threads, whose socket handlers do the counting. Counters and gates are atomic;
// `samples` needs its lock.
struct Shared {
  std::atomic<int> authenticated{0};
  std::atomic<int> welcomed{0};
  std::atomic<int> seated{0};
  // Ends the waits for entering and sitting early. Once measuring has begun nobody reads it again,
  // and later failures show up only on stderr and in the counts.
  std::atomic<int> failed{0};
  // Phase (a): the round's start and who is being watched.
  std::atomic<long long> sitSentAt{0};  // microseconds since `epoch`
  std::atomic<int> satReceived{0};
  std::atomic<int> leftReceived{0};
  std::string moverId;  // written before any connection opens
  // Gate for phase (a): while it is false, the seating of everyone at the start leaves no samples.
  std::atomic<bool> measuring{false};
  // Phase (b)
  std::atomic<bool> counting{false};
  std::atomic<long long> messagesDelivered{0};
  std::atomic<long long> messagesRefused{0};
  std::atomic<long long> conversationChanges{0};
  // A common zero point, so that a moment can be kept as a plain integer in an atomic and compared
  // across threads.
  SteadyClock::time_point epoch = SteadyClock::now();
  std::mutex samplesLock;
  std::vector<long long> samples;  // microseconds
};

// One simulated person. Handlers and posted work keep references to these objects, so the vector
// holding them must not grow or move once connecting begins. The sign-in threads fill in token and
// id; after that the socket is used on the thread of `loop`, until the loops have ended.
struct Client {
  bots::ClientLoop* loop = nullptr;
  std::shared_ptr<bots::PresenceSocket> socket;
  std::string token;
  std::string id;
  std::string placeId;
  std::string seatId;  // empty: watches only
};

// Runs on the client's own loop and sets up the handlers that carry the connection through its
// handshake: opened, send "authenticate"; on "authenticated", send "hello" with the place; on
// "welcome", count the client as entered. Sitting down is left to main(). Both `client` and
// `shared` must outlive the socket's handlers.
void openClient(Client& client, const bots::ServiceAddress& service, Shared& shared) {
  client.socket = bots::PresenceSocket::connect(
      *client.loop, service.host, service.port,
      {[&client] {
         client.socket->send(Json{
             {"t", "authenticate"}, {"accessToken", client.token}, {"clientVersion", "0.1.10"}, {"protocolVersion", 1}}
                                 .dump());
       },
       [&client, &shared](const std::string& text) {
         // Cheap checks first: a receipt time is only honest if nothing slow comes before it.
         if (text.compare(0, 11, "{\"t\":\"sat\",") == 0) {
           if (shared.measuring && text.find(shared.moverId) != std::string::npos) {
             // The time is taken before the lock, so waiting for other loop threads does not
             // lengthen the sample.
             long long at = microsSince(shared.epoch);
             long long sent = shared.sitSentAt.load();
             {
               std::lock_guard lock(shared.samplesLock);
               shared.samples.push_back(at - sent);
             }
             ++shared.satReceived;
           }
           return;
         }
         // The closing quote and comma are part of the comparison, so "room-message-throttled" and
         // "room-message-rejected" do not match here and reach the refusal count below.
         if (text.compare(0, 20, "{\"t\":\"room-message\",") == 0) {
           if (shared.counting) ++shared.messagesDelivered;
           return;
         }
         // This prefix stops before any comma, so a frame with no further fields matches as well.
         if (text.starts_with("{\"t\":\"conversations-changed\"")) {
           if (shared.counting) ++shared.conversationChanges;
           return;
         }
         if (text.compare(0, 12, "{\"t\":\"left\",") == 0) {
           if (shared.measuring && text.find(shared.moverId) != std::string::npos) ++shared.leftReceived;
           return;
         }
         // With exceptions turned off, malformed text gives a value that is not an object; its
         // type stays empty and the frame is ignored.
         Json frame = Json::parse(text, nullptr, false);
         std::string type = frame.is_object() ? frame.value("t", "") : "";
         if (type == "authenticated") {
           ++shared.authenticated;
           client.socket->send(Json{{"t", "hello"}, {"roomId", client.placeId}, {"zone", "UTC"}}.dump());
         } else if (type == "welcome") {
           ++shared.welcomed;
         } else if (type == "you-sat") {
           ++shared.seated;
         } else if (type == "room-message-throttled" || type == "room-message-rejected") {
           ++shared.messagesRefused;
         } else if (type == "error" || type == "seat-taken" || type == "auth-required") {
           std::fprintf(stderr, "bench: %s for %s\n", text.c_str(), client.id.c_str());
           ++shared.failed;
         }
       },
       [&shared](int code, const std::string& why) {
         std::fprintf(stderr, "bench: a connection closed (%d %s)\n", code, why.c_str());
         ++shared.failed;
       }});
}

// Polls every 2 ms on the calling thread. The condition is tested before the deadline, so it gets
// at least one look even with a limit of zero. Latency samples are taken in the socket handlers,
// so the polling step does not affect them.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = SteadyClock::now() + limit;
  while (!done()) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Nearest-rank percentile in the unit of the input; 0 when there are no values. The vector is a
// copy, so sorting leaves the caller's order alone. For four values and a share of 0.5 the index
// is 0.5 * 3 + 0.5 = 2, the third smallest; a share of 1 gives the maximum.
long long percentile(std::vector<long long> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Also used when setup fails, not just for bad options: exit status 2 means that no measurement
// began, while 1 means that clients did not all get in or that rounds were lost.
int usage(const char* problem) {
  std::fprintf(
      stderr,
      "bench-presence: %s\nusage: lanternby-bench-presence [--clients 1000] [--loops 4] [--service-threads 2]\n"
      "       [--rounds 30] [--message-seconds 20] [--service-binary PATH] [--assets data]\n",
      problem);
  return 2;
}

}  // namespace

// Runs the phases in an order they depend on. Memory is read once before anyone signs in and once
// with everybody seated; fan-out and messages need the full room; the doorway storm then removes
// watchers; the planned stop ends the service. The report is printed last, from values gathered on
// the way.
int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    // Every option takes a value, so a flag at the end of the line is an error and the loop
    // advances by two arguments per turn.
    if (i + 1 >= argc) return usage(("missing value for " + flag).c_str());
    std::string value = argv[++i];
    auto number = [&](int& target, int low, int high) {
      // Text that is not a number becomes 0, which is below every lower bound used here and is
      // therefore refused.
      target = std::atoi(value.c_str());
      return target >= low && target <= high;
    };
    bool ok = true;
    if (flag == "--clients")
      ok = number(options.clients, 2, 20'000);
    else if (flag == "--loops")
      ok = number(options.loops, 1, 64);
    else if (flag == "--service-threads")
      ok = number(options.serviceThreads, 1, 64);
    else if (flag == "--rounds")
      ok = number(options.rounds, 1, 10'000);
    else if (flag == "--message-seconds")
      ok = number(options.messageSeconds, 1, 3'600);
    else if (flag == "--service-binary")
      options.serviceBinary = value;
    else if (flag == "--assets")
      options.assets = value;
    else
      return usage(("unknown option " + flag).c_str());
    if (!ok) return usage(("bad value for " + flag).c_str());
  }

  // The benchmark and the service read the same directory, so the place and seat ids sent later
  // are ones the service knows.
  auto catalogue = presence::Catalogue::loadFromDirectory(options.assets);
  if (!catalogue.catalogue) return usage(catalogue.error.c_str());
  const auto& places = catalogue.catalogue->places();

  lanternby::testing::ServiceProcess::Options serviceOptions;
  serviceOptions.binary = options.serviceBinary;
  serviceOptions.assets = options.assets;
  serviceOptions.extraArgs = {"--challenge-limit",    "0", "--request-limit", "0",
                              "--conversation-limit", "0", "--threads",       std::to_string(options.serviceThreads)};
  std::string why;
  std::unique_ptr<lanternby::testing::ServiceProcess> started =
      lanternby::testing::ServiceProcess::start(serviceOptions, why);
  if (!started) return usage(why.c_str());
  lanternby::testing::ServiceProcess& service = *started;
  bots::ServiceAddress address{service.host(), service.port()};
  std::this_thread::sleep_for(300ms);
  // The baseline for memory per connection. It is read before the sign-ins, so whatever the
  // service keeps from those counts towards the connections too.
  long long rssIdle = residentBytes(service.pid());

  // Sign everyone in over HTTP, several at a time.
  const int n = options.clients;
  std::vector<Client> clients(static_cast<std::size_t>(n));
  // Index of the next free seat in each place. Clients go round the places in turn, and the first
  // ones to reach a place get its seats. With 3 places and 4 seats in the first, clients 0, 3, 6
  // and 9 sit there, while 12, 15 and so on only watch.
  std::vector<std::size_t> seatOf(places.size(), 0);
  for (int i = 0; i < n; ++i) {
    Client& client = clients[static_cast<std::size_t>(i)];
    const presence::Place& place = places[static_cast<std::size_t>(i) % places.size()];
    client.placeId = place.id;
    std::size_t& next = seatOf[static_cast<std::size_t>(i) % places.size()];
    if (next < place.seatIds.size()) client.seatId = place.seatIds[next++];
  }
  auto signInStarted = SteadyClock::now();
  std::atomic<int> nextToSign{0}, signInFailures{0};
  std::vector<std::thread> signers;
  for (int t = 0; t < 8; ++t)
    signers.emplace_back([&] {
      // The atomic counter hands each index to exactly one thread, so the threads write to
      // different clients and need no lock.
      for (int i = nextToSign++; i < n; i = nextToSign++) {
        Client& client = clients[static_cast<std::size_t>(i)];
        bots::Installation key;
        auto session = bots::signIn(address, key);
        if (!session) {
          ++signInFailures;
          continue;
        }
        auto account = bots::saveProfile(address, session->accessToken, "Bench " + std::to_string(i), "", "");
        if (!account) {
          ++signInFailures;
          continue;
        }
        client.token = session->accessToken;
        client.id = (*account).value("id", "");
      }
    });
  // After the join, the tokens and ids are complete and visible to the threads started later.
  for (auto& signer : signers) signer.join();
  // One missing person is enough to give up, because the waits below expect every client to get
  // in.
  if (signInFailures) return usage((std::to_string(signInFailures.load()) + " sign-ins failed").c_str());
  double signInSeconds = static_cast<double>(microsSince(signInStarted)) / 1e6;

  // The person whose arrivals are timed: seated in the first place. Every other connection of
  // that room watches.
  Shared shared;
  Client* mover = nullptr;
  // Includes the other seated people of the first place: they too are told when the mover leaves
  // or sits.
  int watchers = 0;
  for (auto& client : clients)
    if (client.placeId == places[0].id) {
      if (!mover && !client.seatId.empty())
        mover = &client;
      else
        ++watchers;
    }
  // Holds the key and quotes as they appear in a frame, so handlers can search the raw text
  // without parsing it.
  shared.moverId = "\"id\":\"" + mover->id + "\"";

  // Client loops, each on its own thread.
  std::vector<std::unique_ptr<bots::ClientLoop>> loops;
  std::vector<std::thread> threads;
  // All loops are created before the first thread starts. Each thread holds a reference to an
  // element of this vector, which growth would invalidate.
  for (int l = 0; l < options.loops; ++l) loops.push_back(std::make_unique<bots::ClientLoop>());
  for (auto& loop : loops) threads.emplace_back([&loop] { loop->run(); });
  // Work on a socket is posted to the loop that owns it, so sockets need no locking of their own.
  auto onLoop = [](Client& client, std::function<void()> work) { client.loop->post(std::move(work)); };

  auto connectStarted = SteadyClock::now();
  for (int i = 0; i < n; ++i) {
    Client& client = clients[static_cast<std::size_t>(i)];
    client.loop = loops[static_cast<std::size_t>(i % options.loops)].get();
    onLoop(client, [&client, &address, &shared] { openClient(client, address, shared); });
  }
  // The wait also ends with true at the first failure, which saves sitting out the two minutes;
  // that is why `failed` is looked at again below.
  bool allIn = waitFor([&] { return shared.welcomed == n || shared.failed > 0; }, 120s);
  double connectSeconds = static_cast<double>(microsSince(connectStarted)) / 1e6;
  int seatedTarget = 0;
  for (auto& client : clients)
    if (!client.seatId.empty()) {
      // Counted while the requests are posted, as the number of "you-sat" answers to wait for. No
      // two clients were given the same seat, so none should be turned away by another.
      ++seatedTarget;
      onLoop(client, [&client] {
        client.socket->send(Json{
            {"t", "sit"},
            {"seatId", client.seatId},
            {"activity", {{"kind", "work"}, {"source", "manual"}}},
            {"presence",
             "here"}}.dump());
      });
    }
  allIn = allIn && waitFor([&] { return shared.seated == seatedTarget || shared.failed > 0; }, 60s);
  // Used after a failed start and at the normal end. Sockets are detached before closing, so that
  // a wanted close is not reported as a failure. People who left during the doorway storm pass
  // through here a second time.
  auto stopLoops = [&] {
    for (auto& client : clients)
      if (client.loop)
        onLoop(client, [&client] {
          if (!client.socket) return;
          client.socket->detach();
          client.socket->close();
        });
    // Time for the posted closes to run and reach the network before the loops stop.
    std::this_thread::sleep_for(500ms);
    for (auto& loop : loops) loop->stop();
    for (auto& thread : threads) thread.join();
    // Sockets go before the loops they belong to.
    for (auto& client : clients) client.socket.reset();
    loops.clear();
  };
  if (!allIn || shared.failed) {
    std::fprintf(stderr, "bench: only %d of %d clients entered, %d of %d seated\n", shared.welcomed.load(), n,
                 shared.seated.load(), seatedTarget);
    stopLoops();
    return 1;
  }
  // Lets the burst of arrivals settle, so the reading shows the steady state with all connections
  // open.
  std::this_thread::sleep_for(1s);
  long long rssLoaded = residentBytes(service.pid());

  // (a) One seated person in the first place stands and sits again; every other connection
  // of that room is a watcher that must get the "sat".
  shared.measuring = true;
  int lostRounds = 0;
  for (int round = 0; round < options.rounds; ++round) {
    // Reset before the request is posted, or an early "left" would be wiped out and the round
    // would look incomplete.
    shared.leftReceived = 0;
    shared.seated = 0;
    onLoop(*mover, [mover] { mover->socket->send(R"({"t":"stand"})"); });
    // Both halves of a round are checked, so a single round can add two to this count. Any loss
    // makes the exit status 1.
    if (!waitFor([&] { return shared.leftReceived >= watchers; }, 10s)) ++lostRounds;
    // Each arrival is a new "sat" for every watcher, so it has to wait for the stand.
    std::this_thread::sleep_for(50ms);
    shared.satReceived = 0;
    onLoop(*mover, [mover, &shared] {
      // Stamped on the loop thread right before sending, so time spent queued in the loop is left
      // out. A send at 5,000,000 and a receipt at 5,003,200 give a sample of 3,200 microseconds,
      // printed as 3.20 ms.
      shared.sitSentAt = microsSince(shared.epoch);
      mover->socket->send(Json{
          {"t", "sit"},
          {"seatId", mover->seatId},
          {"activity", {{"kind", "work"}, {"source", "manual"}}},
          {"presence",
           "here"}}.dump());
    });
    if (!waitFor([&] { return shared.satReceived >= watchers; }, 10s)) ++lostRounds;
    std::this_thread::sleep_for(100ms);
  }

  // (b) Every seated person speaks once per room-message window, spread over the window.
  std::vector<Client*> speakers;
  for (auto& client : clients)
    if (!client.seatId.empty()) speakers.push_back(&client);
  struct MessagePhase {
    long long sent = 0, delivered = 0, refused = 0, conversationChanges = 0;
    double wall = 0, cpu = 0;
  };
  // Called twice, alone and beside private writing, with the same load so that the two results can
  // be compared. It resets the shared counters itself.
  auto runMessagePhase = [&] {
    const auto window = 5'050ms;  // just over the service's 5 s room-message throttle
    MessagePhase phase;
    shared.messagesDelivered = 0;
    shared.messagesRefused = 0;
    shared.conversationChanges = 0;
    double cpuBefore = cpuSeconds(service.pid());
    auto started = SteadyClock::now();
    shared.counting = true;
    // The deadline is checked only between windows, so a window that has begun is finished. With
    // 20 seconds, windows begin at about 0, 5.05, 10.1 and 15.15 s: everyone speaks four times,
    // and the measured time is about 21.2 s including the final pause.
    for (auto deadline = started + std::chrono::seconds(options.messageSeconds); SteadyClock::now() < deadline;) {
      auto windowStart = SteadyClock::now();
      for (std::size_t s = 0; s < speakers.size(); ++s) {
        Client* speaker = speakers[s];
        onLoop(*speaker, [speaker] {
          speaker->socket->send(R"({"t":"room-message","text":"a line of about forty characters, more or less"})");
        });
        // Counts what was handed to the loops; messages the service refuses are included and are
        // reported separately.
        ++phase.sent;
        // Each pause aims at a point measured from the start of the window, so delays do not add
        // up. Multiplying before dividing keeps the rounding below a millisecond: 100 speakers
        // follow each other at 50, 101, 151 ms and so on.
        std::this_thread::sleep_until(windowStart +
                                      window * static_cast<long>(s + 1) / static_cast<long>(speakers.size()));
      }
    }
    std::this_thread::sleep_for(1s);  // the last deliveries
    shared.counting = false;
    phase.wall = static_cast<double>(microsSince(started)) / 1e6;
    // Covers the same stretch as the wall time, including the pause for the last deliveries.
    phase.cpu = cpuSeconds(service.pid()) - cpuBefore;
    phase.delivered = shared.messagesDelivered;
    phase.refused = shared.messagesRefused;
    phase.conversationChanges = shared.conversationChanges;
    return phase;
  };
  MessagePhase plain = runMessagePhase();

  // (b') The same, while neighbours who met in the room write to each other privately: a first
  // message and its acceptance per pair, then a few HTTP writers send as fast as answers come.
  auto api = [&](const std::string& method, const std::string& path, const std::string& token, const Json& body) {
    net::ClientRequest request;
    request.method = method;
    request.url = address.url() + path;
    request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    request.body = body.dump();
    request.timeout = 10s;
    auto response = net::sendRequest(request);
    // No response, a timeout and any status other than 200 all count as failure.
    return response && response->status == 200;
  };
  // Shared by the writer threads, so every private line carries a different number.
  std::atomic<long long> privateSeq{0};
  auto privateMessage = [&](Client& from, Client& to) {
    return api("POST", "/v1/conversations/messages", from.token,
               {{"accountId", to.id},
                {"text", "a private line, number " + std::to_string(++privateSeq)},
                {"clientMessageId", randomUuid()}});
  };
  std::vector<std::pair<Client*, Client*>> pairs;
  int pairFailures = 0;
  std::map<std::string, std::vector<Client*>> seatedIn;  // by place: neighbours are seated together
  for (Client* speaker : speakers) seatedIn[speaker->placeId].push_back(speaker);
  for (auto& [place, neighbours] : seatedIn)
    for (std::size_t i = 0; i + 1 < neighbours.size(); i += 2) {
      // Neighbours are taken two at a time and nobody is in two pairs: of five, 0 and 1 pair up,
      // then 2 and 3, and the last stays without a partner.
      Client& a = *neighbours[i];
      Client& b = *neighbours[i + 1];
      if (!privateMessage(a, b) ||
          !api("POST", "/v1/conversations/" + a.id + "/answer", b.token, {{"answer", "accept"}})) {
        // A pair whose first message or acceptance failed is left out of the writing and mentioned
        // in the report.
        ++pairFailures;
        continue;
      }
      pairs.emplace_back(&a, &b);
    }
  std::atomic<bool> writing{true};
  std::atomic<long long> privateSent{0}, privateFailed{0};
  std::mutex privateSamplesLock;
  std::vector<long long> privateSamples;  // microseconds per send
  std::vector<std::thread> writers;
  // Without any pair no writer starts, since the index below is taken modulo the number of pairs.
  for (int w = 0; w < 4 && !pairs.empty(); ++w)
    writers.emplace_back([&, w] {
      // The step must equal the number of writers, so that each value of k belongs to one of them.
      for (std::size_t k = static_cast<std::size_t>(w); writing; k += 4) {
        auto [a, b] = pairs[k % pairs.size()];
        // The direction flips after each pass over the pairs. With 10 pairs, writer 0 takes k = 0,
        // 4 and 8 forth; k = 12 is then pair 2 in the second pass and goes back.
        bool forth = (k / pairs.size()) % 2 == 0;
        auto started = SteadyClock::now();
        bool ok = forth ? privateMessage(*a, *b) : privateMessage(*b, *a);
        long long took = microsSince(started);
        ok ? ++privateSent : ++privateFailed;
        // Locked after the time was taken, so waiting here is not part of the sample. Failed sends
        // leave a sample too.
        std::lock_guard lock(privateSamplesLock);
        privateSamples.push_back(took);
      }
    });
  MessagePhase withConversations = runMessagePhase();
  // Each writer still finishes the request it is in, so the join can last as long as that
  // request's timeout.
  writing = false;
  for (auto& writer : writers) writer.join();
  long long sent = plain.sent;
  double messageWall = plain.wall;
  double serviceCpu = plain.cpu;

  // (d) The doorway storm: the watchers of the first place leave one every 2 ms, in the order
  // they arrived (the front of the doorway first, the order that costs most). How long the
  // service stays busy afterwards, and its CPU time.
  std::vector<Client*> doorway;
  // Only people without a seat leave, which keeps the seats taken for the planned stop.
  for (auto& client : clients)
    if (client.placeId == places.front().id && client.seatId.empty()) doorway.push_back(&client);
  double stormCpuBefore = cpuSeconds(service.pid());
  auto stormStarted = SteadyClock::now();
  for (Client* client : doorway) {
    onLoop(*client, [client] {
      client->socket->detach();
      client->socket->close();
    });
    std::this_thread::sleep_for(2ms);
  }
  double lastCpu = cpuSeconds(service.pid());
  auto lastChange = SteadyClock::now();
  // Watches CPU time as a sign of work still going on. The loop ends after one second without a
  // clear rise, or two minutes after the storm began.
  while (SteadyClock::now() - lastChange < 1s && SteadyClock::now() - stormStarted < 120s) {
    std::this_thread::sleep_for(100ms);
    double now = cpuSeconds(service.pid());
    // More than 0.02 s of CPU within about 100 ms, a fifth of one core, counts as busy; less is
    // taken for background activity.
    if (now > lastCpu + 0.02) lastChange = SteadyClock::now();
    lastCpu = now;
  }
  // Ends at the last busy moment, not at the end of the quiet second. It is never shorter than the
  // departures themselves: 300 watchers take at least 0.6 s.
  double stormBusy = std::chrono::duration<double>(lastChange - stormStarted).count();
  double stormCpu = lastCpu - stormCpuBefore;

  // (e) A planned stop with everyone else still connected: how long SIGTERM takes, and whether
  // the held seats were saved.
  int stillConnected = n - static_cast<int>(doorway.size());
  for (auto& client : clients)  // the service closes them all now: that is no failure
    onLoop(client, [&client] {
      // Detached but not closed: the connections have to stay open so that the stop is measured
      // with them.
      if (client.socket) client.socket->detach();
    });
  std::this_thread::sleep_for(200ms);
  auto stopStarted = SteadyClock::now();
  // If stop() yields no exit status, the report shows -2.
  int stopStatus = service.stop(SIGTERM, 10s).value_or(-2);
  double stopSeconds = std::chrono::duration<double>(SteadyClock::now() - stopStarted).count();
  std::size_t savedSeats = 0;
  bool savedFile = false;
  {
    std::ifstream held(service.dataDir() / "held-seats.json");
    // Read only after the stop. A missing file, malformed JSON or a "seats" entry that is not an
    // array leaves savedFile false, and the report says "NOT saved".
    Json saved = held ? Json::parse(held, nullptr, false) : Json();
    savedFile = saved.is_object() && saved.contains("seats") && saved["seats"].is_array();
    if (savedFile) savedSeats = saved["seats"].size();
  }

  // Once the loop threads have ended, no handler adds to the results any more, so the figures
  // below are final.
  stopLoops();

  std::vector<long long> samples;
  {
    std::lock_guard lock(shared.samplesLock);
    samples = shared.samples;
  }
  long long delivered = plain.delivered;
  std::printf(
      "presence benchmark: %d clients (%d seated, %zu places), %u cores, service --threads %d, %d client threads\n", n,
      seatedTarget, places.size(), std::thread::hardware_concurrency(), options.serviceThreads, options.loops);
  std::printf("  sign-in (challenge, session, profile): %.1f s for %d people\n", signInSeconds, n);
  std::printf("  connect, authenticate, hello: %.2f s for all\n", connectSeconds);
  // Samples are in microseconds and are divided by 1000 for the report. With no samples, all three
  // figures read 0.
  std::printf(
      "  (a) sit -> sat fan-out to %d watchers, %d rounds (%zu samples%s): p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
      watchers, options.rounds, samples.size(), lostRounds ? ", some rounds incomplete" : "",
      static_cast<double>(percentile(samples, 0.5)) / 1000.0, static_cast<double>(percentile(samples, 0.99)) / 1000.0,
      static_cast<double>(percentile(samples, 1.0)) / 1000.0);
  std::printf("  (b) room messages: %lld sent (%lld refused), %lld deliveries in %.1f s = %.0f deliveries/s;\n", sent,
              plain.refused, delivered, messageWall, static_cast<double>(delivered) / messageWall);
  std::printf("      service CPU %.2f s = %.0f deliveries per CPU-second (per core)\n", serviceCpu,
              serviceCpu > 0 ? static_cast<double>(delivered) / serviceCpu : 0.0);
  std::printf(
      "  (b') with conversations: %zu pairs (%d could not start), 4 writers: %lld private messages (%lld "
      "failed) = %.0f/s, p50 %.2f ms, p99 %.2f ms per send; %lld \"conversations-changed\" delivered\n",
      pairs.size(), pairFailures, privateSent.load(), privateFailed.load(),
      static_cast<double>(privateSent) / withConversations.wall,
      static_cast<double>(percentile(privateSamples, 0.5)) / 1000.0,
      static_cast<double>(percentile(privateSamples, 0.99)) / 1000.0, withConversations.conversationChanges);
  std::printf(
      "      room messages meanwhile: %lld sent (%lld refused), %lld deliveries in %.1f s = %.0f deliveries/s; "
      "service CPU %.2f s\n",
      withConversations.sent, withConversations.refused, withConversations.delivered, withConversations.wall,
      static_cast<double>(withConversations.delivered) / withConversations.wall, withConversations.cpu);
  // The growth is shared out over all clients, seated or not: from 20 MiB to 60 MiB with 1000
  // connections is 40960 KiB / 1000, printed as 41.0 KiB.
  std::printf("  (c) service memory: %.1f MiB idle, %.1f MiB with %d connections = %.1f KiB per connection\n",
              static_cast<double>(rssIdle) / 1048576.0, static_cast<double>(rssLoaded) / 1048576.0, n,
              static_cast<double>(rssLoaded - rssIdle) / 1024.0 / n);
  std::printf(
      "  (d) doorway storm: %zu watchers of one place left one every 2 ms; the service stayed busy %.1f s "
      "and used %.2f CPU-s\n",
      doorway.size(), stormBusy, stormCpu);
  std::printf("  (e) planned stop with %d connected: exit %d after %.2f s; held seats %s (%zu of %d seats)\n",
              stillConnected, stopStatus, stopSeconds, savedFile ? "saved" : "NOT saved", savedSeats, seatedTarget);
  std::fflush(stdout);
  // The report is printed even if rounds were lost; the exit status tells a calling script that
  // the fan-out figures are incomplete.
  return lostRounds ? 1 : 0;
}
