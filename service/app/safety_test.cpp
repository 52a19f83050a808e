// Personal mutes and reports over real HTTP, and the operators' commands for reports.

#include "service/base/clock.h"
#include "service/base/random.h"
#include "service/testing/service_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

// Helpers for muting and reporting as a given person and for reading reports back through the
// operators' command, so tests see what an operator would.
class SafetyTest : public ServiceFixture {
 protected:
  net::ClientResponse mute(const SignedIn& owner, const std::string& id, Json settings) {
    return service().authorized("PUT", "/v1/me/mutes/" + id, owner.token, toJsonText(settings));
  }
  Json mutes(const SignedIn& owner) { return body(service().authorized("GET", "/v1/me/mutes", owner.token))["mutes"]; }
  // Starts from a complete, valid report and lets `fields` replace or add keys: passing accountId
  // and note keeps category "Spam" and block false. A test for a missing field cannot use it,
  // since the defaults would fill the gap.
  net::ClientResponse report(const SignedIn& reporter, Json fields) {
    Json body{{"category", "Spam"}, {"note", ""}, {"block", false}};
    for (auto& [key, value] : fields.items()) body[key] = value;
    return service().authorized("POST", "/v1/reports", reporter.token, toJsonText(body));
  }
  // The reports the operators see, one JSON object per line.
  std::vector<Json> listedReports(bool all = false) {
    // Without --all the command leaves out resolved reports.
    auto listed = admin(all ? std::vector<std::string>{"reports", "--all"} : std::vector<std::string>{"reports"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::vector<Json> reports;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);)
      if (auto json = parseJsonObject(line)) reports.push_back(*json);
    return reports;
  }
};

// Follows one owner's list through creating, changing, ordering, deleting and blocking.
TEST_F(SafetyTest, MutesAreStoredPerOwnerAndNewestChangeFirst) {
  auto ann = activePerson("Ann");
  auto bob = activePerson("Bob");
  auto cy = activePerson("Cy");
  auto bobClient = enter(bob);
  ASSERT_TRUE(bobClient);

  auto saved = mute(ann, bob.id, {{"reactions", true}, {"roomMessages", false}, {"hideFromRoomConversation", false}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  Json first = body(saved)["mute"];
  EXPECT_EQ(first["id"], bob.id);
  EXPECT_EQ(first["name"], "Bob");
  EXPECT_EQ(first["reactions"], true);
  EXPECT_EQ(first["roomMessages"], false);
  EXPECT_EQ(first["hideFromRoomConversation"], false);
  EXPECT_TRUE(parseIso8601(first["createdAt"].get<std::string>()));
  // Waits for any text frame at all, not one type, so a notice under an unexpected name would fail
  // as well.
  EXPECT_FALSE(bobClient->receiveText(500ms)) << "the muted person is not told";

  // Leaves time for the clock to move on. Without the pause both changes could carry the same
  // timestamp, and the comparison below needs a later one.
  std::this_thread::sleep_for(5ms);
  Json changed = body(
      mute(ann, bob.id, {{"reactions", true}, {"roomMessages", true}, {"hideFromRoomConversation", true}}))["mute"];
  // Saving again changes the existing mute: its creation time stays and only the update time
  // advances. The ISO strings compare in time order.
  EXPECT_EQ(changed["createdAt"], first["createdAt"]);
  EXPECT_GT(changed["updatedAt"].get<std::string>(), first["updatedAt"].get<std::string>());
  std::this_thread::sleep_for(5ms);
  ASSERT_EQ(
      mute(ann, cy.id, {{"reactions", false}, {"roomMessages", true}, {"hideFromRoomConversation", false}}).status,
      200);
  Json listed = mutes(ann);
  ASSERT_EQ(listed.size(), 2u);
  // Cy was muted last and so comes first, although Bob's mute was also changed after it was
  // created.
  EXPECT_EQ(listed[0]["id"], cy.id);
  EXPECT_EQ(listed[1], changed);
  // A mute belongs to its owner alone; Bob gets no entry from being muted.
  EXPECT_EQ(mutes(bob), Json::array());

  ASSERT_EQ(service().authorized("DELETE", "/v1/me/mutes/" + cy.id, ann.token).status, 200);
  // Removing a mute that is already gone succeeds, so a client may repeat the request after a lost
  // answer.
  EXPECT_EQ(service().authorized("DELETE", "/v1/me/mutes/" + cy.id, ann.token).status, 200);
  ASSERT_EQ(mutes(ann).size(), 1u);
  // Blocking someone ends the mute: nothing of them shows any more.
  ASSERT_EQ(service().authorized("PUT", "/v1/me/blocks/" + bob.id, ann.token).status, 200);
  EXPECT_EQ(mutes(ann), Json::array());
}

// Separates a bad body, which gets one shared error, from a good body aimed at an account that
// cannot be muted.
TEST_F(SafetyTest, MuteRequestsThatBreakARuleAreRefused) {
  auto ann = activePerson("Ann");
  auto bob = activePerson("Bob");
  // In turn: hiding someone from the conversation while muting neither reactions nor messages, a
  // missing field, a string for a boolean, an array, and an empty body.
  for (std::string bad : {std::string(R"({"reactions":false,"roomMessages":false,"hideFromRoomConversation":true})"),
                          std::string(R"({"reactions":true,"roomMessages":false})"),
                          std::string(R"({"reactions":"yes","roomMessages":true,"hideFromRoomConversation":false})"),
                          std::string("[]"), std::string("")}) {
    auto refused = service().authorized("PUT", "/v1/me/mutes/" + bob.id, ann.token, bad);
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(errorOf(refused), "invalid-personal-mute") << bad;
  }
  Json valid{{"reactions", true}, {"roomMessages", true}, {"hideFromRoomConversation", false}};
  // The settings are valid in these three, so the error comes from the id: one's own, a
  // well-formed one without an account, and one that is not an id.
  EXPECT_EQ(errorOf(mute(ann, ann.id, valid)), "cannot-mute-self");
  EXPECT_EQ(errorOf(mute(ann, randomUuid(), valid)), "account-not-found");
  EXPECT_EQ(errorOf(mute(ann, "bob", valid)), "invalid-account-id");
  // None of the refusals left a mute behind.
  EXPECT_EQ(mutes(ann), Json::array());
}

// Takes two reports from the message to the operator's list, one with a room message as evidence
// and one with a first private message, then resolves one of them.
TEST_F(SafetyTest, ReportsKeepTheirEvidenceAndOperatorsResolveThem) {
  auto ann = activePerson("Ann");
  auto bob = activePerson("Bob");
  auto cy = activePerson("Cy");
  auto annClient = enter(ann);
  auto bobClient = enter(bob);
  auto cyClient = enter(cy);
  ASSERT_TRUE(annClient && bobClient && cyClient);
  // All three are seated before the first room message is sent.
  sit(*annClient, "tl1");
  sit(*bobClient, "tl2");
  sit(*cyClient, "tl3");

  bobClient->sendText(R"({"t":"room-message","text":"buy my things"})");
  // Ann's client also receives Bob's message, and its id is what she will cite. Reading it here
  // takes it off her queue, so the next room message she reads is her own.
  std::string bobMessage = next(*annClient, "room-message")["id"];
  annClient->sendText(R"({"t":"room-message","text":"please stop"})");
  std::string annMessage = next(*annClient, "room-message")["id"];  // her own echo
  ASSERT_FALSE(bobMessage.empty() || annMessage.empty());

  // The spaces around the note are there to be trimmed; the stored note is checked below.
  auto filed = report(ann, {{"accountId", bob.id}, {"messageId", bobMessage}, {"note", "  every few minutes  "}});
  ASSERT_EQ(filed.status, 200) << filed.body;
  std::string reportId = body(filed)["reportId"];
  // Evidence must be the reported person's own message.
  for (const std::string& wrong : {annMessage, randomUuid()}) {
    // Ann's own message exists but was not written by Bob, and the random id names none. Both get
    // the same 410, and neither adds a report.
    auto refused = report(ann, {{"accountId", bob.id}, {"messageId", wrong}});
    EXPECT_EQ(refused.status, 410);
    EXPECT_EQ(errorOf(refused), "message-evidence-expired");
  }

  // A first message as evidence, reported and blocked in one step.
  auto request = service().authorized(
      "POST", "/v1/conversations/messages", cy.token,
      toJsonText(Json{{"accountId", ann.id}, {"text", "hello there"}, {"clientMessageId", randomUuid()}}));
  ASSERT_EQ(request.status, 200) << request.body;
  // The service's id for the message, not the clientMessageId the sender chose.
  std::string requestId = body(request)["contact"]["messages"][0]["id"];
  ASSERT_EQ(
      report(ann,
             {{"accountId", cy.id}, {"conversationMessageId", requestId}, {"category", "Harassment"}, {"block", true}})
          .status,
      200);
  // The block came with the report; no separate block request was made.
  Json blocks = body(service().authorized("GET", "/v1/me/blocks", ann.token))["blocks"];
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]["id"], cy.id);

  std::vector<Json> open = listedReports();
  ASSERT_EQ(open.size(), 2u);
  // The oldest report is listed first, so Bob's stays at index 0 here and in the --all list after
  // it is resolved.
  EXPECT_EQ(open[0]["id"], reportId);
  EXPECT_EQ(open[0]["reporterId"], ann.id);
  EXPECT_EQ(open[0]["targetId"], bob.id);
  EXPECT_EQ(open[0]["category"], "Spam");
  EXPECT_EQ(open[0]["note"], "every few minutes");
  EXPECT_EQ(open[0]["blocked"], false);
  // The message text is part of the report itself, so an operator can judge it without looking up
  // the room.
  EXPECT_EQ(open[0]["evidence"], (Json{{"kind", "room-message"},
                                       {"messageId", bobMessage},
                                       {"text", "buy my things"},
                                       {"placeId", "reading-room"}}));
  EXPECT_EQ(open[1]["evidence"]["kind"], "conversation-request");
  EXPECT_EQ(open[1]["evidence"]["text"], "hello there");
  EXPECT_EQ(open[1]["blocked"], true);
  EXPECT_FALSE(bobClient->receiveType("report", 300ms)) << "the reported person is not told";

  // Resolving takes the report off the default list but keeps it, with the note as its resolution,
  // under --all.
  auto resolved = admin({"resolve-report", reportId, "--note", "warned"});
  ASSERT_EQ(resolved.status, 0) << resolved.err;
  ASSERT_EQ(listedReports().size(), 1u);
  std::vector<Json> all = listedReports(true);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["resolution"], "warned");
  EXPECT_TRUE(all[0].contains("resolvedAt"));
  // Status 1 is for a well-formed id that cannot be resolved, here one already resolved and one
  // unknown. Status 2 is for text that is not an id.
  EXPECT_EQ(admin({"resolve-report", reportId}).status, 1);
  EXPECT_EQ(admin({"resolve-report", randomUuid()}).status, 1);
  EXPECT_EQ(admin({"resolve-report", "nope"}).status, 2);
}

// Checks first that refusals store nothing, then counts how many valid reports one person may file
// in a row.
TEST_F(SafetyTest, ReportsThatBreakARuleAreRefusedAndReportingIsLimited) {
  auto ann = activePerson("Ann");
  auto bob = activePerson("Bob");
  const std::string id = bob.id;
  // One broken rule each: an unknown category, a note of 301 characters, a missing block, a
  // missing note, a malformed account id, a control character in the note, both kinds of evidence
  // at once, and a malformed message id.
  for (const Json& bad : {
           Json{{"accountId", id}, {"category", "Rude"}, {"note", ""}, {"block", false}},
           Json{{"accountId", id}, {"category", "Spam"}, {"note", std::string(301, 'n')}, {"block", false}},
           Json{{"accountId", id}, {"category", "Spam"}, {"note", ""}},
           Json{{"accountId", id}, {"category", "Spam"}, {"block", false}},
           Json{{"accountId", "bob"}, {"category", "Spam"}, {"note", ""}, {"block", false}},
           Json{{"accountId", id}, {"category", "Spam"}, {"note", "bell\a"}, {"block", false}},
           Json{{"accountId", id},
                {"category", "Spam"},
                {"note", ""},
                {"block", false},
                {"messageId", randomUuid()},
                {"conversationMessageId", randomUuid()}},
           Json{{"accountId", id}, {"category", "Spam"}, {"note", ""}, {"block", false}, {"messageId", "m1"}},
       }) {
    // Posted directly because report() would fill in the missing note or block and make those
    // bodies valid.
    auto refused = service().authorized("POST", "/v1/reports", ann.token, toJsonText(bad));
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(errorOf(refused), "invalid-report") << bad;
  }
  EXPECT_EQ(errorOf(report(ann, {{"accountId", ann.id}})), "cannot-report-self");
  EXPECT_EQ(errorOf(report(ann, {{"accountId", randomUuid()}})), "account-not-found");
  EXPECT_TRUE(listedReports().empty()) << "refusals store nothing";

  std::string lastError;
  int stored = 0;
  // Stops at the first error. Reports 0 to 9 are stored, the eleventh try sets lastError and the
  // twelfth never runs.
  for (int i = 0; i < 12 && lastError.empty(); ++i) {
    auto answer = report(ann, {{"accountId", id}, {"note", "again " + std::to_string(i)}});
    lastError = errorOf(answer);
    if (answer.status == 200) ++stored;
  }
  EXPECT_EQ(lastError, "report-rate-limited");
  // Ten still fit after all the refusals above, so refused reports do not count towards the limit.
  EXPECT_EQ(stored, 10);
  EXPECT_EQ(listedReports().size(), 10u);
}

}  // namespace
}  // namespace lanternby::testing
