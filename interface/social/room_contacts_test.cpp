/*
 * Drives a RoomContacts against a scripted service and a hand-moved clock. A test calls a method,
 * advances the loop by exact milliseconds and then answers the waiting request, so it decides
 * which reply comes first and whether the user is still seated by then. Results are read from
 * `shown`, the names last reported by the change callback, and from the service's running count of
 * calls. The fixture starts out seated.
 */
#include "room_contacts.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"
#include "scripted_conversations_for_testing.h"

namespace lanternby::social {
namespace {

using testing::ScriptedConversations;

Contact contact(std::string id, std::string name, bool unread = false) {
  Contact c;
  c.id = std::move(id);
  // Built from c.id, because `id` has already been moved from: "w" gives "c-w".
  c.conversationId = "c-" + c.id;
  c.name = std::move(name);
  c.unread = unread;
  return c;
}

// `contacts` borrows the loop, service and session, so it is declared last and destroyed first. A
// test can also reset it early, while the service still holds requests.
struct ContactsFixture {
  ContactsFixture() {
    session.seated();
    contacts = std::make_unique<RoomContacts>(fake.loop, &service, session, [this](const std::vector<Contact>& list) {
      shown.clear();
      for (const Contact& c : list) shown.push_back(c.name);
    });
  }
  FakePlatform fake;
  ScriptedConversations service;
  SeatedSession session;
  std::vector<std::string> shown;
  std::unique_ptr<RoomContacts> contacts;
};

TEST(RoomContacts, RefreshesAreDebouncedAndLateLoadsDropped) {
  ContactsFixture f;
  f.contacts->scheduleRefresh();
  f.fake.loop.advance(30);
  // Armed at 0 ms, the refresh is due at 40; this call at 30 moves it to 70, so 69 shows no load
  // and 70 shows one.
  f.contacts->scheduleRefresh();
  f.fake.loop.advance(39);
  EXPECT_EQ(f.service.count("list"), 0u) << "a new change restarts the wait";
  f.fake.loop.advance(1);
  EXPECT_EQ(f.service.count("list"), 1u);
  f.service.answerList(ContactList{{contact("a", "Ash"), contact("w", "Wren")}});
  EXPECT_EQ(f.shown, (std::vector<std::string>{"Ash", "Wren"}));

  // Two loads wait at once. The first reply goes to the older one, which the second call has
  // already made stale.
  f.contacts->load();
  f.contacts->load();
  f.service.answerList(ContactList{{contact("x", "Older")}});
  EXPECT_EQ(f.shown, (std::vector<std::string>{"Ash", "Wren"})) << "a load overtaken by a newer one is dropped";
  f.service.answerList(ContactList{{contact("a", "Ash")}});
  EXPECT_EQ(f.shown, (std::vector<std::string>{"Ash"}));

  f.contacts->load();
  f.session.stood();
  f.contacts->clear();
  f.service.answerList(ContactList{{contact("a", "Ash")}});
  EXPECT_TRUE(f.shown.empty()) << "a load that finishes after standing is not applied";

  f.contacts->scheduleRefresh();
  f.fake.loop.advance(100);
  EXPECT_EQ(f.service.waiting("list"), 0u) << "nothing is loaded while standing";
  f.session.seated();
  f.contacts->load();
  f.service.answerList(makeError("request-failed-503"));
  EXPECT_TRUE(f.shown.empty()) << "a failure changes nothing";
}

TEST(RoomContacts, MarkReadRetriesThenRefreshes) {
  ContactsFixture f;
  f.contacts->replace(contact("w", "Wren", true));
  f.contacts->directSeen("w");
  EXPECT_FALSE(f.contacts->find("w")->unread) << "cleared locally at once";
  f.service.answerRead(makeError("request-failed-500"));
  // The wait is 600 ms times the attempts made: 600 after the first failure, 1200 after the
  // second.
  f.fake.loop.advance(599);
  EXPECT_EQ(f.service.count("read"), 1u);
  f.fake.loop.advance(1);
  EXPECT_EQ(f.service.count("read"), 2u) << "second attempt after 600 ms";
  f.service.answerRead(makeError("request-failed-500"));
  f.fake.loop.advance(1199);
  EXPECT_EQ(f.service.count("read"), 2u);
  f.fake.loop.advance(1);
  EXPECT_EQ(f.service.count("read"), 3u) << "third attempt 1200 ms later";
  f.service.answerRead(makeError("request-failed-500"));
  // The clock has not moved since the third failure, so this load skips the 40 ms debounce.
  EXPECT_EQ(f.service.count("list"), 1u) << "after three failures the contacts are refreshed";
  f.fake.loop.advance(5000);
  EXPECT_EQ(f.service.count("read"), 3u);

  f.contacts->directSeen("w");
  f.service.answerRead(makeError("request-failed-500"));
  // This run made its first attempt at once, the fourth read in all; standing before 600 ms pass
  // drops the retry.
  f.session.stood();
  f.fake.loop.advance(5000);
  EXPECT_EQ(f.service.count("read"), 4u) << "no retry once the user stood up";
}

TEST(RoomContacts, SendingMapsRefusalsAndReplacesTheContact) {
  ContactsFixture f;
  f.contacts->findOrCreate({"w", "Wren", std::nullopt});
  EXPECT_EQ(f.shown, std::vector<std::string>{"Wren"});
  f.contacts->findOrCreate({"w", "Someone else", std::nullopt});
  EXPECT_EQ(f.shown, std::vector<std::string>{"Wren"}) << "an existing contact is returned";

  std::optional<DirectSendOutcome> outcome;
  auto record = [&](DirectSendOutcome o) { outcome = std::move(o); };
  f.contacts->sendDirect("w", "hello", record);
  EXPECT_EQ(f.service.calls().back().text, "hello");
  f.service.answerSend(makeError("conversation-not-together"));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->accepted);
  EXPECT_EQ(outcome->status, "You both need to be seated in the same place to begin.");

  f.contacts->sendDirect("w", "hello", record);
  Contact updated = contact("w", "Wren");
  updated.waiting = true;
  updated.messages = {{"m1", true, "hello", 5}};
  f.service.answerSend(updated);
  EXPECT_TRUE(outcome->accepted);
  EXPECT_TRUE(f.contacts->find("w")->waiting);

  // The reply is a success, but the seat is checked again when it arrives, and `done` still runs
  // so the sender is told.
  f.contacts->sendDirect("w", "again", record);
  f.session.stood();
  f.service.answerSend(updated);
  EXPECT_FALSE(outcome->accepted);
  EXPECT_EQ(outcome->status, "Take a seat to start a conversation.") << "a send answered after standing";
  outcome.reset();
  // No reply is given here: the refusal reaches `done` before sendDirect returns.
  f.contacts->sendDirect("w", "standing", record);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->status, "Take a seat to start a conversation.");
}

TEST(RoomContacts, AnswersReplaceOrRemoveTheContact) {
  ContactsFixture f;
  Contact request = contact("w", "Wren");
  request.request = ContactRequest{"m1", "hi", 5, std::nullopt};
  f.contacts->replace(request);
  f.contacts->replace(contact("a", "Ash"));

  std::vector<std::optional<Contact>> results;
  auto record = [&](std::optional<Contact> c) { results.push_back(std::move(c)); };
  f.contacts->answer("w", RequestAnswer::Accept, record);
  Contact accepted = contact("w", "Wren");
  accepted.accepted = true;
  f.service.answerAnswer(std::optional<Contact>(accepted));
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0]);
  EXPECT_FALSE(f.contacts->find("w")->request);

  f.contacts->answer("a", RequestAnswer::Block, record);
  f.service.answerAnswer(std::optional<Contact>());
  EXPECT_EQ(f.shown, std::vector<std::string>{"Wren"});
  EXPECT_FALSE(results.back());

  // Two results stand so far, from Accept and Block. The final size of 2 shows that neither an
  // unknown id nor a failed answer calls `done`.
  f.contacts->answer("nobody", RequestAnswer::Ignore, record);
  EXPECT_EQ(f.service.waiting("answer"), 0u) << "an unknown contact is not answered";
  f.contacts->answer("w", RequestAnswer::Ignore, record);
  f.service.answerAnswer(makeError("request-failed-500"));
  EXPECT_EQ(results.size(), 2u) << "failures are ignored";
  EXPECT_TRUE(f.contacts->find("w"));
}

TEST(RoomContacts, NothingRunsAfterDestruction) {
  ContactsFixture f;
  f.contacts->replace(contact("w", "Wren", true));
  f.contacts->directSeen("w");
  f.contacts->load();
  f.contacts->scheduleRefresh();
  // The service still holds the read and list callbacks, which must notice that their object is
  // gone. The read's failure must not arm a retry, the refresh timer is cancelled, and `shown`
  // keeps the one name reported before.
  f.contacts.reset();
  f.service.answerRead(makeError("request-failed-500"));
  f.service.answerList(ContactList{{contact("x", "X")}});
  EXPECT_EQ(f.fake.loop.pendingTimers(), 0u);
  EXPECT_TRUE(f.shown.size() == 1 && f.shown[0] == "Wren");
}

}  // namespace
}  // namespace lanternby::social
