// Private conversations over real HTTP, with the presence channel that tells each side about
// changes: requests between people seated together, answers, messages, blocks, and refusals.

#include "service/base/random.h"
#include "service/testing/service_fixture.h"

#include <gtest/gtest.h>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

// Requests go over HTTP with the person's token, while notices are read from that person's
// presence connection. send() and answer() return the raw response so that tests can check
// refusals too; contacts() expects success itself.
class ConversationsTest : public ServiceFixture {
 protected:
  // Someone active, in the first place, seated.
  struct Seated {
    SignedIn person;
    std::unique_ptr<WebSocketClient> client;
  };
  // The client is null when entering fails. A function that returns a value cannot use ASSERT, so
  // each test checks the clients before using them.
  Seated seated(const std::string& name, const std::string& seat) {
    Seated s{activePerson(name), nullptr};
    s.client = enter(s.person);
    if (s.client) sit(*s.client, seat);
    return s;
  }

  // The default id is made anew on every call, so two plain calls are two separate attempts. Pass
  // the same id twice to test a retry.
  net::ClientResponse send(const SignedIn& from, const std::string& toId, const std::string& text,
                           const std::string& clientMessageId = randomUuid()) {
    return service().authorized(
        "POST", "/v1/conversations/messages", from.token,
        toJsonText(Json{{"accountId", toId}, {"text", text}, {"clientMessageId", clientMessageId}}));
  }
  // The path names the person who asked, and the token belongs to the one who answers; swapping
  // them is a different request, which another test expects to fail.
  net::ClientResponse answer(const SignedIn& by, const std::string& requesterId, const std::string& what) {
    return service().authorized("POST", "/v1/conversations/" + requesterId + "/answer", by.token,
                                toJsonText(Json{{"answer", what}}));
  }
  Json contacts(const SignedIn& person) {
    auto listed = service().authorized("GET", "/v1/conversations", person.token);
    EXPECT_EQ(listed.status, 200) << listed.body;
    return body(listed)["contacts"];
  }
  // Waits up to three seconds for one notice. A test that expects a second change calls this for
  // the first one beforehand, so that the earlier notice is not taken for the later one.
  static bool heardChange(WebSocketClient& client) {
    return client.receiveType("conversations-changed", 3s).has_value();
  }
};

// Follows one conversation through its whole life: request, waiting, acceptance, reply, reading
// and paging back. The steps build on each other, so their order cannot be changed.
TEST_F(ConversationsTest, ARequestBetweenPeopleSeatedTogetherIsAcceptedAndBecomesAThread) {
  auto ann = seated("Ann", "tl1");
  auto bob = seated("Bob", "tl2");
  ASSERT_TRUE(ann.client && bob.client);

  // The spaces at both ends are there to be trimmed: 413 characters are not the point, only that
  // the stored text below comes back as "Hello, neighbour".
  auto sent = send(ann.person, bob.person.id, "  Hello, neighbour  ");
  ASSERT_EQ(sent.status, 200) << sent.body;
  Json mine = body(sent)["contact"];
  EXPECT_EQ(mine["id"], bob.person.id);
  EXPECT_EQ(mine["name"], "Bob");
  EXPECT_EQ(mine["waiting"], true);
  EXPECT_EQ(mine["accepted"], false);
  ASSERT_EQ(mine["messages"].size(), 1u);
  EXPECT_EQ(mine["messages"][0]["text"], "Hello, neighbour");
  EXPECT_EQ(mine["messages"][0]["mine"], true);
  EXPECT_TRUE(heardChange(*ann.client));
  EXPECT_TRUE(heardChange(*bob.client));

  // Bob sees a request card: the text, where they met, and nothing in the thread yet.
  Json theirs = contacts(bob.person);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(theirs[0]["id"], ann.person.id);
  EXPECT_EQ(theirs[0]["unread"], true);
  // Until Bob accepts, the text is found only in the request and his thread stays empty, although
  // Ann already sees the message in hers.
  EXPECT_EQ(theirs[0]["messages"], Json::array());
  EXPECT_EQ(theirs[0]["request"]["text"], "Hello, neighbour");
  EXPECT_EQ(theirs[0]["request"]["place"], "Quiet Vale");
  // Both sides refer to the same stored message, so the request carries the id that Ann was given.
  EXPECT_EQ(theirs[0]["request"]["messageId"], mine["messages"][0]["id"]);

  // While it waits, Ann cannot write again.
  auto again = send(ann.person, bob.person.id, "Are you there?");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(errorOf(again), "conversation-request-pending");

  auto accepted = answer(bob.person, ann.person.id, "accept");
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  Json contact = body(accepted)["contact"];
  EXPECT_EQ(contact["accepted"], true);
  // Accepting moves the text from the request into the thread: the request is gone and the one
  // message now counts as Ann's, seen from Bob's side.
  EXPECT_FALSE(contact.contains("request"));
  ASSERT_EQ(contact["messages"].size(), 1u);
  EXPECT_EQ(contact["messages"][0]["mine"], false);
  EXPECT_TRUE(heardChange(*ann.client));

  // Accepted: long messages, and no need to sit together any more.
  bob.client->sendText(R"({"t":"stand"})");
  // Waiting for "stood" makes sure that Bob has left his seat before he writes; otherwise the
  // reply could succeed just because they still sat together.
  ASSERT_TRUE(bob.client->receiveType("stood", 10s));
  // 2000 characters is the longest message an accepted conversation takes; 2001 is refused below.
  // A first message has a much lower limit, and 201 is already too long there.
  auto reply = send(bob.person, ann.person.id, std::string(2000, 'y'));
  ASSERT_EQ(reply.status, 200) << reply.body;
  // Ann's request counts as the first message of the thread, so the reply makes two.
  EXPECT_EQ(body(reply)["contact"]["messages"].size(), 2u);
  auto tooLong = send(bob.person, ann.person.id, std::string(2001, 'y'));
  EXPECT_EQ(tooLong.status, 400);
  EXPECT_EQ(errorOf(tooLong), "invalid-conversation-message");

  Json annSide = contacts(ann.person)[0];
  EXPECT_EQ(annSide["unread"], true);
  // The path holds the other person's id, not a conversation id, and the mark is set for the
  // caller: Ann has read what Bob wrote.
  ASSERT_EQ(service().authorized("POST", "/v1/conversations/" + bob.person.id + "/read", ann.person.token).status, 200);
  EXPECT_EQ(contacts(ann.person)[0]["unread"], false);

  auto history = service().authorized("GET", "/v1/conversations/" + bob.person.id + "/messages", ann.person.token);
  ASSERT_EQ(history.status, 200);
  Json page = body(history);
  EXPECT_EQ(page["hasMore"], false);
  ASSERT_EQ(page["messages"].size(), 2u);
  // Messages come oldest first, so index 1 is Bob's reply. Asking for what came before it leaves
  // out the reply itself and returns just Ann's message.
  std::string newestId = page["messages"][1]["id"];
  auto older = service().authorized("GET", "/v1/conversations/" + bob.person.id + "/messages?before=" + newestId,
                                    ann.person.token);
  ASSERT_EQ(older.status, 200);
  ASSERT_EQ(body(older)["messages"].size(), 1u);
  EXPECT_EQ(body(older)["messages"][0]["text"], "Hello, neighbour");
}

// The refused messages must leave no request behind: a stored one would make Ann's next message to
// Bob fail with "conversation-request-pending" instead of the code expected there.
TEST_F(ConversationsTest, FirstMessagesFollowTheRecipientsRules) {
  auto ann = seated("Ann", "tl1");
  auto bob = seated("Bob", "tl2");
  SignedIn elsewhere = activePerson("Cy");
  auto cyClient = enter(elsewhere, "reading-room-2");
  ASSERT_TRUE(ann.client && bob.client && cyClient);
  // Cy takes the seat with the same name as Ann's, but in another room, so matching seat names
  // must not count as sitting together.
  sit(*cyClient, "tl1");

  auto apart = send(ann.person, elsewhere.id, "hi");
  EXPECT_EQ(apart.status, 409);
  EXPECT_EQ(errorOf(apart), "conversation-not-together");

  for (std::string link : {"see https://example.com", "www.example.com", "HTTP://x.y"}) {
    auto refused = send(ann.person, bob.person.id, link);
    EXPECT_EQ(refused.status, 400) << link;
    EXPECT_EQ(errorOf(refused), "conversation-request-link") << link;
  }
  auto tooLong = send(ann.person, bob.person.id, std::string(201, 'x'));
  EXPECT_EQ(errorOf(tooLong), "invalid-conversation-message");

  // The new policy is checked in three places: the answer itself, the account inside it, and the
  // list of conversations fetched afterwards.
  auto policy = service().authorized("PUT", "/v1/me/conversation-policy", bob.person.token,
                                     toJsonText(Json{{"policy", "nobody"}}));
  ASSERT_EQ(policy.status, 200) << policy.body;
  EXPECT_EQ(body(policy)["policy"], "nobody");
  EXPECT_EQ(body(policy)["account"]["conversationRequestPolicy"], "nobody");
  EXPECT_EQ(body(service().authorized("GET", "/v1/conversations", bob.person.token))["requestPolicy"], "nobody");
  // The two still sit together and the text is short and has no link, so only Bob's policy can be
  // the reason for this refusal.
  auto closed = send(ann.person, bob.person.id, "hi");
  EXPECT_EQ(closed.status, 403);
  EXPECT_EQ(errorOf(closed), "conversation-requests-closed");
  // Bob can still ask Ann himself.
  EXPECT_EQ(send(bob.person, ann.person.id, "hi Ann").status, 200);

  // A missing member, an unknown word, null and broken JSON all get the same code.
  for (std::string bad : {"{}", R"({"policy":"everyone"})", R"({"policy":null})", "["}) {
    auto refused = service().authorized("PUT", "/v1/me/conversation-policy", bob.person.token, bad);
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(errorOf(refused), "invalid-conversation-policy") << bad;
  }
}

TEST_F(ConversationsTest, MalformedRepeatedAndRapidMessages) {
  auto ann = seated("Ann", "tl1");
  auto bob = seated("Bob", "tl2");
  ASSERT_TRUE(ann.client && bob.client);
  const std::string uuid = randomUuid();
  const std::string bobId = bob.person.id;
  // After the two broken bodies, each sample has a single wrong field: an account id or message id
  // that is not a UUID, text that is blank, a number, or text with a control character.
  for (std::string bad : {
           std::string("not json"),
           std::string("{}"),
           toJsonText(Json{{"accountId", "bob"}, {"text", "hi"}, {"clientMessageId", uuid}}),
           toJsonText(Json{{"accountId", bobId}, {"text", "hi"}, {"clientMessageId", "1"}}),
           toJsonText(Json{{"accountId", bobId}, {"text", "   "}, {"clientMessageId", uuid}}),
           toJsonText(Json{{"accountId", bobId}, {"text", 5}, {"clientMessageId", uuid}}),
           toJsonText(Json{{"accountId", bobId}, {"text", "bell\a"}, {"clientMessageId", uuid}}),
       }) {
    // Sent directly and not through send(), which can only build a well-formed body.
    auto refused = service().authorized("POST", "/v1/conversations/messages", ann.person.token, bad);
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(errorOf(refused), "invalid-conversation-message") << bad;
  }
  // Writing to oneself and writing to an id that nobody has give the same code, which is also what
  // a blocked pair gets. The answer therefore does not tell whether an account exists.
  EXPECT_EQ(errorOf(send(ann.person, ann.person.id, "me")), "conversation-unavailable");
  EXPECT_EQ(errorOf(send(ann.person, randomUuid(), "nobody")), "conversation-unavailable");

  // The same attempt twice (a retry after a token renewal) stores one message.
  std::string attempt = randomUuid();
  ASSERT_EQ(send(ann.person, bobId, "once", attempt).status, 200);
  // A new message would be refused here, since the request is still waiting. The repeated id makes
  // this the same attempt, so it succeeds and the thread still holds one message.
  auto repeated = send(ann.person, bobId, "once", attempt);
  ASSERT_EQ(repeated.status, 200) << repeated.body;
  EXPECT_EQ(body(repeated)["contact"]["messages"].size(), 1u);
  // Without the acceptance, the first quick message would fail with "conversation-request-pending"
  // and the loop would stop on the wrong error.
  ASSERT_EQ(answer(bob.person, ann.person.id, "accept").status, 200);

  // Writing fast is held back with the code the composer shows.
  std::string lastError;
  // The loop ends at the first refusal. Ten is only an upper bound, so the test does not fix after
  // how many messages the limit sets in.
  for (int i = 0; i < 10 && lastError.empty(); ++i)
    lastError = errorOf(send(ann.person, bobId, "quick " + std::to_string(i)));
  EXPECT_EQ(lastError, "conversation-rate-limited");
}

TEST_F(ConversationsTest, IgnoredRequestsStayWaitingAndOthersCannotReadAThread) {
  auto ann = seated("Ann", "tl1");
  auto bob = seated("Bob", "tl2");
  auto cy = seated("Cy", "tl3");
  ASSERT_TRUE(ann.client && bob.client && cy.client);
  ASSERT_EQ(send(ann.person, bob.person.id, "hi Bob").status, 200);
  EXPECT_TRUE(heardChange(*bob.client));
  // Bob's notice has arrived by now, so one meant for Cy would be due as well. When the test
  // passes, this wait takes its full half second, which is why it is kept short.
  EXPECT_FALSE(cy.client->receiveType("conversations-changed", 500ms)) << "only the two people hear of it";

  // Cy has no conversation with either of them.
  auto unreadable = service().authorized("GET", "/v1/conversations/" + ann.person.id + "/messages", cy.person.token);
  // Ann does have a conversation, but not with Cy, and the answer is simply that none was found.
  EXPECT_EQ(unreadable.status, 404);
  EXPECT_EQ(errorOf(unreadable), "conversation-not-found");
  EXPECT_EQ(service().authorized("POST", "/v1/conversations/" + ann.person.id + "/read", cy.person.token).status, 404);
  EXPECT_EQ(errorOf(answer(cy.person, ann.person.id, "accept")), "conversation-no-request");
  // Ann cannot answer her own request.
  EXPECT_EQ(errorOf(answer(ann.person, bob.person.id, "accept")), "conversation-no-request");
  EXPECT_EQ(errorOf(answer(bob.person, ann.person.id, "maybe")), "invalid-conversation-answer");

  auto ignored = answer(bob.person, ann.person.id, "ignore");
  ASSERT_EQ(ignored.status, 200);
  // Ignoring takes the request off Bob's list, so there is no contact to return.
  EXPECT_FALSE(body(ignored).contains("contact"));
  EXPECT_EQ(contacts(bob.person), Json::array());
  Json annSide = contacts(ann.person);
  ASSERT_EQ(annSide.size(), 1u);
  EXPECT_EQ(annSide[0]["waiting"], true);  // she is not told
  // The ignored request still counts as waiting, so Ann cannot send a second one.
  EXPECT_EQ(errorOf(send(ann.person, bob.person.id, "hello?")), "conversation-request-pending");
}

TEST_F(ConversationsTest, BlocksRemoveConversationsAndStopMessagesBothWays) {
  auto ann = seated("Ann", "tl1");
  auto bob = seated("Bob", "tl2");
  auto cy = seated("Cy", "tl3");
  ASSERT_TRUE(ann.client && bob.client && cy.client);
  ASSERT_EQ(send(ann.person, bob.person.id, "hi Bob").status, 200);
  ASSERT_EQ(send(cy.person, bob.person.id, "hi Bob, Cy here").status, 200);

  // Blocking from the request card: no contact in the answer, gone for both, and Bob's block holds.
  ASSERT_TRUE(heardChange(*ann.client));
  // Ann's notice about her own request was awaited just above, so the next one she hears comes
  // from the block.
  auto blocked = answer(bob.person, ann.person.id, "block");
  ASSERT_EQ(blocked.status, 200) << blocked.body;
  EXPECT_FALSE(body(blocked).contains("contact"));
  EXPECT_TRUE(heardChange(*ann.client));
  EXPECT_EQ(contacts(ann.person), Json::array());
  ASSERT_EQ(contacts(bob.person).size(), 1u);  // Cy's request stays
  auto list = body(service().authorized("GET", "/v1/me/blocks", bob.person.token))["blocks"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], ann.person.id);
  // Tried in both directions with the same result, so the refusal does not show which of the two
  // made the block.
  for (auto [from, to] : {std::pair{&ann.person, &bob.person}, std::pair{&bob.person, &ann.person}}) {
    auto refused = send(*from, to->id, "please");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(errorOf(refused), "conversation-unavailable");
  }

  // A block made from the list removes an accepted conversation too.
  ASSERT_EQ(answer(bob.person, cy.person.id, "accept").status, 200);
  // This time the person who sent the request makes the block, while above it was the one who
  // received it.
  ASSERT_EQ(service().authorized("PUT", "/v1/me/blocks/" + bob.person.id, cy.person.token).status, 200);
  EXPECT_EQ(contacts(bob.person), Json::array());
  EXPECT_EQ(contacts(cy.person), Json::array());
  // Lifting it does not bring the conversation back.
  ASSERT_EQ(service().authorized("DELETE", "/v1/me/blocks/" + bob.person.id, cy.person.token).status, 200);
  // Lifting the block removes only the block; the conversation was deleted when it was made.
  EXPECT_EQ(contacts(cy.person), Json::array());
}

// Bob first hears of the request, then of the deletion, and does nothing himself: the contact
// disappears because the other account is gone.
TEST_F(ConversationsTest, ADeletedAccountLeavesTheOtherPersonsList) {
  auto ann = seated("Ann", "tl1");
  auto bob = seated("Bob", "tl2");
  ASSERT_TRUE(ann.client && bob.client);
  ASSERT_EQ(send(ann.person, bob.person.id, "hi Bob").status, 200);
  ASSERT_TRUE(heardChange(*bob.client));
  ASSERT_EQ(service().authorized("DELETE", "/v1/me", ann.person.token).status, 200);
  EXPECT_TRUE(heardChange(*bob.client));
  EXPECT_EQ(contacts(bob.person), Json::array());
}

}  // namespace
}  // namespace lanternby::testing
