// Moderation over real HTTP and WebSocket frames: challenges signed by the moderator's own key,
// single use and short-lived; each action's effect on the person and the room; and the refusals
// (missing power, replayed or forged signature, malformed request, stale evidence).

#include "service/base/clock.h"
#include "service/storage/database.h"
#include "service/storage/moderation_store.h"
#include "service/testing/service_fixture.h"
#include "service/testing/websocket_client.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

// Helpers for the steps of a moderation: grant a power, ask for a challenge, sign it, send the
// proof. They are separate so that a test can spoil one step and keep the others right.
class ModerationTest : public ServiceFixture {
 protected:
  SignedIn owner(const std::string& name, const std::string& power = "moderate") {
    SignedIn person = activePerson(name);
    // Powers come from the service's admin command, not from the HTTP interface. A failed grant
    // marks the test as failed but does not stop it.
    auto granted = admin({"grant", person.id, power});
    EXPECT_EQ(granted.status, 0) << granted.err;
    return person;
  }

  net::ClientResponse challenge(const SignedIn& actor, const Json& action) {
    return service().authorized("POST", "/v1/moderation/challenge", actor.token, toJsonText(action));
  }

  // The proof a session provider sends: the challenge signed by `signer`'s key.
  static std::string proof(const net::ClientResponse& issued, const TestIdentity& signer) {
    // The text to sign is the `message` of the answer, taken exactly as the service sent it. The
    // proof names the challenge by its id and does not repeat the action, so the service has to
    // remember what was asked.
    Json challenge = body(issued);
    return toJsonText(Json{{"challengeId", challenge["challengeId"]},
                           {"publicKey", signer.publicKeyText()},
                           {"signature", signer.sign(jsonText(challenge, "message").value_or(""))}});
  }

  // The whole flow: challenge, signature, action.
  net::ClientResponse act(const SignedIn& actor, const Json& action,
                          const std::string& path = "/v1/moderation/action") {
    // The status is checked before signing, so a refused challenge shows up here with its own body
    // and not just as a bad proof later.
    auto issued = challenge(actor, action);
    EXPECT_EQ(issued.status, 200) << issued.body;
    return service().authorized("POST", path, actor.token, proof(issued, actor.identity));
  }

  // No duration is given, which leaves the choice to the service; tests that need a certain one
  // add it through with().
  static Json card(const std::string& target, const std::string& kind) {
    return Json{{"accountId", target}, {"kind", kind}, {"reason", "Spam"}, {"note", "seen twice"}};
  }

  // `base` is a copy, so the caller's card stays as it was. A key in `extra` replaces the same key
  // and a new one is added: a `note` of 301 characters takes the place of "seen twice", while
  // `duration` comes on top.
  static Json with(Json base, const Json& extra) {
    base.update(extra);
    return base;
  }

  std::vector<ModerationRecord> recordsFor(const std::string& target) {
    // Reads the service's own database file while the service runs, so the tests see what was
    // stored and not what an answer claims. If it cannot be opened the list is empty, but the
    // failed expectation keeps a check for "no records" from passing unnoticed.
    auto db = Database::open(service().dataDir() / "lanternby.db");
    EXPECT_TRUE(db);
    return db ? ModerationStore(**db).forTarget(target) : std::vector<ModerationRecord>{};
  }
};

TEST_F(ModerationTest, ChallengesNameTheActionAndAreOnlyForPeopleWithThePower) {
  auto mod = owner("Mo");
  auto ann = activePerson("Ann");
  auto issued = challenge(mod, Json{{"accountId", ann.id},
                                    {"kind", "profile-reset"},
                                    {"reason", "Inappropriate profile or content"},
                                    {"note", ""},
                                    {"fields", {"links", "displayName"}}});
  ASSERT_EQ(issued.status, 200) << issued.body;
  std::string message = jsonText(body(issued), "message").value_or("");
  std::string id = jsonText(body(issued), "challengeId").value_or("");
  // The signed text carries the challenge id, the moderator, the kind and the target, with "-" for
  // a part that has no value. The fields are expected as displayName,links although the request
  // sent links first, so their order does not follow the request.
  EXPECT_TRUE(message.starts_with("lanternby-moderation-v1:" + id + ":" + mod.id + ":profile-reset:" + ann.id +
                                  ":-:displayName,links:"))
      << message;
  EXPECT_LE(message.size(), 2048u);
  // Spaces and control characters fail the lower bound or equal 0x7F. A byte from 0x80 up fails
  // too: it is negative where char is signed and too large where it is not.
  EXPECT_TRUE(std::all_of(message.begin(), message.end(), [](char c) { return c > 0x20 && c < 0x7F; }));

  auto plain = activePerson("Pat");
  auto banner = owner("Bea", "ban");
  // Each row is a request, the one who sends it and the refusal expected. A body without a `kind`
  // asks for a ban, which is why the row with just an accountId is forbidden to someone who may
  // moderate but not ban. Acting on oneself counts as a malformed request (400), acting on another
  // owner as a missing right (403).
  struct Case {
    const SignedIn* actor;
    Json body;
    int status;
    std::string error;
  } cases[] = {
      {&plain, card(ann.id, "suspension"), 403, "forbidden"},
      {&banner, card(ann.id, "suspension"), 403, "forbidden"},  // ban is not moderate
      {&mod, Json{{"accountId", ann.id}}, 403, "forbidden"},    // moderate is not ban
      {&mod, card(mod.id, "suspension"), 400, "invalid-moderation-request"},
      {&mod, card(banner.id, "suspension"), 403, "forbidden"},  // owners do not act on owners
      {&mod, card("5b0cbbc4-7d43-4a4e-9d0e-6c1f3c8d1e2a", "suspension"), 404, "not-found"},
      {&mod, card(ann.id, "kick"), 400, "invalid-moderation-request"},
      {&mod, with(card(ann.id, "room-removal"), Json{{"duration", "1h"}}), 400, "invalid-moderation-request"},
      {&mod, with(card(ann.id, "suspension"), Json{{"duration", "2h"}}), 400, "invalid-moderation-request"},
      {&mod, card(ann.id, "profile-reset"), 400, "invalid-moderation-request"},  // no fields
      {&mod, with(card(ann.id, "profile-reset"), Json{{"fields", Json::array()}}), 400, "invalid-moderation-request"},
      {&mod, with(card(ann.id, "profile-reset"), Json{{"fields", {"avatar", "avatar"}}}), 400,
       "invalid-moderation-request"},
      {&mod, with(card(ann.id, "message-mute"), Json{{"fields", {"avatar"}}}), 400, "invalid-moderation-request"},
      {&mod, with(card(ann.id, "message-mute"), Json{{"note", std::string(301, 'x')}}), 400,
       "invalid-moderation-request"},
      {&mod, with(card(ann.id, "message-mute"), Json{{"reason", "Boredom"}}), 400, "invalid-moderation-request"},
      {&mod, with(card(ann.id, "message-mute"), Json{{"extra", 1}}), 400, "invalid-moderation-request"},
      {&mod, with(card(ann.id, "message-mute"), Json{{"messageId", "5b0cbbc4-7d43-4a4e-9d0e-6c1f3c8d1e2a"}}), 410,
       "message-evidence-expired"},
      {&mod, card("not-a-uuid", "message-mute"), 400, "invalid-moderation-request"},
  };
  // The body is printed with a failure, since the rows share these two checks and nothing else
  // would tell which one failed.
  for (const auto& c : cases) {
    auto answer = challenge(*c.actor, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body.dump();
    EXPECT_EQ(errorOf(answer), c.error) << c.body.dump();
  }
  // Text that is not JSON gets the same error name as a well-formed body with wrong contents.
  auto malformed = service().authorized("POST", "/v1/moderation/challenge", mod.token, "{");
  EXPECT_EQ(errorOf(malformed), "invalid-moderation-request");
  // Sent without a token: the caller is unknown, so the answer is 401 and not the 403 of a known
  // person without the power.
  EXPECT_EQ(service().request("POST", "/v1/moderation/challenge", toJsonText(card(ann.id, "suspension"))).status, 401);
  EXPECT_TRUE(recordsFor(ann.id).empty()) << "nothing was applied";
}

TEST_F(ModerationTest, OnlyTheModeratorsOwnSignatureOfAFreshUnusedChallengeActs) {
  auto mod = owner("Mo");
  auto other = owner("Ola");
  auto ann = activePerson("Ann");
  Json mute = card(ann.id, "message-mute");
  // Sends any proof as any caller to any path, which act() cannot do: it signs with the actor's
  // own key.
  auto post = [&](const SignedIn& caller, const std::string& path, const std::string& body) {
    return service().authorized("POST", path, caller.token, body);
  };
  auto expectRefused = [&](const net::ClientResponse& answer, int status, const std::string& error) {
    EXPECT_EQ(answer.status, status) << answer.body;
    EXPECT_EQ(errorOf(answer), error);
  };

  // Signed by a key that is not the moderator's: refused, and the challenge is spent.
  auto issued = challenge(mod, mute);
  // The order of these two matters. The second proof is correct and would be accepted on a fresh
  // challenge; its 410 shows that the failed first try used the challenge up.
  expectRefused(post(mod, "/v1/moderation/action", proof(issued, TestIdentity::generate())), 403,
                "invalid-moderation-signature");
  expectRefused(post(mod, "/v1/moderation/action", proof(issued, mod.identity)), 410, "moderation-challenge-expired");

  // Another moderator presenting this one's signed challenge.
  issued = challenge(mod, mute);
  // Ola has the moderate power herself and the signature is genuine, so what is refused is the
  // mismatch between the caller and the person the challenge was issued to.
  expectRefused(post(other, "/v1/moderation/action", proof(issued, mod.identity)), 403, "invalid-moderation-signature");

  // A card challenge presented as a ban.
  issued = challenge(mod, mute);
  // Mo has no ban power either, yet the expected error is the one for the signature and not
  // "forbidden".
  expectRefused(post(mod, "/v1/moderation/ban", proof(issued, mod.identity)), 403, "invalid-moderation-signature");

  // A signature over another text (the client's own choice of message).
  issued = challenge(mod, mute);
  // Only the signature is replaced. The challenge id and the public key stay right, so the refusal
  // can come from nothing but the signed text.
  Json forged = parseJsonObject(proof(issued, mod.identity)).value();
  forged["signature"] = mod.identity.sign("lanternby-moderation-v1:anything");
  expectRefused(post(mod, "/v1/moderation/action", toJsonText(forged)), 403, "invalid-moderation-signature");

  // Malformed proofs, and a challenge past its two minutes.
  expectRefused(post(mod, "/v1/moderation/action", "{}"), 400, "invalid-moderation-request");
  issued = challenge(mod, mute);
  // 121,000 ms is one second more than the two minutes (120,000 ms). The challenge has to be
  // issued before the clock moves, and the offset goes back to 0 afterwards so that the later
  // steps run at normal time.
  ASSERT_EQ(admin({"clock-offset", "121000"}).status, 0);
  expectRefused(post(mod, "/v1/moderation/action", proof(issued, mod.identity)), 410, "moderation-challenge-expired");
  ASSERT_EQ(admin({"clock-offset", "0"}).status, 0);

  // The power is checked again when the action is applied.
  issued = challenge(mod, mute);
  // Revoked between the challenge and the proof, so the signature is good and the power is what is
  // missing. Mo cannot moderate from here on, which is why the last part acts as Ola.
  ASSERT_EQ(admin({"revoke", mod.id, "moderate"}).status, 0);
  expectRefused(post(mod, "/v1/moderation/action", proof(issued, mod.identity)), 403, "forbidden");
  EXPECT_TRUE(recordsFor(ann.id).empty());

  // Done right, once: a replay of the same proof is refused.
  issued = challenge(other, mute);
  // Kept as one string so that the replay sends exactly the same bytes as the accepted request.
  std::string good = proof(issued, other.identity);
  auto applied = post(other, "/v1/moderation/action", good);
  EXPECT_EQ(applied.status, 200) << applied.body;
  expectRefused(post(other, "/v1/moderation/action", good), 410, "moderation-challenge-expired");
  auto records = recordsFor(ann.id);
  // Stops the test if the count is wrong, because the lines below index into the list.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].actorId, other.id);
  EXPECT_EQ(records[0].action, "message-mute");
  EXPECT_EQ(records[0].reason, "Spam");
  EXPECT_EQ(records[0].note, "seen twice");
  // The card named no duration, so this is what the service gives a message mute by default.
  EXPECT_EQ(records[0].duration, "24h");
}

TEST_F(ModerationTest, TooManyChallengesAreRefused) {
  auto mod = owner("Mo");
  auto ann = activePerson("Ann");
  int limited = 0;
  // Asking is enough to count; none of these challenges is signed or used. At least 4 refusals in
  // 35 requests means that at most 31 got through, which leaves the exact number open.
  for (int i = 0; i < 35; ++i)
    if (errorOf(challenge(mod, card(ann.id, "room-removal"))) == "owner-rate-limited") ++limited;
  EXPECT_GE(limited, 4);
}

TEST_F(ModerationTest, ARemovedPersonLeavesTheRoomAndMayNotComeBackForAWhile) {
  auto mod = owner("Mo");
  auto ann = activePerson("Ann");
  auto cy = activePerson("Cy");
  auto modClient = enter(mod);
  auto annClient = enter(ann);
  auto cyClient = enter(cy);
  ASSERT_TRUE(modClient && annClient && cyClient);
  sit(*annClient, "tl1");
  // Waits until Cy has seen Ann sit down, so the removal below acts on someone the room already
  // shows.
  ASSERT_TRUE(cyClient->receiveType("sat", 10s));

  auto applied = act(mod, card(ann.id, "room-removal"));
  ASSERT_EQ(applied.status, 200) << applied.body;
  Json left = next(*cyClient, "left");
  EXPECT_EQ(left["id"], ann.id);
  EXPECT_EQ(left["reason"], "removed");
  // Ann's connection stays open after the removal: she gets an error on it, and the same socket is
  // used below to ask for the room again.
  Json refused = next(*annClient, "error");
  EXPECT_EQ(refused["reason"], "room-closed");
  EXPECT_EQ(refused["roomId"], "reading-room");
  annClient->sendText(R"({"t":"hello","roomId":"reading-room"})");
  EXPECT_EQ(next(*annClient, "error")["reason"], "room-closed") << "ten minutes away";
  auto records = recordsFor(ann.id);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].placeId, "reading-room");

  // In her lobby that place reads as full, for her alone; another place is open to her.
  auto fullFor = [](const Json& lobby) {
    // A room without a `full` key counts as not full.
    std::vector<std::string> full;
    for (const Json& room : lobby["rooms"])
      if (room.value("full", false)) full.push_back(room["id"].get<std::string>());
    return full;
  };
  cyClient->sendText(R"({"t":"watch-lobby"})");
  // Cy looks at the same lobby and finds no room full, so the mark on Ann's list depends on who is
  // watching.
  EXPECT_EQ(fullFor(next(*cyClient, "lobby")), std::vector<std::string>{});
  annClient->sendText(R"({"t":"watch-lobby"})");
  Json lobby = next(*annClient, "lobby");
  EXPECT_EQ(fullFor(lobby), std::vector<std::string>{"reading-room"});
  for (const Json& room : lobby["rooms"]) {
    // Skips the barred room and tries the first other one; the break below keeps it to a single
    // entry.
    if (room["id"] == "reading-room") continue;
    annClient->sendText(toJsonText(Json{{"t", "hello"}, {"roomId", room["id"]}}));
    EXPECT_TRUE(annClient->receiveType("welcome", 10s)) << room.dump();
    break;
  }
}

// The refusal is kept with the moderation record, so a restart does not lift it, and the
// other places stay open.
TEST_F(ModerationTest, ARemovalOutlivesARestartOfTheService) {
  auto mod = owner("Mo");
  auto ann = activePerson("Ann");
  auto modClient = enter(mod);
  auto annClient = enter(ann);
  ASSERT_TRUE(modClient && annClient);
  sit(*annClient, "tl1");
  ASSERT_EQ(act(mod, card(ann.id, "room-removal")).status, 200);
  // Both clients are let go before the service is asked to stop.
  annClient.reset();
  modClient.reset();
  ASSERT_TRUE(service().stop(SIGTERM, 10s));

  std::string why;
  ServiceProcess::Options options;
  // The same data directory is all that the two processes share, so a refusal after the start must
  // come from what was stored there.
  options.dataDir = service().dataDir();
  auto restarted = ServiceProcess::start(options, why);
  ASSERT_TRUE(restarted) << why;
  // Ann's token from before the restart is used again, and the port is the new process's own.
  // Entering the second room first shows that she is not kept out everywhere; the hello that
  // follows then asks for the barred room on the same connection.
  auto back = enterPlace(restarted->port(), ann.token, "reading-room-2", why);
  ASSERT_TRUE(back) << why;
  back->sendText(R"({"t":"hello","roomId":"reading-room"})");
  Json refused = next(*back, "error");
  EXPECT_EQ(refused["reason"], "room-closed");
  EXPECT_EQ(refused["roomId"], "reading-room");
}

TEST_F(ModerationTest, AMutedPersonStaysSeatedButCannotPostInTheRoom) {
  auto mod = owner("Mo");
  auto ann = activePerson("Ann");
  auto annClient = enter(ann);
  ASSERT_TRUE(annClient);
  sit(*annClient, "tl1");
  // Mo has not entered the room: a moderator need not be present to act.
  auto applied = act(mod, with(card(ann.id, "message-mute"), Json{{"duration", "1h"}}));
  ASSERT_EQ(applied.status, 200) << applied.body;
  (void)next(*annClient, "account");
  annClient->sendText(R"({"t":"room-message","text":"still here?"})");
  EXPECT_TRUE(annClient->receiveType("room-message-muted", 10s));
  // A second hello for the room she is in brings a fresh welcome, whose list of occupants shows
  // whether the mute has cost her her presence there.
  annClient->sendText(R"({"t":"hello","roomId":"reading-room"})");
  Json welcome = next(*annClient, "welcome");
  bool seated = false;
  for (const Json& occupant : welcome["occupants"]) seated = seated || occupant["id"] == ann.id;
  EXPECT_TRUE(seated);
  auto records = recordsFor(ann.id);
  ASSERT_EQ(records.size(), 1u);
  // The duration asked for is stored in place of the default of 24h.
  EXPECT_EQ(records[0].duration, "1h");
}

TEST_F(ModerationTest, AProfileResetClearsWhatWasChosenAndSendsIdentityChangesToReview) {
  auto mod = owner("Mo");
  auto ann = activePerson("Ann");
  auto cy = activePerson("Cy");
  // Gives Ann a city and a country first, so that the reset has something to clear.
  ASSERT_EQ(service()
                .authorized("PUT", "/v1/me/profile", ann.token,
                            toJsonText(Json{{"displayName", "Ann"}, {"city", "Lisbon"}, {"country", "pt"}}))
                .status,
            200);
  auto annClient = enter(ann);
  auto cyClient = enter(cy);
  ASSERT_TRUE(annClient && cyClient);
  sit(*annClient, "tl1");
  ASSERT_TRUE(cyClient->receiveType("sat", 10s));

  ASSERT_EQ(service()
                .authorized("PUT", "/v1/me/profile-links", ann.token,
                            toJsonText(Json{{"links", {{{"url", "https://github.com/ann"}}}}}))
                .status,
            200);

  // Location and links only: she stays, seen without them.
  auto applied = act(mod, with(card(ann.id, "profile-reset"), Json{{"fields", {"links", "location"}}}));
  ASSERT_EQ(applied.status, 200) << applied.body;
  // Read with Cy's token, so this is the profile as another person gets it: an empty list, not a
  // missing key.
  EXPECT_EQ(body(service().authorized("GET", "/v1/profiles/" + ann.id, cy.token))["profile"]["links"], Json::array());
  Json updated = next(*cyClient, "updated")["occupant"];
  EXPECT_EQ(updated["id"], ann.id);
  // The occupant's location keys are gone altogether, unlike the account below, where cleared
  // values are null.
  EXPECT_FALSE(updated.contains("place"));
  EXPECT_FALSE(updated.contains("origin"));

  // Her name: back to review, off the room, and her app is told why.
  applied = act(mod, with(card(ann.id, "profile-reset"), Json{{"fields", {"displayName"}}}));
  ASSERT_EQ(applied.status, 200) << applied.body;
  Json stop = next(*annClient, "profile-reset-required");
  EXPECT_TRUE(stop["account"]["displayName"].is_null());
  // 1000 is WebSocket's normal closure. The reason is in the message before it, so that message
  // has to be read first.
  EXPECT_EQ(annClient->waitClosed(5s), 1000);
  Json left = next(*cyClient, "left");
  EXPECT_EQ(left["reason"], "profile-reset");
  // Signing in again still works and shows the stored account. The city is null from the first
  // reset, which the second one did not bring back.
  Json account = signIn(ann.identity).session["account"];
  EXPECT_EQ(account["status"], "onboarding");
  EXPECT_TRUE(account["displayName"].is_null());
  EXPECT_TRUE(account["city"].is_null());
  ASSERT_EQ(recordsFor(ann.id).size(), 2u);
  // The name reset was the second action and stands at index 0, so the newest record comes first.
  EXPECT_EQ(recordsFor(ann.id)[0].fields, "displayName");
}

TEST_F(ModerationTest, ASuspensionEndsEverySessionAndTellsTheRoom) {
  auto mod = owner("Mo");
  auto ann = activePerson("Ann");
  auto cy = activePerson("Cy");
  auto annClient = enter(ann);
  auto cyClient = enter(cy);
  ASSERT_TRUE(annClient && cyClient);
  sit(*annClient, "tl1");
  ASSERT_TRUE(cyClient->receiveType("sat", 10s));

  auto applied = act(mod, with(card(ann.id, "suspension"), Json{{"duration", "7d"}}));
  ASSERT_EQ(applied.status, 200) << applied.body;
  Json banned = next(*annClient, "account-banned");
  auto until = parseIso8601(jsonText(banned, "until").value_or(""));
  // Has to stop the test on failure, since the next line dereferences the value.
  ASSERT_TRUE(until);
  // Seven days are 7 × 86,400,000 = 604,800,000 ms. The minute of tolerance covers the time
  // between the ban and this check.
  EXPECT_NEAR(static_cast<double>(*until - SystemClock().nowMs()), 604'800'000.0, 60'000.0);
  EXPECT_TRUE(jsonText(banned, "reference").value_or("").starts_with("LB-"));
  EXPECT_EQ(next(*cyClient, "left")["reason"], "banned");
  EXPECT_EQ(service().authorized("GET", "/v1/me/blocks", ann.token).status, 401) << "her tokens are revoked";
  // A suspended person can still sign in with her key; the account's status is what tells her app
  // about the ban.
  EXPECT_EQ(signIn(ann.identity).session["account"]["status"], "temporarily_banned");
}

TEST_F(ModerationTest, ABanFromARoomMessageNeedsTheBanPowerAndTheTargetsOwnMessage) {
  auto banner = owner("Bea", "ban");
  auto ann = activePerson("Ann");
  auto cy = activePerson("Cy");
  auto annClient = enter(ann);
  auto cyClient = enter(cy);
  ASSERT_TRUE(annClient && cyClient);
  sit(*annClient, "tl1");
  sit(*cyClient, "tl2");
  annClient->sendText(R"({"t":"room-message","text":"buy my thing"})");
  // Cy's copy supplies the message id that serves as evidence. It must be read before she posts,
  // or the next read would return Ann's message in place of her own echo.
  std::string annMessage = jsonText(next(*cyClient, "room-message"), "id").value_or("");
  cyClient->sendText(R"({"t":"room-message","text":"hello"})");
  std::string cyMessage = jsonText(next(*cyClient, "room-message"), "id").value_or("");  // her own echo
  ASSERT_NE(cyMessage, annMessage);

  auto issued = challenge(banner, Json{{"accountId", ann.id}, {"messageId", annMessage}});
  ASSERT_EQ(issued.status, 200) << issued.body;
  // No kind was sent, yet the text to sign says permanent-ban, with "-" in both places that have
  // no value.
  EXPECT_NE(jsonText(body(issued), "message").value_or("").find(":permanent-ban:" + ann.id + ":-:-:"),
            std::string::npos);
  // Someone else's message is no evidence against her.
  auto wrong = challenge(banner, Json{{"accountId", ann.id}, {"messageId", cyMessage}});
  EXPECT_EQ(errorOf(wrong), "message-evidence-expired");
  // A ban challenge is not a card action.
  EXPECT_EQ(
      errorOf(service().authorized("POST", "/v1/moderation/action", banner.token, proof(issued, banner.identity))),
      "invalid-moderation-signature");

  // Asks for a new challenge, as the first one has already been presented on the wrong path.
  issued = challenge(banner, Json{{"accountId", ann.id}, {"messageId", annMessage}});
  auto applied = service().authorized("POST", "/v1/moderation/ban", banner.token, proof(issued, banner.identity));
  ASSERT_EQ(applied.status, 200) << applied.body;
  Json banned = next(*annClient, "account-banned");
  // A permanent ban has no end, so the key is absent; a suspension carries it.
  EXPECT_FALSE(banned.contains("until"));
  EXPECT_EQ(next(*cyClient, "left")["reason"], "banned");
  EXPECT_EQ(signIn(ann.identity).session["account"]["status"], "permanently_banned");
  auto records = recordsFor(ann.id);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].action, "permanent-ban");
  // The request named the message by its id alone, so the service looked up the text itself and
  // keeps it with the record.
  EXPECT_EQ(records[0].evidenceText, "buy my thing");
}

}  // namespace
}  // namespace lanternby::testing
