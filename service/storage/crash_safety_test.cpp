// Nothing acknowledged is lost when the process is killed outright in the middle of writing:
// accounts, profiles, avatars, blocks, token digests, private conversations, profile links, place
// history, mutes and reports are all there after a restart.
// accounts, profiles, avatars, blocks, token digests, private conversations, profile links,
// place history, moderation and product events are all there after a restart.

#include "common/base64.h"
#include "service/storage/database.h"
#include "service/base/random.h"
#include "service/testing/presence_steps.h"
#include "service/testing/service_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

// Fills a running service with one of each kind of record, keeps three threads writing, kills the
// process and starts it again on the same data. A write counts as acknowledged once its success
// status reached the test. Such writes must all be there, while the one request each thread may
// have had open at the kill can be kept or lost.
TEST(CrashSafety, AKilledServiceLosesNothingItAcknowledged) {
  TempDir data;
  ServiceProcess::Options options;
  options.dataDir = data.path();
  options.extraArgs = {"--conversation-limit", "0"};
  std::string why;
  auto service = ServiceProcess::start(options, why);
  ASSERT_TRUE(service) << why;

  // An unreadable answer becomes an empty object, which leads to an empty token, so the status
  // checks that follow fail instead of the parser.
  auto sessionOf = [&](const TestIdentity& identity) {
    return parseJsonObject(service->signIn(identity).body).value_or(Json::object());
  };
  auto ada = TestIdentity::generate();
  auto bob = TestIdentity::generate();
  Json adaSession = sessionOf(ada);
  Json bobSession = sessionOf(bob);
  std::string adaToken = jsonText(adaSession, "accessToken").value_or("");
  std::string bobToken = jsonText(bobSession, "accessToken").value_or("");
  std::string adaId = jsonText(adaSession["account"], "id").value_or("");
  std::string bobId = jsonText(bobSession["account"], "id").value_or("");
  ASSERT_EQ(service->authorized("PUT", "/v1/me/profile", bobToken, R"({"displayName":"Bob"})").status, 200);
  // "Ada 0" sets the pattern the renaming thread continues, and the number is cut out of the name
  // after the restart.
  ASSERT_EQ(service->authorized("PUT", "/v1/me/profile", adaToken, R"({"displayName":"Ada 0","city":"Porto"})").status,
            200);
  std::vector<std::uint8_t> image(4096, 0x33);
  // FF D8 FF is how a JPEG begins; the rest is filler. The 4096 bytes are compared by size after
  // the restart.
  image[0] = 0xFF, image[1] = 0xD8, image[2] = 0xFF;
  auto avatar =
      service->authorized("POST", "/v1/me/avatar", adaToken,
                          toJsonText(Json{{"dataUrl", "data:image/jpeg;base64," + base64::encodeStandard(image)}}));
  ASSERT_EQ(avatar.status, 200);
  std::string avatarUrl = jsonText(parseJsonObject(avatar.body).value()["account"], "avatarUrl").value_or("");
  ASSERT_EQ(service->authorized("PUT", "/v1/me/blocks/" + bobId, adaToken).status, 200);

  // Ada and Cy met in a room and talk privately.
  auto cy = TestIdentity::generate();
  Json cySession = sessionOf(cy);
  std::string cyToken = jsonText(cySession, "accessToken").value_or("");
  std::string cyId = jsonText(cySession["account"], "id").value_or("");
  ASSERT_EQ(service->authorized("PUT", "/v1/me/profile", cyToken, R"({"displayName":"Cy"})").status, 200);
  // Both have to be in the same place before the first message, since the store refuses a request
  // between people who do not share one.
  auto adaSeat = enterPlace(service->port(), adaToken, "reading-room", why);
  auto cySeat = enterPlace(service->port(), cyToken, "reading-room", why);
  ASSERT_TRUE(adaSeat && cySeat) << why;
  ASSERT_TRUE(sitOn(*adaSeat, "tl1") && sitOn(*cySeat, "tl2"));
  // Each call creates its own client message id, so no message is taken for a repeat of an earlier
  // one. The writer thread below uses it too.
  auto sendToCy = [&](const std::string& text) {
    return service->authorized(
        "POST", "/v1/conversations/messages", adaToken,
        toJsonText(Json{{"accountId", cyId}, {"text", text}, {"clientMessageId", randomUuid()}}));
  };
  // This one is a request. Cy has to accept it before the writer thread starts, because a second
  // message from Ada would be refused while the request waits.
  ASSERT_EQ(sendToCy("message 0").status, 200);
  ASSERT_EQ(
      service->authorized("POST", "/v1/conversations/" + adaId + "/answer", cyToken, R"({"answer":"accept"})").status,
      200);

  // Her public profile: links, a private history, the day she sat (written every couple of seconds).
  ASSERT_EQ(service
                ->authorized("PUT", "/v1/me/profile-links", adaToken,
                             R"({"links":[{"url":"https://github.com/ada"},{"url":"https://ada.example"}]})")
                .status,
            200);
  ASSERT_EQ(service->authorized("PUT", "/v1/me/profile-history", adaToken, R"({"visible":false})").status, 200);
  // The service is a parameter so that the same question can be put to the first process and to
  // the restarted one.
  auto ownProfile = [&](ServiceProcess& from) {
    return parseJsonObject(from.authorized("GET", "/v1/profiles/" + adaId, adaToken).body)
        .value_or(Json::object())["profile"];
  };
  // The day is recorded a little after she sits down, so this asks up to 50 times with 100 ms
  // between, about five seconds, and the assertion below decides.
  for (int i = 0; i < 50 && ownProfile(*service)["history"].value("totalDays", 0) == 0; ++i)
    std::this_thread::sleep_for(100ms);
  // Taken once the day is counted, and compared with the restarted service's answer for both links
  // and history.
  Json profileBefore = ownProfile(*service);
  ASSERT_EQ(profileBefore["history"]["totalDays"], 1);
  // Cy moderates: a message-mute of Bob, signed with Cy's key.
  auto granted = runServiceCommand(
      {"admin", "--data", data.path().string(), "--assets", LANTERNBY_DATA_DIR, "grant", cyId, "moderate"});
  ASSERT_EQ(granted.status, 0) << granted.err;
  // Muting takes two steps: the service issues a message describing the action, and the moderator
  // sends back its id with a signature over exactly that text.
  auto issued =
      parseJsonObject(
          service
              ->authorized(
                  "POST", "/v1/moderation/challenge", cyToken,
                  toJsonText(Json{{"accountId", bobId}, {"kind", "message-mute"}, {"reason", "Spam"}, {"note", ""}}))
              .body)
          .value_or(Json::object());
  auto muted = service->authorized("POST", "/v1/moderation/action", cyToken,
                                   toJsonText(Json{{"challengeId", issued["challengeId"]},
                                                   {"publicKey", cy.publicKeyText()},
                                                   {"signature", cy.sign(jsonText(issued, "message").value_or(""))}}));
  ASSERT_EQ(muted.status, 200) << muted.body;
  // Sent exactly once, so the count at the end shows a lost event as 0 and a doubled one as 2.
  ASSERT_EQ(service->authorized("POST", "/v1/product-actions", adaToken, R"({"event":"screen opened"})").status, 204);

  // She mutes Cy's reactions and reports someone.
  ASSERT_EQ(service
                ->authorized("PUT", "/v1/me/mutes/" + cyId, adaToken,
                             R"({"reactions":true,"roomMessages":false,"hideFromRoomConversation":true})")
                .status,
            200);
  Json mutesBefore = parseJsonObject(service->authorized("GET", "/v1/me/mutes", adaToken).body).value()["mutes"];
  ASSERT_EQ(
      service
          ->authorized("POST", "/v1/reports", adaToken,
                       toJsonText(Json{{"accountId", bobId}, {"category", "Spam"}, {"note", "kept"}, {"block", false}}))
          .status,
      200);

  // Writers keep going until the process disappears under them.
  std::atomic<bool> stop{false};
  // Zero matches "Ada 0", the name saved before the threads start.
  std::atomic<int> lastAckedName{0};
  std::mutex newcomersMutex;
  std::vector<std::pair<TestIdentity, std::string>> ackedNewcomers;
  // The number is stored only after the 200, so it never runs ahead of what was acknowledged. With
  // one request at a time, the database can be at most one name further on. The first failed
  // answer ends the loop, which is how the thread notices the kill.
  std::thread renamer([&] {
    for (int i = 1; !stop; ++i) {
      auto saved =
          service->authorized("PUT", "/v1/me/profile", adaToken,
                              toJsonText(Json{{"displayName", "Ada " + std::to_string(i)}, {"city", "Porto"}}));
      if (saved.status != 200) break;
      lastAckedName = i;
    }
  });
  // Signing in with a new key creates the account, and key and id are noted together once the
  // answer is in. The lock covers just the append, not the request, so the waiting loop can read
  // the count meanwhile.
  std::thread arrivals([&] {
    while (!stop) {
      auto identity = TestIdentity::generate();
      auto answer = service->signIn(identity);
      if (answer.status != 200) break;
      std::string id = jsonText(parseJsonObject(answer.body).value()["account"], "id").value_or("");
      std::lock_guard lock(newcomersMutex);
      ackedNewcomers.emplace_back(identity, id);
    }
  });
  // Counts like the renamer: the last message answered with 200, with at most one more on its way.
  std::atomic<int> lastAckedMessage{0};
  std::thread writer([&] {
    for (int i = 1; !stop; ++i) {
      if (sendToCy("message " + std::to_string(i)).status != 200) break;
      lastAckedMessage = i;
    }
  });
  // The wait below needs 20 names, 10 newcomers and 20 messages acknowledged, so all three threads
  // have real work behind them when the process dies.
  auto newcomers = [&] {
    std::lock_guard lock(newcomersMutex);
    return ackedNewcomers.size();
  };
  while (lastAckedName < 20 || newcomers() < 10 || lastAckedMessage < 20) std::this_thread::sleep_for(10ms);
  // Killed before `stop` is set, while the threads are still sending. The other way round they
  // could finish their requests first, and nothing would be interrupted.
  service->killHard();
  stop = true;
  // Once all three have ended, the counters and the newcomer list no longer change, so the checks
  // below read the list without its mutex.
  renamer.join();
  arrivals.join();
  writer.join();

  // The same options point to the same data directory, so this start has to recover what the
  // killed process left behind.
  auto restarted = ServiceProcess::start(options, why);
  ASSERT_TRUE(restarted) << why;

  // The token issued before the crash still works: its digest was kept.
  auto blocks = restarted->authorized("GET", "/v1/me/blocks", adaToken);
  ASSERT_EQ(blocks.status, 200) << blocks.body;
  EXPECT_EQ(parseJsonObject(blocks.body).value()["blocks"], (Json::array({Json{{"id", bobId}, {"name", "Bob"}}})));

  // The profile holds the last acknowledged name, or the one being written at the kill.
  auto after = parseJsonObject(restarted->signIn(ada).body).value();
  EXPECT_EQ(jsonText(after["account"], "id"), adaId);
  std::string name = jsonText(after["account"], "displayName").value_or("");
  // Cuts off the four characters of "Ada ", so "Ada 37" gives 37.
  int kept = std::stoi(name.substr(4));
  EXPECT_GE(kept, lastAckedName.load()) << name;
  // If 37 was the last one answered, 38 is right as well: it may have been saved just before the
  // kill, with its answer lost.
  EXPECT_LE(kept, lastAckedName.load() + 1) << name;
  EXPECT_EQ(jsonText(after["account"], "city"), "Porto");

  auto served = restarted->request("GET", avatarUrl);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body.size(), image.size());

  EXPECT_EQ(ownProfile(*restarted)["links"], profileBefore["links"]);
  EXPECT_EQ(ownProfile(*restarted)["history"], profileBefore["history"]);

  // The whole answer is compared with the one taken before the kill, so a changed flag would show
  // as well as a missing entry.
  EXPECT_EQ(parseJsonObject(restarted->authorized("GET", "/v1/me/mutes", adaToken).body).value()["mutes"], mutesBefore);
  auto reports =
      runServiceCommand({"admin", "--data", data.path().string(), "--assets", LANTERNBY_DATA_DIR, "reports"});
  EXPECT_EQ(reports.status, 0) << reports.err;
  EXPECT_NE(reports.out.find("\"note\":\"kept\""), std::string::npos) << reports.out;

  // The conversation holds every acknowledged message, in order, and perhaps the one in flight.
  auto history = restarted->authorized("GET", "/v1/conversations/" + adaId + "/messages", cyToken);
  ASSERT_EQ(history.status, 200) << history.body;
  Json page = parseJsonObject(history.body).value()["messages"];
  ASSERT_FALSE(page.empty());
  // Cuts off the eight characters of "message ". The fallback gives -1, which fails the next check
  // because at least 20 messages were acknowledged.
  int newest = std::stoi(jsonText(page.back(), "text").value_or("message -1").substr(8));
  EXPECT_GE(newest, lastAckedMessage.load());
  EXPECT_LE(newest, lastAckedMessage.load() + 1);
  // Neighbours must differ by exactly one, so a gap, a repeat or a swap within the returned page
  // fails.
  for (std::size_t i = 1; i < page.size(); ++i)
    EXPECT_EQ(std::stoi(page[i]["text"].get<std::string>().substr(8)),
              std::stoi(page[i - 1]["text"].get<std::string>().substr(8)) + 1);

  // Every account whose creation was answered still belongs to its key.
  for (const auto& [identity, id] : ackedNewcomers) {
    // A lost account would not make the sign-in fail, since an unknown key simply gets a new
    // account. Comparing the ids is what reveals it.
    auto again = parseJsonObject(restarted->signIn(identity).body).value_or(Json::object());
    EXPECT_EQ(jsonText(again["account"], "id"), id);
  }

  // The service has to end before the test opens its database file directly.
  ASSERT_TRUE(restarted->stop(SIGTERM, 5s));
  auto db = Database::open(data.path() / "lanternby.db");
  ASSERT_TRUE(db);
  auto guard = (*db)->lock();
  Statement check = (*db)->prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check.step());
  EXPECT_EQ(check.text(0), "ok");
  // One query checks two effects of the mute: the record of who did it to whom, and the end time
  // set on Bob's account. IS NOT NULL turns that time into 1 or 0, so its exact value does not
  // matter.
  Statement moderation = (*db)->prepare(
      "SELECT a.action, b.room_messages_muted_until_ms IS NOT NULL FROM moderation_actions a "
      "JOIN accounts b ON b.id = a.target_id WHERE a.target_id = ?1 AND a.actor_id = ?2");
  moderation.bind(1, bobId).bind(2, cyId);
  ASSERT_TRUE(moderation.step()) << "the moderation record survived";
  EXPECT_EQ(moderation.text(0), "message-mute");
  EXPECT_EQ(moderation.integer(1), 1) << "and so did the mute";
  Statement events = (*db)->prepare("SELECT COUNT(*) FROM product_events WHERE event = 'screen opened'");
  ASSERT_TRUE(events.step());
  EXPECT_EQ(events.integer(0), 1);
}

}  // namespace
}  // namespace lanternby::testing
