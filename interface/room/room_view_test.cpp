// The room view on the fake DOM, against a real presence client over a fake socket: mounting,
// the seat questions, sitting, welcome validation, reconnection, moving, leaving, the local
// preview room, and that destroying it leaves nothing behind.
#include "room_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "interface/core/vocabulary/remembered_choices.h"
#include "interface/lobby/window_fixture_for_testing.h"
#include "room_chrome.h"

namespace lanternby::room {
namespace {

using lanternby::testing::kMe;
using presence::PresenceClient;

// These two ids stand for other people in the room. They must differ from kMe, because the view
// tells the user's own seat from the rest by id alone.
constexpr char kAsh[] = "0b6c3c5e-0000-4000-8000-0000000000a5";
constexpr char kIvy[] = "0b6c3c5e-0000-4000-8000-0000000000b6";

// Reads the seats from the source tree instead of a made-up list, so the tests run against the
// shipped layout. Renaming or removing a seat such as "tl1", "dl", "tr2" or "w1" in that file
// therefore breaks tests here.
std::string shippedSeats() {
  std::ifstream file(std::string(LANTERNBY_SOURCE_DIR) + "/data/rooms/reading-room/seats.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Builds an occupant as the service would send it. The name argument is ignored for kMe, and the
// activity is a plain "read" without a detail, so a test that needs another activity replaces the
// member afterwards.
Json person(const std::string& id, const std::string& seat, const std::string& name = "Ash") {
  return Json{{"id", id},
              {"name", id == kMe ? "Wren" : name},
              {"seatId", seat},
              {"since", 1000},
              {"activity", {{"kind", "read"}, {"source", "manual"}}},
              {"presence", "here"}};
}

// The type is written last, over whatever "t" the members held. The members arrive by value, so
// the caller's object stays as it was.
std::string frame(const char* type, Json members = Json::object()) {
  members["t"] = type;
  return writeJson(members);
}

// The user is named in "you" even when not seated; whether the room starts seated depends on kMe
// being among the occupants. The server time is fixed, and later frames are set against it: a
// nextMoveAt of 1772625760000 lies 60 seconds after this welcome.
std::string welcome(std::vector<Json> occupants, std::vector<std::string> hidden = {}) {
  return frame("welcome",
               {{"occupants", occupants}, {"you", kMe}, {"hiddenSeats", hidden}, {"serverTime", 1772625700000.0}});
}

// A top bar that records what the room asks of it, and keeps the context to act as its buttons.
class RecordingTopBar : public RoomTopBar {
 public:
  // The log belongs to the fixture and not to the bar, so the entries can still be read after the
  // view has destroyed the bar.
  explicit RecordingTopBar(RoomContext& context, std::vector<std::string>& log) : m_context(context), m_log(log) {}
  // Writes down the phase the room asks for: "choosing" while the user picks a target, "pending"
  // once a move has been sent and awaits its answer.
  void showMovePrompt(MovePrompt prompt, std::function<void()> cancel) override {
    m_log.push_back(prompt == MovePrompt::Choosing ? "choosing" : "pending");
    m_cancel = std::move(cancel);
  }
  void clearMovePrompt() override { m_log.push_back("cleared"); }
  // Tests call startMove() through this reference, as the bar's own button would. It refers to the
  // view's context, so it may be used only while the view lives.
  RoomContext& m_context;
  std::vector<std::string>& m_log;
  std::function<void()> m_cancel;
};

// Holds one room, one presence client and the service's end of its socket. A usual test calls
// enter(), acts through fake.user or peer->deliver(), then looks at the fake DOM and at the frames
// the client sent.
class RoomViewTest : public lanternby::testing::WindowFixture {
 protected:
  // Gives the seats a real answer and the "anima" file a 404. The room must mount all the same,
  // since that file is optional while the seats are not. A test that needs another answer
  // registers it again before it mounts.
  RoomViewTest() {
    fake.dom.setClientSize(stage, {1440, 900});
    fake.http.respond("GET", "/rooms/reading-room/seats.json", {200, shippedSeats(), "application/json"});
    fake.http.respond("GET", "/rooms/reading-room/anima.json", {404, "", ""});
    presence = std::make_unique<PresenceClient>(fake.platform(), *auth);
  }
  // The view keeps a plain pointer to the presence client, so it has to go first. Destroying them
  // the other way round would leave the view with a dangling pointer during its own teardown.
  ~RoomViewTest() override {
    view.reset();
    presence.reset();
  }

  // Connects, mounts the room and answers its hello with the given welcome.
  void enter(const std::string& welcomeFrame, RoomViewOptions options = {}) {
    // The order matters: the connection is open before the room mounts, the room then sends its
    // hello, and only after that does the welcome arrive. Options such as withTopBar have to be
    // set before this call.
    presence->connect();
    peer = &acceptPresence();
    mount(std::move(options));
    // A failed assertion here leaves enter() but not the test that called it, so the welcome is
    // not delivered and the test goes on without a view.
    ASSERT_TRUE(view) << "the room mounted";
    peer->deliver(welcomeFrame);
  }
  // Replaces the caller's readiness and onLeave with the fixture's own, so that blocked() and
  // leaves work in every test. A null client means the fixture's client, unless usePresence is
  // false: then the view gets no client at all and runs the preview room.
  void mount(RoomViewOptions options, PresenceClient* client = nullptr, bool usePresence = true) {
    options.readiness = &readiness;
    options.onLeave = [this] { leaves++; };
    if (usePresence && !client) client = presence.get();
    if (withTopBar) {
      options.parts.topBar = [this](RoomContext& context) {
        auto bar = std::make_unique<RecordingTopBar>(context, prompts);
        // Keeps a plain pointer before ownership passes to the view. It dangles once the view is
        // reset.
        topBar = bar.get();
        return bar;
      };
    }
    // The result comes through the callback: a built room lands in view, an error in failure. When
    // the load was aborted neither is set, which is how the tests tell an abort from a failure.
    mountRoomView(fake.platform(), stage, "reading-room", client, std::move(options),
                  [this](Result<std::unique_ptr<RoomView>> built) {
                    if (built.ok()) {
                      view = std::move(built.value());
                    } else {
                      failure = built.error();
                    }
                  });
    // Loading finishes in tasks of the fake loop, so without this call the callback would not have
    // run when mount() returns.
    fake.loop.runTasks();
  }

  // Drops the connection and accepts the one the client opens next.
  FakeSocketPeer& reconnect() {
    // The count is taken before the drop, so that a connection opened at once is noticed too. The
    // loop then moves the clock in steps of 100 ms, at most 300 of them, which gives the client's
    // retry delay up to 30 seconds of fake time.
    std::size_t before = fake.sockets.count();
    peer->drop(1006);
    for (int step = 0; step < 300 && fake.sockets.count() <= before; ++step) fake.loop.advance(100);
    EXPECT_GT(fake.sockets.count(), before) << "a new connection was opened";
    // The fixture's peer still points to the dropped socket at this point; the caller has to
    // assign the returned one before it delivers or reads frames.
    return acceptPresence();
  }
  void clickSlot(const std::string& seat) { fake.user.click(query(".slot[data-seat=" + seat + "]")); }
  // Looks at whether the attribute is there and not at its value: an empty "hidden" still counts
  // as hidden, because the optional is filled.
  bool slotShown(const std::string& seat) { return !attr(".slot[data-seat=" + seat + "]", "hidden"); }
  std::vector<std::string> sentTypes() { return WindowFixture::sentTypes(*peer); }
  // Needs at least one frame on the current socket. After enter() that holds, since mounting has
  // sent the hello.
  Json lastSent() { return *parseJson(peer->sent().back()); }
  // Searches from the newest frame backwards and gives nothing when no frame of that type was
  // sent, so tests also use it to prove that no sit went out. Older frames are not cleared: a test
  // that sits twice must check the seat id to know which one it found.
  std::optional<Json> lastSentOf(const std::string& type) {
    for (auto it = peer->sent().rbegin(); it != peer->sent().rend(); ++it) {
      Json value = *parseJson(*it);
      if (value.value("t", "") == type) return value;
    }
    return std::nullopt;
  }
  // The dash stands for no highlighted choice, so a failing comparison prints something readable.
  std::string highlighted() { return attr(".ask__choice--on", "data-kind").value_or("-"); }
  // Gives the occupants that have a disc in the page, in document order. That differs from the
  // roster: someone who is queued to arrive has no disc yet, and someone who left keeps one until
  // the fade ends.
  std::vector<std::string> discIds() {
    std::vector<std::string> ids;
    for (NodeId disc : queryAll(".seat")) ids.push_back(*fake.dom.getAttribute(disc, "data-occupant"));
    return ids;
  }
  // The room takes hold of this readiness object while a question is open, so that an update does
  // not interrupt the person answering.
  bool blocked() { return !readiness.state().ready; }

  UpdateReadiness readiness{fake.dom};
  std::unique_ptr<PresenceClient> presence;
  // Points to the socket the client is using now; null until the first connection was accepted.
  FakeSocketPeer* peer = nullptr;
  std::unique_ptr<RoomView> view;
  std::optional<Error> failure;
  int leaves = 0;
  // Has to be true before mounting to have any effect. Without it topBar stays null and the view
  // shows its own leave button.
  bool withTopBar = false;
  RecordingTopBar* topBar = nullptr;
  std::vector<std::string> prompts;
};

TEST_F(RoomViewTest, LaysThePlateVignetteAndScrimOverTheStageInThatOrder) {
  // Something a previous screen left on the stage. Mounting has to clear it, or it would lie under
  // or over the plate.
  NodeId lobbyLeftover = fake.dom.createElement("div");
  fake.dom.appendChild(stage, lobbyLeftover);
  RoomViewOptions options;
  options.arriving = true;
  enter(welcome({}), std::move(options));
  std::vector<NodeId> children = fake.dom.childrenOf(stage);
  ASSERT_GE(children.size(), 3u);
  EXPECT_EQ(fake.dom.getAttribute(children[0], "id"), "plate");
  EXPECT_EQ(fake.dom.getAttribute(children[1], "id"), "vignette");
  EXPECT_EQ(fake.dom.getAttribute(children[2], "id"), "top-scrim");
  EXPECT_FALSE(fake.dom.contains(stage, lobbyLeftover));
  EXPECT_EQ(attr("#plate", "src"), "/rooms/reading-room/plate.png");
  EXPECT_EQ(attr("#plate", "alt"), "");
  EXPECT_EQ(fake.dom.getStyle(stage, "--avatar-filter"), "none") << "the served manifest has no filter";
  EXPECT_TRUE(fake.dom.hasClass(stage, "room--arriving"));
  // The arriving class lasts exactly kChromeDelayMs (340 ms) from the mount.
  fake.loop.advance(kChromeDelayMs);
  EXPECT_FALSE(fake.dom.hasClass(stage, "room--arriving"));
  EXPECT_EQ(sentTypes().back(), "hello") << "joined once the handlers were in";
}

TEST_F(RoomViewTest, ScenerySwallowsTheContextMenuAndDragging) {
  enter(welcome({person(kAsh, "tl2")}));
  // False means that a handler cancelled the menu, true that the browser's own menu would open.
  EXPECT_FALSE(fake.user.contextMenu(query("#plate")));
  EXPECT_FALSE(fake.user.contextMenu(query(".seat__disc")));
  EXPECT_TRUE(fake.user.contextMenu(query(".room-leave"))) << "controls keep theirs";
}

TEST_F(RoomViewTest, ARoomWithoutAPlateFailsToMount) {
  // Takes the place of the manifest served until now. It is well formed and even has a plate size,
  // so the failure comes from the absent plate alone and not from invalid data.
  fake.http.respond(
      "GET", "/rooms/reading-room/room.json",
      {200, R"({"id":"reading-room","name":"Quiet Vale","plateSize":{"w":2560,"h":1600}})", "application/json"});
  mount({});
  EXPECT_FALSE(view);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, kNoPlateError);
  EXPECT_EQ(failure->detail, "room reading-room has no plate");
}

TEST_F(RoomViewTest, ASeatsFileThatCannotBeReadFailsToMount) {
  // Overrides the good answer from the constructor. A missing "anima" file is tolerated, but
  // without seats there is no room to build.
  fake.http.respond("GET", "/rooms/reading-room/seats.json", {500, "", ""});
  mount({});
  EXPECT_FALSE(view);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, "room-data-unavailable");
}

TEST_F(RoomViewTest, AnAbortedLoadBuildsNothing) {
  AbortController controller;
  // Aborted before the mount begins, so the callback must stay silent: neither a view nor an
  // error.
  controller.abort();
  RoomViewOptions options;
  options.signal = controller.signal();
  mount(std::move(options));
  EXPECT_FALSE(view);
  EXPECT_FALSE(failure);
  EXPECT_TRUE(fake.dom.childrenOf(stage).empty());
}

// The room shows its picture only once it is decoded; one that cannot be decoded does not keep
// the person out, and a load aborted while decoding builds nothing.
TEST_F(RoomViewTest, ThePlateIsDecodedBeforeTheRoomShows) {
  fake.dom.setImageDecoding(FakeDom::ImageDecoding::Held);
  AbortController controller;
  RoomViewOptions options;
  options.signal = controller.signal();
  mount(std::move(options));
  EXPECT_FALSE(view);
  EXPECT_TRUE(fake.dom.childrenOf(stage).empty()) << "nothing shows while the plate decodes";
  ASSERT_EQ(fake.dom.heldImageDecodes(), 1u);
  // The abort has to come while the decode is still held. The decode is then allowed to succeed,
  // which shows that the signal is looked at again after decoding and not just at the start.
  controller.abort();
  fake.dom.setImageDecoding(FakeDom::ImageDecoding::Succeeds);
  fake.loop.runTasks();
  EXPECT_FALSE(view) << "aborted while decoding";
  EXPECT_TRUE(fake.dom.childrenOf(stage).empty());

  fake.dom.setImageDecoding(FakeDom::ImageDecoding::Held);
  // Fresh options without a signal, because the first signal stays aborted and would stop this
  // load as well.
  mount({});
  fake.dom.setImageDecoding(FakeDom::ImageDecoding::Fails);
  fake.loop.runTasks();
  ASSERT_TRUE(view) << "a picture that fails to decode does not keep the room shut";
  EXPECT_TRUE(fake.dom.querySelector(stage, "#plate"));
}

TEST_F(RoomViewTest, TargetsShowOnlyOnceTheRosterIsReadyAndNeverOnTakenSeats) {
  // Done by hand instead of through enter(), to look at the seats between the mount and the
  // welcome.
  presence->connect();
  peer = &acceptPresence();
  mount({});
  EXPECT_FALSE(slotShown("tl3")) << "no welcome yet";
  peer->deliver(welcome({person(kAsh, "tl2")}, {"dl"}));
  EXPECT_TRUE(slotShown("tl3"));
  EXPECT_FALSE(slotShown("tl2")) << "held";
  EXPECT_FALSE(slotShown("dl")) << "hidden by the service";
  EXPECT_EQ(attr(".slot[data-seat=tl3]", "aria-label"), "Take this seat");
}

TEST_F(RoomViewTest, TheActivityQuestionFollowsKeysAndLetters) {
  enter(welcome({}));
  clickSlot("tl3");
  EXPECT_EQ(text(".ask__question"), "What are you here to do?");
  EXPECT_TRUE(blocked()) << "the update prompt waits";
  EXPECT_EQ(highlighted(), "work") << "nothing remembered: the first kind";
  struct Step {
    const char* key;
    const char* expected;
  };
  // The steps build on each other. From "work", right gives "study" and left returns; left again
  // wraps round to the last kind, "here", and right wraps back to "work". Letters jump straight to
  // a kind in either case, and "x", which belongs to none, leaves the highlight where it was.
  for (Step step :
       {Step{"ArrowRight", "study"}, Step{"ArrowLeft", "work"}, Step{"ArrowLeft", "here"}, Step{"ArrowRight", "work"},
        Step{"r", "read"}, Step{"j", "here"}, Step{"W", "work"}, Step{"x", "work"}}) {
    fake.user.press(step.key);
    EXPECT_EQ(highlighted(), step.expected) << "after " << step.key;
  }
  fake.user.hover(query(".ask__choice[data-kind=write]"));
  EXPECT_EQ(highlighted(), "write");
}

TEST_F(RoomViewTest, ReadingSitsWithTheCleanedDetailAndTheServiceConfirmsTheSeat) {
  enter(welcome({person(kAsh, "tl2")}));
  clickSlot("tl3");
  fake.user.press("r");
  // The first Enter settles the kind and opens the question about the detail. The kind is
  // remembered at this point, before the person has sat down.
  fake.user.press("Enter");
  EXPECT_EQ(text(".ask__question"), "What are you reading? (optional)");
  EXPECT_EQ(lastActivityStore(fake.storage).get(), ActivityKind::Read);
  EXPECT_TRUE(blocked()) << "kept across the switch";
  EXPECT_EQ(attr(".ask__field", "placeholder"), "Dune");
  EXPECT_EQ(attr(".ask__field", "aria-label"), "What are you reading? Your words appear after “reading”.");
  fake.user.type("Middlemarch   by  Eliot https://example.com/x");
  fake.user.press("Enter");
  EXPECT_FALSE(query(".ask-scrim")) << "the question closed";
  std::optional<Json> sit = lastSentOf("sit");
  ASSERT_TRUE(sit);
  EXPECT_EQ((*sit)["seatId"], "tl3");
  EXPECT_EQ((*sit)["activity"]["kind"], "read");
  EXPECT_EQ((*sit)["activity"]["detail"], "Middlemarch by Eliot") << "spaces collapsed, the link removed";
  // Until the service answers, the chosen seat is marked as pending and the others are disabled,
  // so a second sit cannot be sent over the first.
  EXPECT_TRUE(fake.dom.hasClass(query(".slot[data-seat=tl3]"), "slot--pending"));
  EXPECT_EQ(attr(".slot[data-seat=tl4]", "aria-disabled"), "true");
  fake.loop.advance(1);
  EXPECT_FALSE(blocked());

  // The seat becomes the user's with this frame. It turns the pending target into a disc and takes
  // the other targets away.
  peer->deliver(frame("you-sat", {{"occupant", person(kMe, "tl3")}}));
  EXPECT_TRUE(view->sessionForTesting().isSeated());
  NodeId mine = query(".seat[data-occupant='" + std::string(kMe) + "']");
  ASSERT_TRUE(mine);
  EXPECT_TRUE(fake.dom.hasClass(mine, "seat--you"));
  EXPECT_EQ(fake.dom.getAttribute(mine, "aria-label"), "Open your room actions");
  EXPECT_FALSE(slotShown("tl4")) << "seated: no targets";
  EXPECT_FALSE(query(".slot--pending"));
}

TEST_F(RoomViewTest, TheDetailFieldIsCutAt72CodePointsAndCountsDownFromTen) {
  enter(welcome({}));
  clickSlot("tl1");
  fake.user.hover(query(".ask__choice[data-kind=write]"));
  fake.user.press("Enter");
  EXPECT_EQ(text(".ask__question"), "What are you writing? (optional)");
  NodeId field = query(".ask__field");
  fake.dom.setValue(field, "");
  // The limit is 72: 61 letters leave 11, one more than the counter begins to show at. The "é" is
  // one code point but two bytes in UTF-8, so it leaves 10 and not 9. Of the 20 letters typed
  // next, just 10 fit.
  fake.user.typeInto(field, std::string(61, 'a'));
  EXPECT_TRUE(attr(".ask__remaining", "hidden")) << "11 left";
  fake.user.type("é");
  EXPECT_FALSE(attr(".ask__remaining", "hidden"));
  EXPECT_EQ(text(".ask__remaining"), "10");
  fake.user.type(std::string(20, 'b'));
  EXPECT_EQ(fake.dom.value(field), std::string(61, 'a') + "é" + std::string(10, 'b'));
  EXPECT_EQ(text(".ask__remaining"), "0");
}

TEST_F(RoomViewTest, EscapeInAReadingQuestionSitsWithoutADetailAndJustHereSitsAtOnce) {
  enter(welcome({}));
  clickSlot("tl1");
  fake.user.press("r");
  fake.user.press("Enter");
  fake.user.type("Dune");
  // Escape drops the typed "Dune" but still sits; it skips the detail, not the seat.
  fake.user.press("Escape");
  std::optional<Json> sit = lastSentOf("sit");
  ASSERT_TRUE(sit);
  EXPECT_EQ((*sit)["activity"]["kind"], "read");
  EXPECT_FALSE((*sit)["activity"].contains("detail"));
  // This answer also ends the pending state. Without it the other seats would stay disabled and
  // the click on "tl2" below would do nothing.
  peer->deliver(frame("seat-taken", {{"seatId", "tl1"}}));
  EXPECT_FALSE(slotShown("tl1")) << "refused seats stay hidden";

  clickSlot("tl2");
  fake.user.press("j");
  fake.user.press("Enter");
  EXPECT_FALSE(query(".ask-scrim")) << "just here asks nothing more";
  // Read again, since the earlier value still holds the refused sit on "tl1".
  sit = lastSentOf("sit");
  EXPECT_EQ((*sit)["seatId"], "tl2");
  EXPECT_EQ((*sit)["activity"]["kind"], "here");
}

TEST_F(RoomViewTest, WorkSitsWithItsFirstIntentionAsTheDetailOrItsFirstStep) {
  // The lead-in "working on" is cut from the intention, so "working on my thesis" becomes "my
  // thesis". When there are steps the first one is the detail: "my thesis" with "outline" and
  // "intro" sends "outline".
  struct Case {
    const char* intention;
    std::vector<const char*> steps;
    const char* detail;
  } cases[] = {
      {"working on my thesis", {}, "my thesis"},
      {"my thesis", {"outline", "intro"}, "outline"},
  };
  for (const Case& c : cases) {
    // The view goes before its client is replaced, as it still points to the old one. The storage
    // is shared by both rounds, so the second finds "work" remembered; that is also the default,
    // and Enter picks it in both.
    view.reset();
    presence = std::make_unique<PresenceClient>(fake.platform(), *auth);
    enter(welcome({}));
    clickSlot("tl1");
    fake.user.press("Enter");  // work
    EXPECT_EQ(text(".ask__question"), "What are you working on? (optional)");
    EXPECT_EQ(fake.dom.activeElement(), query(".intention-entry__input")) << "the intention is where typing goes";
    fake.user.type(c.intention);
    for (const char* step : c.steps) {
      // A click opens one more step and moves the typing into it, so the steps are entered in the
      // order of the list.
      fake.user.click(query(".intention-entry__decompose"));
      fake.user.type(step);
    }
    fake.user.click(query(".ask__sit"));
    std::optional<Json> sit = lastSentOf("sit");
    ASSERT_TRUE(sit) << c.intention;
    EXPECT_EQ((*sit)["activity"]["kind"], "work");
    EXPECT_EQ((*sit)["activity"]["detail"], c.detail) << c.intention;
    // A new store over the same storage, with the same person and room, sees what was written down
    // and not what the view holds in memory.
    intentions::IntentionsStore store(fake.storage, fake.random, std::string(kMe), "reading-room");
    intentions::PlanSnapshot snapshot = store.snapshotFor(ActivityKind::Work);
    ASSERT_TRUE(snapshot.state);
    ASSERT_EQ(snapshot.state->items.size(), 1u);
    EXPECT_EQ(snapshot.state->items[0].text, "my thesis") << "the plan was stored for the session";
    EXPECT_EQ(snapshot.state->items[0].steps.size(), c.steps.size());
  }
}

TEST_F(RoomViewTest, EnterInAStepAddsTheNextOneAndEscapeSitsWithThePlan) {
  enter(welcome({}));
  clickSlot("tl1");
  fake.user.press("ArrowRight");
  fake.user.press("Enter");  // study
  // Typed without a click first: the intention field has the focus when the question opens.
  fake.user.type("thermodynamics");
  fake.user.click(query(".intention-entry__decompose"));
  fake.user.type("entropy");
  fake.user.press("Enter");
  EXPECT_TRUE(query(".ask-scrim")) << "Enter in a step is the editor's";
  EXPECT_FALSE(lastSentOf("sit"));
  // In a question with a plan, Escape keeps what was typed, unlike in the reading question. The
  // detail is "entropy", the first step; the empty step that Enter opened does not count.
  fake.user.press("Escape");
  std::optional<Json> sit = lastSentOf("sit");
  ASSERT_TRUE(sit);
  EXPECT_EQ((*sit)["activity"]["kind"], "study");
  EXPECT_EQ((*sit)["activity"]["detail"], "entropy");
}

TEST_F(RoomViewTest, WorkSitsWithItsPlanAndTheFirstStepAsTheDetail) {
  RoomViewOptions options;
  // Installs the real top bar and session popover, to show that the seat question works the same
  // beside them.
  addRoomChrome(options.parts);
  enter(welcome({}), std::move(options));
  clickSlot("tl1");
  fake.user.press("Enter");  // work
  EXPECT_EQ(attr(".ask .intention-entry__input", "placeholder"), "side project");
  EXPECT_EQ(fake.dom.activeElement(), query(".ask .intention-entry__input"));
  fake.user.type("working on the talk");
  fake.user.click(query(".ask .intention-entry__decompose"));
  fake.user.type("slides\n");  // Enter in a step opens the next one, it does not sit
  EXPECT_TRUE(query(".ask-scrim"));
  fake.user.type("rehearse");
  fake.user.click(query(".ask__sit"));
  std::optional<Json> sit = lastSentOf("sit");
  ASSERT_TRUE(sit);
  // A sit with a plan carries two texts: the focus is the intention without its lead-in, the
  // detail is the first step.
  EXPECT_EQ((*sit)["activity"]["focus"], "the talk");
  EXPECT_EQ((*sit)["activity"]["detail"], "slides");
  intentions::IntentionsStore stored(fake.storage, fake.random, std::string(kMe), "reading-room");
  intentions::PlanSnapshot plan = stored.snapshotFor(ActivityKind::Work);
  ASSERT_TRUE(plan.state);
  ASSERT_EQ(plan.state->items.size(), 1u);
  EXPECT_EQ(plan.state->items[0].steps.size(), 2u);
}

TEST_F(RoomViewTest, TheTopBarAndTheSessionPopoverFollowTheUsersSeat) {
  RoomViewOptions options;
  addRoomChrome(options.parts);
  // Lately's panel belongs to the person card's neighbour: it hears the bar's button.
  RoomContext* lent = nullptr;
  // Zero means that the button was not heard.
  NodeId latelyOpenedUnder = 0;
  options.parts.personCard = [&](RoomContext& context) -> std::unique_ptr<RoomNeighbour> {
    // The context belongs to the view, so this pointer is good only until the view is destroyed.
    lent = &context;
    // The neighbours meet through hooks on the shared context. This one fills in toggleLately for
    // the bar to call, while the bar fills in showLatelyDot, which is used further down.
    context.toggleLately = [&](NodeId button) { latelyOpenedUnder = button; };
    return std::make_unique<RoomNeighbour>();
  };
  enter(welcome({}), std::move(options));
  ASSERT_TRUE(query("#top-bar"));
  NodeId lately = query("#top-bar .icon-btn:not(.icon-btn--sound):not(.icon-btn--exit)");
  fake.user.click(lately);
  EXPECT_EQ(latelyOpenedUnder, 0u) << "not seated: the button does nothing";
  ASSERT_TRUE(lent && lent->showLatelyDot);
  lent->showLatelyDot(true);
  EXPECT_FALSE(attr(".lately-dot", "hidden"));
  EXPECT_FALSE(query(".room-leave")) << "the bar's leave button stands for the view's own";
  EXPECT_TRUE(attr(".session-chip", "hidden"));

  clickSlot("tl1");
  fake.user.press("Enter");  // work
  fake.user.type("working on my thesis");
  fake.user.click(query(".ask__sit"));
  std::optional<Json> sit = lastSentOf("sit");
  ASSERT_TRUE(sit);
  EXPECT_EQ((*sit)["activity"]["focus"], "my thesis") << "the plan's current thing goes with the sit";
  Json me = person(kMe, "tl1");
  // The service sends back the activity it was given. Without this line the occupant would be
  // "read", as person() builds it, and the chip would not name the thesis.
  me["activity"] = (*sit)["activity"];
  peer->deliver(frame("you-sat", {{"occupant", me}}));
  EXPECT_EQ(attr(".session-chip", "aria-label"), "Work: my thesis; open your session");
  fake.user.click(lately);
  EXPECT_EQ(latelyOpenedUnder, lately);

  // What the user changes in the popover goes to the service.
  fake.user.click(query(".session-chip"));
  // A change made while seated goes out as an "activity" frame and not as a new sit, so the person
  // keeps the seat.
  fake.user.click(query(".session-act[data-kind=here]"));
  std::optional<Json> activity = lastSentOf("activity");
  ASSERT_TRUE(activity);
  EXPECT_EQ((*activity)["activity"]["kind"], "here");
  fake.user.click(query(".session-presence__dot"));
  fake.user.click(queryAll(".session-presence-menu__item")[1]);
  EXPECT_EQ(lastSent(), (Json{{"t", "presence"}, {"state", "away"}}));
  EXPECT_TRUE(query(".session-away__glass"));
  // The service's word on it changes nothing more.
  peer->deliver(frame("presence", {{"id", kMe}, {"state", "away"}}));
  EXPECT_EQ(lastSent()["t"], "presence");
  fake.user.click(query(".session-away__return"));
  EXPECT_EQ(lastSent(), (Json{{"t", "presence"}, {"state", "here"}}));

  fake.user.click(query(".icon-btn--exit"));
  EXPECT_TRUE(query(".ask-scrim")) << "the bar's leave button asks first";
  fake.user.press("Escape");
  // A "left" frame with the user's own id means standing up: the session ends, but the room stays
  // open.
  peer->deliver(frame("left", {{"id", kMe}}));
  EXPECT_TRUE(attr(".session-chip", "hidden")) << "standing hides the session";
}

TEST_F(RoomViewTest, ClickingTheScrimClosesTheQuestionWithoutSitting) {
  enter(welcome({}));
  clickSlot("tl1");
  // The panel lies inside the scrim, so the click reaches the scrim as well. The room has to tell
  // the two apart, or choosing an answer would close the question.
  fake.user.click(query(".ask"));
  EXPECT_TRUE(query(".ask-scrim")) << "a click inside the panel stays there";
  fake.user.click(query(".ask-scrim"));
  EXPECT_FALSE(query(".ask-scrim"));
  EXPECT_FALSE(lastSentOf("sit"));
  EXPECT_FALSE(blocked());
}

TEST_F(RoomViewTest, AWelcomeThatDoesNotFitTheSeatsChangesNothingAndAsksForARefresh) {
  struct Case {
    const char* name;
    std::vector<Json> occupants;
    std::vector<std::string> hidden;
  };
  // Each of these is refused as a whole. In the last one Ash's seat is fine and just the hidden id
  // is unknown, yet Ash must not appear.
  std::vector<Case> cases = {
      {"two people on one seat", {person(kAsh, "tl2"), person(kIvy, "tl2")}, {}},
      {"an unknown seat", {person(kAsh, "nowhere")}, {}},
      {"one person twice", {person(kAsh, "tl2"), person(kAsh, "tl3")}, {}},
      {"an unknown hidden seat", {person(kAsh, "tl2")}, {"nowhere"}},
  };
  // A good welcome first, so that there is a roster to lose: Ivy on "w1" must survive each bad
  // one.
  enter(welcome({person(kIvy, "w1")}));
  for (const Case& c : cases) {
    peer->deliver(welcome(c.occupants, c.hidden));
    EXPECT_EQ(discIds(), std::vector<std::string>{kIvy}) << c.name;
    EXPECT_EQ(attr(".presence-recovery", "data-state"), "incompatible") << c.name;
    EXPECT_EQ(text(".presence-recovery__title"), "This room needs a quick refresh") << c.name;
  }
  // A single arrival is checked against the seats as well, not just the welcome.
  peer->deliver(frame("sat", {{"occupant", person(kAsh, "nowhere")}}));
  EXPECT_EQ(discIds(), std::vector<std::string>{kIvy}) << "a seat the room does not have";
}

TEST_F(RoomViewTest, ASecondWelcomeReplacesTheRosterAtOnce) {
  enter(welcome({person(kAsh, "tl2"), person(kIvy, "w1")}));
  EXPECT_EQ(fake.dom.getStyle(query(".seat"), "opacity"), "1") << "a welcome shows everyone without fades";
  peer = &reconnect();
  // Ash is absent from this roster, so the room has to drop that disc although no "left" frame
  // came: whatever happened while disconnected is known from the welcome alone.
  peer->deliver(welcome({person(kIvy, "w1"), person(kMe, "tl4")}));
  // Sorted on both sides, because the order of the discs is not what is tested.
  std::vector<std::string> ids = discIds();
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected = {kMe, kIvy};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected) << "Ash is gone at once, not faded";
  EXPECT_TRUE(view->sessionForTesting().isSeated()) << "back in the seat after the reconnection";
  for (NodeId disc : queryAll(".seat")) EXPECT_EQ(fake.dom.getStyle(disc, "opacity"), "1");
}

TEST_F(RoomViewTest, OthersArriveQueuedAndLeaveFaded) {
  std::vector<std::string> cues;
  RoomViewOptions options;
  options.parts.playCue = [&](std::string_view cue) { cues.emplace_back(cue); };
  enter(welcome({}), std::move(options));
  peer->deliver(frame("sat", {{"occupant", person(kAsh, "tl2")}}));
  // Arrives while the first person is still coming in. The disc waits for kArrivalStaggerMs, but
  // the sound and the claim on the seat do not, or someone could choose a seat that is already
  // held.
  peer->deliver(frame("sat", {{"occupant", person(kIvy, "tl5")}}));
  EXPECT_EQ(discIds(), std::vector<std::string>{kAsh}) << "the second waits its turn";
  EXPECT_EQ(cues, (std::vector<std::string>{"settle", "settle"})) << "each arrival is heard at once";
  EXPECT_FALSE(slotShown("tl5")) << "a queued person's seat is taken already";
  fake.loop.advance(kArrivalStaggerMs);
  EXPECT_EQ(discIds().size(), 2u);
  peer->deliver(frame("left", {{"id", kAsh}}));
  EXPECT_EQ(discIds().size(), 2u) << "fading out";
  // The disc is removed when the fade ends, and the seat can be taken again.
  fake.loop.advance(kFadeOutMs);
  EXPECT_EQ(discIds(), std::vector<std::string>{kIvy});
  EXPECT_TRUE(slotShown("tl2"));
}

TEST_F(RoomViewTest, ASeatTakenWhileMovingStaysHiddenAndTheMovePromptReturnsToChoosing) {
  withTopBar = true;
  enter(welcome({person(kMe, "tl1"), person(kAsh, "tl2")}));
  ASSERT_TRUE(topBar);
  EXPECT_FALSE(query(".room-leave")) << "the top bar has the way out";
  // A seated user normally sees no targets; move mode brings back those of the free seats.
  topBar->m_context.startMove();
  EXPECT_EQ(prompts, std::vector<std::string>{"choosing"});
  EXPECT_TRUE(slotShown("tl3"));
  clickSlot("tl3");
  EXPECT_EQ(prompts.back(), "pending");
  EXPECT_EQ(lastSent()["t"], "move");
  EXPECT_EQ(lastSent()["seatId"], "tl3");
  // The refusal ends the pending move but not move mode, so the person can pick another seat
  // straight away. The refused one is left out of the targets.
  peer->deliver(frame("seat-taken", {{"seatId", "tl3"}}));
  EXPECT_EQ(prompts.back(), "choosing");
  EXPECT_FALSE(slotShown("tl3"));
  EXPECT_TRUE(slotShown("tl4")) << "still choosing";
  // Escape while choosing ends move mode and leaves the person in the old seat.
  fake.user.press("Escape");
  EXPECT_EQ(prompts.back(), "cleared");
  EXPECT_FALSE(slotShown("tl4")) << "cancelled";

  topBar->m_context.startMove();
  clickSlot("tl4");
  // The roster changes with this answer and not with the click, and move mode ends with it. The
  // next move is allowed 60 seconds after the welcome's server time.
  peer->deliver(frame("you-moved", {{"seatId", "tl4"}, {"nextMoveAt", 1772625760000.0}}));
  EXPECT_EQ(prompts.back(), "cleared");
  EXPECT_FALSE(slotShown("tl5")) << "moved: targets gone";
  EXPECT_EQ(view->occupantsForTesting().seatOf(kMe), "tl4");
}

TEST_F(RoomViewTest, AThrottledMoveEndsMoveModeAndTellsTheNeighbours) {
  withTopBar = true;
  // A neighbour standing for the person card, which opens the own card on a throttled move.
  struct Watcher : RoomNeighbour {
    std::optional<double> throttledUntil;
    void moveThrottled(double until) override { throttledUntil = until; }
  };
  Watcher* watcher = nullptr;
  RoomViewOptions options;
  options.parts.personCard = [&](RoomContext&) {
    auto made = std::make_unique<Watcher>();
    // The view owns the neighbour; this pointer serves to look at it while the view lives.
    watcher = made.get();
    return made;
  };
  enter(welcome({person(kMe, "tl1")}), std::move(options));
  ASSERT_TRUE(topBar && watcher);
  topBar->m_context.startMove();
  clickSlot("tl3");
  // Unlike "seat-taken", this refusal ends move mode, since another seat would be refused too
  // until the time given. That time reaches the neighbours unchanged.
  peer->deliver(frame("move-throttled", {{"until", 1772625790000.0}}));
  EXPECT_EQ(prompts.back(), "cleared");
  EXPECT_FALSE(view->slotsForTesting().isMoving());
  EXPECT_FALSE(slotShown("tl3")) << "seated and no longer choosing";
  EXPECT_EQ(watcher->throttledUntil, 1772625790000.0);
  EXPECT_EQ(view->occupantsForTesting().seatOf(kMe), "tl1");
}

TEST_F(RoomViewTest, LeavingAsksTwiceSaysByeAndStandsAfterTheBye) {
  enter(welcome({person(kMe, "tl1")}));
  fake.user.click(query(".room-leave"));
  EXPECT_EQ(text(".confirm .ask__question"), "Leave the room?");
  EXPECT_TRUE(fake.dom.hasClass(query(".ask-scrim"), "ask-scrim--light"));
  EXPECT_EQ(fake.dom.activeElement(), query(".confirm__stay"));
  fake.user.press("Escape");
  // The dialog fades before it is removed, so the page is checked after kLeaveFadeMs.
  fake.loop.advance(kLeaveFadeMs);
  EXPECT_FALSE(query(".ask-scrim")) << "Escape in the first step stays";
  EXPECT_EQ(leaves, 0);

  fake.user.click(query(".room-leave"));
  // The same two buttons serve both steps. In the second, "go" says bye and "stay" leaves without
  // it.
  fake.user.click(query(".confirm__go"));
  EXPECT_EQ(text(".confirm .ask__question"), "Say bye first?");
  EXPECT_EQ(text(".confirm__go"), "Say bye");
  fake.user.click(query(".confirm__go"));
  Json bye = lastSent();
  EXPECT_EQ(bye["t"], "react");
  EXPECT_EQ(bye["kind"], "bye");
  // After the bye the person stays seated for kByeWaitMs (900 ms), so that the others can see it.
  // At 899 ms nothing has happened yet; at 900 ms the stand is sent and the owner is told.
  fake.loop.advance(kByeWaitMs - 1);
  EXPECT_NE(sentTypes().back(), "stand");
  EXPECT_EQ(leaves, 0);
  fake.loop.advance(1);
  EXPECT_EQ(sentTypes().back(), "stand");
  EXPECT_EQ(leaves, 1);
}

TEST_F(RoomViewTest, JustGoAndEscapeInTheSecondStepLeaveWithoutABye) {
  // The second round starts from a new client and a new socket, so the frames checked at the end
  // belong to that round alone.
  for (const char* how : {"click", "Escape"}) {
    leaves = 0;
    view.reset();
    peer = nullptr;
    presence = std::make_unique<PresenceClient>(fake.platform(), *auth);
    enter(welcome({person(kMe, "tl1")}));
    fake.user.click(query(".room-leave"));
    fake.user.click(query(".confirm__go"));
    if (std::string(how) == "click") {
      fake.user.click(query(".confirm__stay"));
    } else {
      fake.user.press("Escape");
    }
    fake.loop.runTasks();
    // No time passes here: without a bye there is nothing to wait for.
    fake.loop.advance(0);
    EXPECT_EQ(leaves, 1) << how;
    EXPECT_EQ(sentTypes().back(), "stand") << how;
    for (const std::string& type : sentTypes()) EXPECT_NE(type, "react") << how;
  }
}

TEST_F(RoomViewTest, StandingShowsTheEmptySeatsAgain) {
  enter(welcome({person(kMe, "tl1")}));
  EXPECT_FALSE(slotShown("tl2"));
  // The frame carries the user's own id, so it ends the session instead of merely removing a disc.
  peer->deliver(frame("left", {{"id", kMe}}));
  EXPECT_FALSE(view->sessionForTesting().isSeated());
  EXPECT_TRUE(slotShown("tl2"));
}

TEST_F(RoomViewTest, TheServiceRefusingTheRoomHandsOverWithItsSuggestion) {
  std::optional<std::string> suggested;
  bool unavailable = false;
  RoomViewOptions options;
  // The room does not move the person itself; it hands the service's suggestion to its owner, who
  // decides where to go.
  options.onUnavailable = [&](std::optional<std::string> room) {
    unavailable = true;
    suggested = room;
  };
  enter(welcome({}), std::move(options));
  peer->deliver(frame("error", {{"reason", "room-full"}, {"suggestedRoomId", "reading-room-2"}}));
  EXPECT_TRUE(unavailable);
  EXPECT_EQ(suggested, "reading-room-2");
}

TEST_F(RoomViewTest, AutoSitTakesTheSeatAfterEachWelcome) {
  RoomViewOptions options;
  options.autoSit = "tr2";
  enter(welcome({}), std::move(options));
  // The sit waits kAutoSitDelayMs (120 ms) after the welcome and asks no question; its kind is
  // "read".
  EXPECT_FALSE(lastSentOf("sit"));
  fake.loop.advance(kAutoSitDelayMs);
  std::optional<Json> sit = lastSentOf("sit");
  ASSERT_TRUE(sit);
  EXPECT_EQ((*sit)["seatId"], "tr2");
  EXPECT_EQ((*sit)["activity"]["kind"], "read");
}

TEST_F(RoomViewTest, NamesReachThePageAsText) {
  // The name holds both a tag and an entity. If it went through HTML, a "b" element would appear
  // and the entity would turn into a bare ampersand.
  enter(welcome({person(kAsh, "tl2", "<b>Ash</b> &amp;")}));
  NodeId disc = query(".seat");
  EXPECT_EQ(fake.dom.getAttribute(disc, "aria-label"), "View <b>Ash</b> &amp;");
  EXPECT_FALSE(query(".seat b"));
}

TEST_F(RoomViewTest, DestroyingTheRoomLeavesNothingBehind) {
  // The connection is made before the counts are taken, because the client outlives the room: its
  // listeners and timers belong to both sides of the comparison.
  presence->connect();
  peer = &acceptPresence();
  // Nodes dropped earlier are collected first, or they would be counted in the baseline and hide a
  // leak of the same size.
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount();
  std::size_t listeners = fake.dom.listenerCount();
  std::size_t timers = fake.loop.pendingTimers();
  RoomViewOptions options;
  options.arriving = true;
  mount(std::move(options));
  peer->deliver(welcome({person(kAsh, "tl2"), person(kMe, "tl1")}));
  // Two arrivals in a row, so that one is still queued, with its timer running, when the room is
  // destroyed.
  peer->deliver(frame("sat", {{"occupant", person(kIvy, "tl3")}}));
  peer->deliver(frame("sat", {{"occupant", person("0b6c3c5e-0000-4000-8000-0000000000c7", "tl4")}}));
  fake.user.click(query(".room-leave"));  // a dialog open, timers running
  ASSERT_TRUE(query(".ask-scrim"));
  view.reset();
  EXPECT_TRUE(fake.dom.childrenOf(stage).empty());
  EXPECT_FALSE(fake.dom.hasClass(stage, "room--arriving"));
  EXPECT_EQ(fake.dom.getStyle(stage, "--avatar-filter"), "");
  EXPECT_FALSE(blocked());
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), timers);
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0u);
  std::size_t sent = peer->sent().size();
  // The client and its socket are still alive, so the frame does arrive; it must find no handler
  // of the destroyed view.
  peer->deliver(frame("sat", {{"occupant", person(kIvy, "tl5")}}));
  EXPECT_EQ(peer->sent().size(), sent) << "events after destroy reach nothing";
}

TEST_F(RoomViewTest, ThePreviewRoomFillsItsSeatsWithoutAService) {
  RoomViewOptions options;
  options.preview.simulate = 4;
  // The four simulated people include the user, who has the id "local" and is put on "dr" here.
  options.preview.youAt = std::string("dr");
  options.preview.emptySeat = std::string("tl1");
  mount(std::move(options), nullptr, false);
  ASSERT_TRUE(view);
  EXPECT_EQ(queryAll(".seat").size(), 4u);
  EXPECT_TRUE(fake.dom.hasClass(query(".seat[data-occupant=local]"), "seat--you"));
  EXPECT_EQ(view->occupantsForTesting().seatOf("local"), "dr");
  // Guards the loop below, which would pass without checking a thing if no seat were taken.
  EXPECT_FALSE(view->occupantsForTesting().occupiedSeatIds().empty());
  for (const std::string& seat : view->occupantsForTesting().occupiedSeatIds()) EXPECT_NE(seat, "tl1");
  EXPECT_TRUE(view->sessionForTesting().isSeated());
}

TEST_F(RoomViewTest, ThePreviewRoomOpensAQuestionAndSitsAtOnce) {
  RoomViewOptions options;
  options.preview.simulate = 2;
  options.preview.unseated = true;
  // The part after the colon skips the question about the kind and opens the one about reading
  // directly.
  options.preview.openPrompt = std::string("tl3:read");
  mount(std::move(options), nullptr, false);
  ASSERT_TRUE(view);
  EXPECT_EQ(text(".ask__question"), "What are you reading? (optional)");
  fake.user.type("Dune");
  fake.user.press("Enter");
  // With no service to wait for, the room seats the person itself in the same step, with no
  // pending state in between.
  EXPECT_TRUE(view->sessionForTesting().isSeated());
  EXPECT_EQ(view->occupantsForTesting().seatOf("local"), "tl3");
  EXPECT_FALSE(slotShown("tl4"));
}

TEST_F(RoomViewTest, ThePreviewRoomTakesTheSessionsChangesAtOnce) {
  RoomViewOptions options;
  options.preview.simulate = 2;
  options.preview.unseated = true;
  options.preview.openPrompt = std::string("tl3:read");
  addRoomChrome(options.parts);
  mount(std::move(options), nullptr, false);
  ASSERT_TRUE(view);
  // The newline acts as Enter, so this line both fills in the detail and sits.
  fake.user.type("Dune\n");
  EXPECT_EQ(attr(".session-chip", "aria-label"), "Read: Reading Dune; open your session");
  fake.user.click(query(".session-chip"));
  fake.user.click(query(".session-act[data-kind=study]"));
  // Looks at the roster and not just at the chip: the change has to reach the occupant too, or the
  // next refresh from the roster would bring back the old activity.
  EXPECT_EQ(view->occupantsForTesting().occupant("local")->activity.kind, ActivityKind::Study);
  EXPECT_EQ(attr(".session-chip", "aria-label"), "Study: Studying; open your session") << "not undone by the room";
  fake.user.click(query(".session-presence__dot"));
  fake.user.click(queryAll(".session-presence-menu__item")[1]);
  EXPECT_EQ(view->occupantsForTesting().occupant("local")->presence, PresenceState::Away);
  EXPECT_TRUE(query(".session-away__glass"));
}

TEST_F(RoomViewTest, DestroyingTheRoomTakesTheBarAndTheSessionWithIt) {
  presence->connect();
  peer = &acceptPresence();
  fake.dom.collectGarbage();
  std::size_t nodes = fake.dom.liveNodeCount();
  std::size_t listeners = fake.dom.listenerCount();
  std::size_t timers = fake.loop.pendingTimers();
  RoomViewOptions options;
  addRoomChrome(options.parts);
  mount(std::move(options));
  peer->deliver(welcome({person(kMe, "tl1")}));
  ASSERT_FALSE(attr(".session-chip", "hidden"));
  fake.user.click(query(".session-chip"));
  fake.user.click(query(".session-act[data-kind=work]"));
  // Leaves the popover open with an edit in progress, and the presence menu is opened over it
  // next, so that teardown has to undo several nested parts at once.
  fake.user.type("slides");  // typing in the plan, the popover open
  fake.user.hover(query(".session-presence__dot"));
  fake.user.click(query(".session-presence__dot"));
  ASSERT_TRUE(query(".session-presence-menu"));
  view.reset();
  EXPECT_TRUE(fake.dom.childrenOf(stage).empty());
  // The title's prefix asked when the fonts are ready; that answer cannot be called back, and
  // finds the prefix gone.
  fake.loop.runTasks();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodes);
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), timers);
  EXPECT_EQ(fake.dom.invalidHandleUses(), 0u);
  EXPECT_EQ(fake.page.visualViewportWatcherCount(), 0u);
}

TEST_F(RoomViewTest, ThePreviewRoomCanOpenTheSecondStepOfLeaving) {
  RoomViewOptions options;
  options.preview.simulate = 1;
  options.preview.openLeave = true;
  // Opens the dialog at its second question, without the click that normally leads there.
  options.preview.leaveBeat = 2;
  mount(std::move(options), nullptr, false);
  ASSERT_TRUE(view);
  EXPECT_EQ(text(".confirm .ask__question"), "Say bye first?");
}

}  // namespace
}  // namespace lanternby::room
