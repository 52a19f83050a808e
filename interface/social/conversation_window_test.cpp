/*
 * Runs a whole ConversationWindow on a fake platform and checks what reaches the page and the room
 * view. Each test sets up a WindowFixture, fills in its contacts, feed or people, and then calls
 * make(), which builds the window with callbacks that record into the fixture. Input goes through
 * the fake user, time passes only when the fake loop is advanced, and replies to private sends and
 * page loads wait until the test delivers them. A window that starts settled has to be woken, or
 * opened directly, before it takes input.
 */
#include "conversation_window.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::social {
namespace {

using ui::Element;

constexpr char kWren[] = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
constexpr char kAsh[] = "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d";
constexpr char kMoss[] = "11111111-2222-4333-8444-555555555555";

// Repeats whole strings, not bytes: "é" is two bytes in UTF-8, so 200 of them make 400 bytes but
// still 200 characters.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Builds a contact that is neither accepted nor waiting. The conversation id is made from c.id,
// because the parameter has been moved from by then.
Contact contact(std::string id, std::string name, std::vector<ConversationMessage> messages = {}) {
  Contact c;
  c.id = std::move(id);
  c.conversationId = "conv-" + c.id;
  c.name = std::move(name);
  c.messages = std::move(messages);
  return c;
}

// Adds one message from each side, theirs at 1000 and ours at 2000; later tests rely on that order
// and on the ids m1 and m2.
Contact accepted(std::string id, std::string name) {
  Contact c = contact(std::move(id), std::move(name), {{"m1", false, "hello there", 1000}, {"m2", true, "hi!", 2000}});
  c.accepted = true;
  return c;
}

// Holds the fake platform, the recorded calls and the window. The window is declared last and so
// destroyed first, while the platform it borrows and the members its callbacks write to still
// exist.
struct WindowFixture {
  WindowFixture() {
    fake.page.setWindowSize({1280, 800});
    // Must be set before make(), since the window reads the query while it is being set up.
    fake.page.setMedia(kFloatingQuery, true);
    Element(fake.dom, fake.dom.body()).append(toggleButton = Element(fake.dom, fake.dom.createElement("button")));
    // The window finds its toggle by this attribute, both to return focus and to work out where it
    // grows from.
    toggleButton.setAttr("aria-controls", "conversation-lens");
  }

  // Contacts are copied when the window is made, so later changes need setContacts(). The feed and
  // the people are read through callbacks, and changes to those are seen the next time the window
  // asks.
  ConversationWindowOptions options() {
    ConversationWindowOptions o;
    o.roomName = "Quiet Vale";
    o.roomAvailable = available;
    o.self = {"me", "Rowan", std::nullopt};
    o.contacts = contacts;
    o.roomFeed = [this] { return feed; };
    o.sendRoomMessage = [this](const std::string& text) {
      roomSent.push_back(text);
      // Read at the moment of sending, so a test can switch from success to failure between two
      // messages.
      return roomOutcome;
    };
    o.onRoomDraft = [this](const std::string& text) { roomDraft = text; };
    o.onRoomComposerFocus = [this](bool focused) { composerFocus.push_back(focused); };
    o.canReport = true;
    o.onRequest = [this](const std::string& id, const std::string& answer) { answers.push_back(id + " " + answer); };
    o.sendDirectMessage = [this](const std::string& id, const std::string& text, auto done) {
      directSent.push_back(id + " " + text);
      // Keeping the callback instead of calling it holds the message in its sending state until
      // the test answers.
      pendingDirect = std::move(done);
    };
    o.onLoadEarlier = [this](const std::string& id, const std::optional<std::string>& before, auto done) {
      // "-" stands for a request that names no message to load before.
      earlier.push_back(id + " " + before.value_or("-"));
      pendingEarlier = std::move(done);
    };
    o.onDirectSeen = [this](const std::string& id) { seen.push_back(id); };
    o.onStartDirect = [this](const std::string& id) { started.push_back(id); };
    o.listPeople = [this] { return people; };
    o.onOpenChange = [this](bool open) { openChanges.push_back(open); };
    o.onUnreadChange = [this](bool unread) { lastUnread = unread; };
    o.onEnabledChange = [this](bool enabled) { enabledChanges.push_back(enabled); };
    return o;
  }
  // Tests that need a second window reset the first one beforehand; otherwise the new window would
  // be built while the old one was still on the page.
  ConversationWindow& make() {
    window = std::make_unique<ConversationWindow>(fake.platform(), options());
    return *window;
  }
  // Without a match the Element tests as false, which is how the tests check that something is
  // absent.
  Element q(std::string_view selector) { return Element(fake.dom, fake.dom.querySelector(kDocumentTarget, selector)); }
  std::vector<Element> all(std::string_view selector) {
    std::vector<Element> found;
    for (NodeId id : fake.dom.querySelectorAll(kDocumentTarget, selector)) found.emplace_back(fake.dom, id);
    return found;
  }
  Element lens() { return q(".conversation-lens"); }
  // Adds to what the field already holds, so two calls build up one text. Focusing first also lets
  // the composer report its focus.
  void type(std::string_view text) {
    Element input = q(".conversation-composer__input");
    input.focus();
    fake.user.typeInto(input.id(), text);
  }
  // The first point is outside the frame, which counts as having left; the second lies within x 18
  // to 318 and y 442 to 782 and wakes the window.
  void wakeUp() {
    fake.user.pointerMove(fake.dom.body(), {.x = 900, .y = 100});
    fake.user.pointerMove(fake.dom.body(), {.x = 100, .y = 600});
  }

  FakePlatform fake;
  Element toggleButton;
  bool available = true;
  std::vector<Contact> contacts;
  std::vector<RoomFeedEntry> feed;
  std::vector<PersonRef> people;
  SendOutcome roomOutcome{true, ""};
  std::vector<std::string> roomSent, directSent, answers, seen, started, earlier;
  std::string roomDraft;
  std::vector<bool> composerFocus, openChanges, enabledChanges;
  bool lastUnread = false;
  std::function<void(DirectSendOutcome)> pendingDirect;
  std::function<void(Result<MessagePage>)> pendingEarlier;
  std::unique_ptr<ConversationWindow> window;
};

TEST(ConversationWindow, OpensSettledInTheLowerLeftCornerAndWakesUnderThePointer) {
  WindowFixture f;
  ConversationWindow& w = f.make();
  EXPECT_EQ(f.lens().attr("data-state"), std::optional<std::string>("expanded"));
  EXPECT_EQ(f.lens().attr("data-settled"), std::optional<std::string>("words"));
  EXPECT_TRUE(f.lens().attr("inert")) << "a settled window lets the room be clicked through";
  EXPECT_FALSE(w.open());
  EXPECT_EQ(f.lens().style("--conversation-x"), "18px");
  // 800 minus the height of 340 and a margin of 18 gives 442.
  EXPECT_EQ(f.lens().style("--conversation-y"), "442px");
  EXPECT_EQ(f.lens().style("--conversation-width"), "300px");
  EXPECT_EQ(f.lens().attr("data-size"), std::optional<std::string>("compact"));
  EXPECT_EQ(f.enabledChanges, std::vector<bool>{true});

  // One move is enough here: the pointer was not inside when the window settled, so it counts as
  // having left already.
  f.fake.user.pointerMove(f.fake.dom.body(), {.x = 100, .y = 600});
  EXPECT_TRUE(w.open()) << "the pointer has been outside since settling began";
  EXPECT_FALSE(f.lens().attr("inert"));
  // The settled opening was not reported; waking is the first change the listener hears.
  EXPECT_EQ(f.openChanges, std::vector<bool>{true});

  f.fake.loop.advance(kSettleIdleMs);
  EXPECT_EQ(w.settledStage(), "words") << "5 s without attention";
  // The quiet stage is counted from settling, so it comes 30 seconds after the last attention.
  f.fake.loop.advance(kQuietAfterMs);
  EXPECT_EQ(w.settledStage(), "quiet");
  f.feed.push_back({"r1", kWren, "Wren", "hello room", false, 5000, std::nullopt});
  // The entry alone changes nothing; the window reads the feed again when told to, and the
  // incoming flag brings it back from quiet.
  w.refreshRoomFeed(std::nullopt, true);
  EXPECT_EQ(w.settledStage(), "words") << "new activity brings the words back";

  f.wakeUp();
  EXPECT_TRUE(w.open());
}

TEST(ConversationWindow, RoomComposerCutsCountsAndSends) {
  WindowFixture f;
  ConversationWindow& w = f.make();
  f.wakeUp();
  f.type(repeat("é", 150));
  // At 150 of 200 characters the count stays out of the way.
  EXPECT_EQ(f.q(".conversation-composer__count").text(), "");
  EXPECT_TRUE(f.q(".conversation-composer__meta").attr("hidden"));
  // 150 and 60 make 210, so the last ten are dropped. The limit counts characters: the 200 that
  // remain take 400 bytes.
  f.type(repeat("é", 60));
  EXPECT_EQ(f.q(".conversation-composer__count").text(), "200/200") << "typed text is cut to the room's limit";
  EXPECT_EQ(f.roomDraft, repeat("é", 200));
  // The field is focused twice, but gaining focus is reported once.
  EXPECT_EQ(f.composerFocus, std::vector<bool>{true});

  f.fake.user.press("Enter");
  ASSERT_EQ(f.roomSent.size(), 1u);
  EXPECT_EQ(f.q(".conversation-composer__status").text(), "Sending…");
  EXPECT_TRUE(f.q(".conversation-composer__send").attr("disabled"));
  // A successful outcome does not end the sending state. That lasts until setRoomComposer() clears
  // pending, so this second Enter must send nothing.
  f.fake.user.press("Enter");
  EXPECT_EQ(f.roomSent.size(), 1u) << "one at a time";

  // The room's answer: the draft is emptied and sending ends. Fields left unset in an update are
  // not part of the change.
  w.setRoomComposer({.draft = "", .pending = false, .status = ""});
  EXPECT_EQ(f.q(".conversation-composer__input").value(), "");
  // A failure without a message of its own makes the window show its reconnecting text.
  f.roomOutcome = {false, ""};
  f.type("hello");
  f.fake.user.press("Enter", {.shift = true});
  EXPECT_EQ(f.roomSent.size(), 1u) << "Shift+Enter is a new line";
  f.fake.user.press("Enter");
  EXPECT_EQ(f.q(".conversation-composer__status").text(), "The room is reconnecting. Your words are still here.");
  // The line break comes from Shift+Enter; the failed send leaves the field exactly as it was
  // typed.
  EXPECT_EQ(f.q(".conversation-composer__input").value(), "hello\n") << "the words stay";
  w.setRoomComposer({.status = "Ready in 3s"});
  EXPECT_EQ(f.q(".conversation-composer__status").text(), "Ready in 3s");

  // Losing the seat hides the whole window as well as the composer, and the empty feed then says
  // how to join.
  w.setRoomComposer({.available = false});
  EXPECT_TRUE(f.q(".conversation-composer").attr("hidden"));
  EXPECT_NE(f.q(".conversation-feed--empty").text().find("Take a seat to join the conversation."), std::string::npos);
  EXPECT_EQ(f.lens().attr("data-state"), std::optional<std::string>("hidden"));
}

TEST(ConversationWindow, ComposerGrowsToFourLinesThenScrolls) {
  WindowFixture f;
  f.make();
  f.wakeUp();
  Element input = f.q(".conversation-composer__input");
  // Replaces the 22 px fallback for the line height, so the expected heights below follow from 20.
  f.fake.dom.setComputedStyle(input.id(), "line-height", "20px");
  // Content 60 px high is below the limit of 84, so the field takes its full height and needs no
  // scrolling.
  f.fake.dom.setScrollExtent(input.id(), 60, 200, 20, 200);
  f.type("three lines");
  EXPECT_EQ(input.style("height"), "60px");
  EXPECT_FALSE(input.hasClass("conversation-composer__input--scrolling"));
  // Content of 140 px is over the limit, so the height stops at 84 and the field scrolls.
  f.fake.dom.setScrollExtent(input.id(), 140, 200, 20, 200);
  f.type(" and more");
  EXPECT_EQ(input.style("height"), "84px") << "four lines of 20 px and the field's 4 px";
  EXPECT_TRUE(input.hasClass("conversation-composer__input--scrolling"));
}

// Names and messages containing markup must appear letter for letter. Each case checks both sides:
// the raw text can be read, and no element was created from it.
TEST(ConversationWindow, OutsideTextStaysText) {
  WindowFixture f;
  f.contacts = {accepted(kWren, "<img src=x onerror=alert(1)>")};
  f.contacts[0].messages[0].text = "<script>alert('hi')</script>";
  f.feed = {{"r1", kAsh, "<b>Ash</b>", "<i>hello</i>", false, 5000, std::nullopt}};
  ConversationWindow& w = f.make();
  EXPECT_NE(f.q(".conversation-feed__message").text().find("<i>hello</i>"), std::string::npos);
  EXPECT_FALSE(f.q(".conversation-feed__message b"));
  w.openDirect(kWren);
  EXPECT_NE(f.q(".conversation-direct").text().find("<script>alert('hi')</script>"), std::string::npos);
  EXPECT_EQ(f.q(".conversation-lens__title-text").text(), "<img src=x onerror=alert(1)>");
  EXPECT_FALSE(f.q(".conversation-lens script"));
  EXPECT_EQ(f.all(".conversation-lens img").size(), 0u) << "no picture came from a name";
}

TEST(ConversationWindow, TimesCarryTheirInstant) {
  WindowFixture f;
  // The last millisecond of a day, a leap day in a century year that has one (2000 is divisible by
  // 400), and a time before 1970. For -1 the calculation must round down to the day before;
  // rounding towards zero would give 1 January 1970.
  f.feed = {{"r1", kAsh, "Ash", "late", false, 1766102399999, std::nullopt},
            {"r2", kAsh, "Ash", "leap day", false, 951782400000, std::nullopt},
            {"r3", kAsh, "Ash", "before the epoch", false, -1, std::nullopt}};
  f.make();
  std::vector<std::string> times;
  for (Element time : f.all(".conversation-feed__message time")) times.push_back(time.attr("datetime").value_or(""));
  EXPECT_EQ(times, (std::vector<std::string>{"2025-12-18T23:59:59.999Z", "2000-02-29T00:00:00.000Z",
                                             "1969-12-31T23:59:59.999Z"}));
}

TEST(ConversationWindow, PrivateThreadsLimitsWaitingAndSending) {
  WindowFixture f;
  // Only our own message exists here and the other side has not accepted, so the thread can be
  // read while sending is held back.
  Contact waiting = contact(kAsh, "Ash Grove", {{"m9", true, "hi", 500}});
  waiting.waiting = true;
  f.contacts = {accepted(kWren, "Wren Hollis"), waiting, contact(kMoss, "Moss")};
  ConversationWindow& w = f.make();
  f.wakeUp();

  w.openDirect(kAsh, true);
  EXPECT_EQ(f.lens().attr("data-context"), std::optional<std::string>("waiting"));
  EXPECT_EQ(f.q(".conversation-direct__waiting").text(), "Waiting for Ash to accept.");
  f.type("more");
  EXPECT_TRUE(f.q(".conversation-composer__send").attr("disabled"));

  w.openDirect(kMoss, true);
  EXPECT_NE(f.q(".conversation-direct__empty").text().find("You and Moss"), std::string::npos);
  // Fifty characters over the limit for someone who has not accepted; an accepted contact may be
  // sent 2000.
  f.type(repeat("a", 250));
  EXPECT_EQ(f.q(".conversation-composer__input").value().size(), 200u) << "a first message stops at 200";

  w.openDirect(kWren, true);
  EXPECT_EQ(f.q(".conversation-lens__private-mark").text(), "Private");
  EXPECT_EQ(f.q(".conversation-composer__input").attr("placeholder"),
            std::optional<std::string>("Write to Wren Hollis…"));
  f.type(repeat("b", 1600));
  EXPECT_EQ(f.q(".conversation-composer__count").text(), "1600/2000");
  // Emptied directly, because typing would otherwise add to the 1600 characters already there.
  f.q(".conversation-composer__input").setValue("");
  f.type("  see you soon  ");
  f.fake.user.press("Enter");
  // The spaces at both ends are trimmed before the message is handed over, while the one between
  // words stays.
  ASSERT_EQ(f.directSent, std::vector<std::string>{std::string(kWren) + " see you soon"});
  EXPECT_EQ(f.q(".conversation-composer__status").text(), "Sending…");
  Contact after = accepted(kWren, "Wren Hollis");
  after.messages.push_back({"m3", true, "see you soon", 3000});
  // The reply carries the updated contact, and the new row comes from its messages.
  f.pendingDirect({true, "", after});
  EXPECT_EQ(f.q(".conversation-composer__input").value(), "");
  auto rows = f.all(".conversation-direct__message");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[2].hasClass("conversation-direct__message--mine"));
  // m3 at 3000 follows our own m2 at 2000, a gap of one second. m2 is no continuation, because m1
  // before it came from the other side.
  EXPECT_TRUE(rows[2].hasClass("conversation-direct__message--continuation")) << "same sender within five minutes";
  EXPECT_FALSE(rows[1].hasClass("conversation-direct__message--continuation"));

  f.type("again");
  f.fake.user.press("Enter");
  // This reply carries no contact. Its message is shown as given, and the field keeps its text for
  // another try.
  f.pendingDirect({false, "Give the conversation a moment, then try again.", std::nullopt});
  EXPECT_EQ(f.q(".conversation-composer__status").text(), "Give the conversation a moment, then try again.");
  EXPECT_EQ(f.q(".conversation-composer__input").value(), "again");
}

TEST(ConversationWindow, RequestCardRevealsAndAnswers) {
  WindowFixture f;
  Contact request = contact(kWren, "Wren");
  // The tags in the text check that a revealed request is shown as plain text too.
  request.request = ContactRequest{"m1", "hi, I liked your <b>plan</b>", 5, "Quiet Vale"};
  request.unread = true;
  f.contacts = {request};
  ConversationWindow& w = f.make();
  EXPECT_TRUE(f.lastUnread);
  // Opens the window without waking it first; going straight to a contact does that.
  w.openDirect(kWren);
  EXPECT_EQ(f.seen, std::vector<std::string>{kWren}) << "an unread conversation opened is seen";
  EXPECT_FALSE(f.lastUnread);
  EXPECT_EQ(f.lens().attr("data-context"), std::optional<std::string>("request"));
  EXPECT_EQ(f.q(".conversation-lens__private-mark").text(), "Request");
  // A request is answered with the card's buttons, so there is nothing to write in yet.
  EXPECT_TRUE(f.q(".conversation-composer").attr("hidden"));
  EXPECT_EQ(f.q(".conversation-request__where").text(), "You met in Quiet Vale");
  EXPECT_FALSE(f.q(".conversation-request__text")) << "the text waits until asked for";
  f.fake.user.click(f.q(".conversation-request__reveal").id());
  EXPECT_EQ(f.q(".conversation-request__text").text(), "hi, I liked your <b>plan</b>");
  EXPECT_EQ(f.q(".conversation-request__quiet").text(), "They are not told you opened this.");
  // The window only passes answers on. The card stays until the contact changes, so all three
  // buttons can be pressed in turn.
  f.fake.user.click(f.q(".conversation-request__accept").id());
  for (Element b : f.all(".conversation-request__quiet-action")) f.fake.user.click(b.id());
  EXPECT_EQ(f.answers, (std::vector<std::string>{std::string(kWren) + " accept", std::string(kWren) + " block",
                                                 std::string(kWren) + " report"}));
  // With the shown contact gone there is no thread left to display, so the context must change
  // along with the list.
  w.setContacts({});
  EXPECT_EQ(w.context(), "room") << "removing the shown contact returns to the room";
}

TEST(ConversationWindow, ChooserListsUnreadFirstAndEachPersonOnce) {
  WindowFixture f;
  Contact ash = accepted(kAsh, "Ash");
  ash.unread = true;
  f.contacts = {accepted(kWren, "Wren"), ash};
  // Wren is both a contact and in the room and must be listed once; Moss is known only from the
  // room.
  f.people = {{kWren, "Wren", std::nullopt}, {kMoss, "Moss", std::nullopt}};
  ConversationWindow& w = f.make();
  f.wakeUp();
  f.fake.user.click(f.q(".conversation-lens__title--button").id());
  EXPECT_EQ(f.lens().attr("data-chooser"), std::optional<std::string>("open"));
  std::vector<std::string> ids;
  for (Element e : f.all(".conversation-chooser__person")) ids.push_back(e.attr("data-person-id").value_or(""));
  // The room leads, then Ash, who is second in the contacts but unread, then Wren, and last the
  // person without a conversation.
  EXPECT_EQ(ids, (std::vector<std::string>{"@room", kAsh, kWren, kMoss}));
  EXPECT_EQ(f.all(".conversation-chooser__person")[1].attr("aria-description"), std::optional<std::string>("Unread"));

  f.fake.user.typeInto(f.q(".conversation-chooser__search").id(), "zz");
  EXPECT_EQ(f.q(".conversation-chooser__empty").text(), "No one by that name.");
  // Cleared first, since the next text would otherwise be added to "zz".
  f.q(".conversation-chooser__search").setValue("");
  // Capitals still find Moss, so the search ignores case.
  f.fake.user.typeInto(f.q(".conversation-chooser__search").id(), "MO");
  EXPECT_EQ(f.all(".conversation-chooser__person").size(), 1u);
  // Enter takes the one remaining row. Moss has no conversation yet, so the choice is reported
  // through onStartDirect.
  f.fake.user.press("Enter");
  EXPECT_EQ(f.started, std::vector<std::string>{kMoss});
  EXPECT_FALSE(f.lens().attr("data-chooser"));

  f.fake.user.click(f.q(".conversation-rail__destination--start").id());
  // Neither the room nor Ash is offered here, since Ash is a contact but not among the people
  // present.
  EXPECT_EQ(f.all(".conversation-chooser__person").size(), 2u) << "mode new lists the seated people";
  // With the chooser open, Escape closes just that and gives focus back to the button that opened
  // it.
  f.fake.user.press("Escape");
  EXPECT_FALSE(f.lens().attr("data-chooser"));
  EXPECT_TRUE(f.q(".conversation-rail__destination--start").hasFocus());
  // The list is asked for at each opening, so emptying it now is enough.
  f.people.clear();
  f.fake.user.click(f.q(".conversation-rail__destination--start").id());
  EXPECT_EQ(f.q(".conversation-chooser__empty").text(), "No one else is here.");
  f.fake.user.click(f.q(".conversation-lens__feed").id());
  EXPECT_FALSE(f.lens().attr("data-chooser")) << "a press elsewhere in the window closes it";
  (void)w;
}

TEST(ConversationWindow, EarlierMessagesMergeAndCanBeRetried) {
  WindowFixture f;
  Contact wren = accepted(kWren, "Wren");
  wren.hasMore = true;
  f.contacts = {wren};
  ConversationWindow& w = f.make();
  w.openDirect(kWren);
  f.fake.user.click(f.q(".conversation-direct__earlier").id());
  // The id tells the room view where the earlier page has to end.
  EXPECT_EQ(f.earlier, std::vector<std::string>{std::string(kWren) + " m1"}) << "before the oldest known message";
  EXPECT_EQ(f.q(".conversation-direct__earlier").text(), "Loading…");
  // A failed load keeps the control in place with new words, and a click on it asks again.
  f.pendingEarlier(makeError("request-failed-503"));
  EXPECT_EQ(f.q(".conversation-direct__earlier").text(), "Try earlier messages again");
  f.fake.user.click(f.q(".conversation-direct__earlier").id());
  // The false says that nothing older remains, which removes the control.
  f.pendingEarlier(MessagePage{{{"m0", false, "earliest", 10}}, false});
  EXPECT_FALSE(f.q(".conversation-direct__earlier")) << "nothing more to load";
  auto rows = f.all(".conversation-direct__message");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].attr("data-direct-message-id"), std::optional<std::string>("m0"));
  // This contact brings only m1 and m2. The row for m0 survives because the refresh is merged with
  // what was loaded, not put in its place.
  w.setContacts({accepted(kWren, "Wren")});
  EXPECT_EQ(f.all(".conversation-direct__message").size(), 3u) << "a refresh keeps the earlier page";
}

TEST(ConversationWindow, FrameMovesResizesAndIsRemembered) {
  WindowFixture f;
  ConversationWindow& w = f.make();
  f.wakeUp();
  Element header = f.q(".conversation-lens__header");
  f.fake.user.pointerDown(header.id(), {.x = 100, .y = 460});
  // A movement of 3 and 2 px is about 3.6 px in a straight line.
  f.fake.user.pointerMove(header.id(), {.x = 103, .y = 462});
  f.fake.loop.runFrames(1);
  EXPECT_EQ(w.frame(), (Frame{18, 442, 300, 340})) << "under 7 px is not a drag";
  f.fake.user.pointerMove(header.id(), {.x = 400, .y = 160});
  f.fake.loop.runFrames(1);
  f.fake.user.pointerUp(header.id(), {.x = 400, .y = 160});
  // The pointer went 300 px right and 300 px up from the press, so x goes from 18 to 318 and y
  // from 442 to 142, with the size unchanged.
  EXPECT_EQ(w.frame(), (Frame{318, 142, 300, 340}));
  EXPECT_EQ(f.lens().style("--conversation-x"), "318px");
  EXPECT_TRUE(f.lens().hasClass("conversation-lens--settling"));
  f.fake.loop.advance(kSettlingClassMs);
  EXPECT_FALSE(f.lens().hasClass("conversation-lens--settling"));

  Element handle = f.q(".conversation-lens__resize--se");
  handle.focus();
  f.fake.user.press("ArrowRight", {.shift = true});
  f.fake.user.press("ArrowDown");
  // Shift with an arrow adds 32 to the width of 300, and a plain arrow adds 12 to the height of
  // 340.
  EXPECT_EQ(w.frame(), (Frame{318, 142, 332, 352}));
  f.fake.user.press("ArrowLeft");
  f.fake.user.press("ArrowLeft");
  f.fake.user.press("ArrowLeft");
  // Three steps of 12 from 332 would give 296, so the last one stops at 300.
  EXPECT_EQ(w.frame().width, 300) << "never below the minimum";

  f.window.reset();
  // The narrower window still holds the frame, whose right edge is at 618, so clamping leaves it
  // alone and the comparison tests storage alone.
  f.fake.page.setWindowSize({900, 800});
  ConversationWindow& again = f.make();
  EXPECT_EQ(again.frame(), (Frame{318, 142, 300, 352})) << "the frame comes back";
}

TEST(ConversationWindow, SheetSwipesAwayOnlyToTheRight) {
  WindowFixture f;
  // Set before make(), so that the window starts out as a sheet.
  f.fake.page.setMedia(kFloatingQuery, false);
  ConversationWindow& w = f.make();
  EXPECT_EQ(f.lens().attr("data-state"), std::optional<std::string>("hidden")) << "a sheet never opens settled";
  w.toggle();
  EXPECT_TRUE(w.open());
  EXPECT_EQ(f.lens().style("--conversation-x"), "") << "no frame variables for a sheet";
  // The distance needed is a share of this width: 0.24 of 400 is 96 px.
  f.fake.dom.setRect(f.lens().id(), Rect{8, 8, 400, 600});
  Element header = f.q(".conversation-lens__header");
  f.fake.user.pointerDown(header.id(), {.x = 50, .y = 30});
  // 20 px straight up passes the drag threshold and is more vertical than horizontal, so the swipe
  // ends here and the later moves find no drag.
  f.fake.user.pointerMove(header.id(), {.x = 50, .y = 10});
  f.fake.user.pointerMove(header.id(), {.x = 50, .y = -100});
  f.fake.user.pointerUp(header.id(), {.x = 50, .y = -100});
  EXPECT_TRUE(w.open()) << "an upward swipe does nothing";
  f.fake.user.pointerDown(header.id(), {.x = 50, .y = 30});
  f.fake.user.pointerMove(header.id(), {.x = 100, .y = 32});
  // The pause makes the last stretch slow: 70 px in a second is 0.07 px per ms, far below the
  // speed limit. The total of 120 px must dismiss the sheet by itself.
  f.fake.loop.advance(1000);
  f.fake.user.pointerMove(header.id(), {.x = 170, .y = 33});
  f.fake.user.pointerUp(header.id(), {.x = 170, .y = 33});
  EXPECT_FALSE(w.open()) << "30 % of the width to the right dismisses it";
  EXPECT_EQ(f.lens().attr("data-state"), std::optional<std::string>("hidden"));
  f.fake.loop.advance(60'000);
  EXPECT_EQ(w.settledStage(), "") << "a sheet never settles";
}

TEST(ConversationWindow, TurningOffEscapeAndDestroy) {
  WindowFixture f;
  // The baseline is taken after the fixture added its toggle and before any window exists, so the
  // counts at the end must match it exactly.
  f.fake.dom.collectGarbage();
  std::size_t nodes = f.fake.dom.liveNodeCount();
  std::size_t listeners = f.fake.dom.listenerCount();
  std::size_t timers = f.fake.loop.pendingTimers();
  f.contacts = {accepted(kWren, "Wren")};
  f.feed = {{"r1", kWren, "Wren", "hello", false, 5000, std::nullopt}};
  ConversationWindow& w = f.make();
  f.wakeUp();
  f.q(".conversation-composer__input").focus();
  f.fake.user.press("Escape");
  EXPECT_EQ(w.settledStage(), "words") << "Escape collapses a floating window into its corner";
  EXPECT_TRUE(f.toggleButton.hasFocus());
  // On a settled window the toggle wakes it; on an open one, as in the next call, it turns
  // conversations off.
  w.toggle();
  EXPECT_TRUE(w.open());
  w.toggle();
  EXPECT_EQ(f.lens().attr("data-state"), std::optional<std::string>("hidden"));
  EXPECT_EQ(f.enabledChanges, (std::vector<bool>{true, false}));
  f.window.reset();
  ConversationWindow& off = f.make();
  // The second window shares the fake platform's storage, where the first one left its setting.
  EXPECT_EQ(f.lens().attr("data-state"), std::optional<std::string>("hidden")) << "off is remembered";
  off.toggle();
  EXPECT_TRUE(off.open());
  // Destroys the window with a private thread open, so that the cleanup covers the thread's nodes
  // and listeners too.
  off.openDirect(kWren);
  f.window.reset();
  EXPECT_FALSE(f.q(".conversation-lens"));
  EXPECT_FALSE(Element(f.fake.dom, f.fake.dom.body()).hasClass("conversation-lens-open"));
  // Destroying an open window must report it closed, or the room view would go on believing it is
  // open.
  EXPECT_EQ(f.openChanges.back(), false);
  // Removed nodes may linger until they are collected, so this runs before counting, as it did for
  // the baseline.
  f.fake.dom.collectGarbage();
  EXPECT_EQ(f.fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(f.fake.dom.listenerCount(), listeners);
  EXPECT_EQ(f.fake.loop.pendingTimers(), timers);
}

}  // namespace
}  // namespace lanternby::social
