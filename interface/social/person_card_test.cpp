// The person card on the fake DOM: what it says about a person, its gestures and their
// cooldowns, opening, holding and closing, the "···" menu, placement, and what it leaves behind.
#include "person_card.h"

#include <gtest/gtest.h>

#include "gestures.h"
#include "interface/platform/fake/fake_platform.h"
#include "window_footprint_for_testing.h"
#include "social_glyphs.h"

namespace lanternby::social {
namespace {

// Falls on 10:13:20 UTC, so the local minute turns 40 seconds later. The tests that read "7:13pm"
// may advance by a second or so without changing it.
constexpr double kNow = 1'781'000'000'000;  // a summer afternoon in 2026

// Each test shows a request on one mounted card, drives it through the fake user and loop, and
// then reads the resulting DOM. Nothing here waits for real time: cooldowns, close delays and
// clock lines move only when a test advances the loop.
class PersonCardTest : public ::testing::Test {
 protected:
  // The clock and the window size are set before the card exists, so its first reading of either
  // is already the fixed one. The stage goes into the body first because q() searches from the
  // document.
  void SetUp() override {
    fake.loop.setWallClock(kNow);
    fake.page.setWindowSize({1200, 800});
    stage = fake.dom.createElement("main");
    fake.dom.appendChild(fake.dom.body(), stage);
    // The card is given the loop's own clock, so one advance() moves both its timers and the time
    // it computes with. A separate clock would let a countdown fire while the remaining time stood
    // still.
    card = std::make_unique<PersonCard>(fake.platform(), &readiness, [this] { return fake.loop.nowMs(); });
    card->mount(ui::Element(fake.dom, stage));
  }
  // Gives the first match, so ".card__gesture" means the first button of the row. The tests treat
  // a result of 0 as no such element.
  NodeId q(std::string_view selector) { return fake.dom.querySelector(kDocumentTarget, selector); }
  std::string text(std::string_view selector) { return fake.dom.visibleText(q(selector)); }
  std::optional<std::string> attr(std::string_view selector, std::string_view name) {
    return fake.dom.getAttribute(q(selector), name);
  }
  // Looks at the element's own attribute only. A child of a hidden parent still reads as not
  // hidden, so a test has to name the element that carries the attribute.
  bool hidden(std::string_view selector) { return attr(selector, "hidden").has_value(); }

  // The baseline person. Sitting since 61 minutes before kNow gives "1 hr 1 min", and Tokyo, nine
  // hours ahead of UTC, turns 10:13 into 7:13pm. Tests copy this and change only the field they
  // are about.
  static presence::Occupant ann() {
    presence::Occupant person;
    person.id = "ann";
    person.name = "Ann";
    person.seatId = "s1";
    person.since = kNow - 61 * 60000;
    person.activity = {ActivityKind::Read, ActivitySource::Manual, "Middlemarch"};
    person.zone = "Asia/Tokyo";
    person.place = "Kyoto";
    person.origin = "jp";
    return person;
  }
  // Builds one button per kind in kGestureOrder and gives the cooldown to "hello" alone, so the
  // others serve as ready buttons in the same row. Each callback appends its kind to sent, which
  // shows both whether and in what order gestures went out.
  std::vector<CardGesture> gestures(std::optional<presence::CooldownWindow> helloCooldown = {}) {
    std::vector<CardGesture> list;
    for (std::string_view kind : kGestureOrder) {
      const GestureRow* row = gestureRow(kind);
      list.push_back({std::string(kind), std::string(row->label), row->glyph,
                      kind == "hello" ? helloCooldown : std::nullopt, [this, kind] { sent.emplace_back(kind); }});
    }
    return list;
  }
  // The anchor is a seat centred at 600, 400 with a radius of 30. The last flag chooses the side:
  // false puts the card to the right of the seat, true to the left. Options, gestures and actions
  // stay unset, so a test opts in to each.
  CardRequest request(presence::Occupant person = ann()) {
    CardRequest r{.person = std::move(person), .anchor = {600, 400, 30, false}};
    return r;
  }

  // The declaration order matters: members are destroyed in reverse, so the card goes before the
  // readiness object and the platform it points to.
  FakePlatform fake;
  UpdateReadiness readiness{fake.dom};
  NodeId stage = 0;
  std::unique_ptr<PersonCard> card;
  std::vector<std::string> sent;
};

TEST_F(PersonCardTest, SaysWhoThePersonIsWhereTheyAreAndWhatTheyDo) {
  card->show(request());
  EXPECT_FALSE(hidden(".card"));
  EXPECT_EQ(text(".card__name"), "Ann");
  EXPECT_EQ(attr(".card__flag", "src"), "/flags/jp.svg");
  EXPECT_EQ(attr(".card__flag", "title"), "From Japan");
  EXPECT_EQ(attr(".card__origin", "aria-label"), "From Japan");
  EXPECT_FALSE(hidden(".card__origin"));
  EXPECT_EQ(text(".card__meta"), "Here for 1 hr 1 min");
  // 2026-06-09 10:13 UTC is 19:13 in Tokyo.
  EXPECT_EQ(text(".card__where"), "Kyoto · 7:13pm");
  EXPECT_EQ(attr(".card__where", "aria-label"), "Based in Kyoto, local time 7:13pm");
  EXPECT_EQ(text(".card__line"), "reading Middlemarch");
  EXPECT_EQ(attr(".card__line", "aria-label"), "reading Middlemarch");
  // The plain request carries no gestures and no options, so the gesture row, the menu button and
  // the profile button must all be hidden rather than shown empty.
  EXPECT_TRUE(hidden(".card__gestures")) << "nothing to offer: the row is hidden";
  EXPECT_TRUE(hidden(".card__more"));
  EXPECT_TRUE(hidden(".card__profile"));
}

// Place and zone are independent: either may be missing, and the line vanishes only when neither
// gives text. The pin belongs to the place, so a time alone shows without it. "  Lyon " is
// trimmed, and an unknown zone drops the time but keeps the place.
TEST_F(PersonCardTest, TheWhereLineShowsWhatIsKnown) {
  struct Case {
    std::optional<std::string> place, zone;
    bool lineHidden, pinHidden;
    const char* text;
    std::optional<std::string> label;
  } cases[] = {
      {std::nullopt, std::nullopt, true, true, "", std::nullopt},
      {std::nullopt, "UTC", false, true, "10:13am", "Local time 10:13am"},
      {"  Lyon ", std::nullopt, false, false, "Lyon", "Based in Lyon"},
      {"Lyon", "Mars/Olympus", false, false, "Lyon", "Based in Lyon"},  // a zone the platform does not know
  };
  // One card is shown again for each case without closing, so text, label or pin state left from
  // the case before would fail the next one.
  for (const Case& c : cases) {
    presence::Occupant person = ann();
    person.place = c.place;
    person.zone = c.zone;
    person.origin.reset();
    card->show(request(person));
    EXPECT_EQ(hidden(".card__where"), c.lineHidden) << c.text;
    EXPECT_EQ(hidden(".card__pin"), c.pinHidden) << c.text;
    EXPECT_EQ(text(".card__where"), c.text);
    // A nullopt label compares equal only to a missing attribute, so the first case also demands
    // that no aria-label is left on the hidden line.
    EXPECT_EQ(attr(".card__where", "aria-label"), c.label) << c.text;
    EXPECT_TRUE(hidden(".card__origin"));
    EXPECT_FALSE(attr(".card__flag", "src"));
  }
}

// Name, place and activity detail come from other people. They must reach the DOM as text nodes,
// because parsing them as markup would create elements from what someone typed.
TEST_F(PersonCardTest, OutsideTextStaysText) {
  presence::Occupant person = ann();
  person.name = "<img src=x onerror=alert(1)>";
  person.place = "<b>Bold</b>";
  person.activity.detail = "<script>alert(2)</script>";
  card->show(request(person));
  EXPECT_EQ(text(".card__name"), "<img src=x onerror=alert(1)>");
  // The card's own flag is an img too, so it is excluded. Without the :not() the query would find
  // it and the check could never pass.
  EXPECT_EQ(fake.dom.querySelector(q(".card"), "img:not(.card__flag)"), 0u);
  EXPECT_EQ(fake.dom.querySelector(q(".card"), "script"), 0u);
  EXPECT_EQ(fake.dom.querySelector(q(".card"), "b"), 0u);
  // Searches for a part of the line because the local time follows the place.
  EXPECT_NE(text(".card__where").find("<b>Bold</b>"), std::string::npos);
}

// A finished plan replaces its detail with "done for now". When the detail and the longer plan
// differ, both are shown, and when they are equal the text appears once. "twonow" is two adjacent
// elements whose text is read together without a gap.
TEST_F(PersonCardTest, ActivityLines) {
  struct Case {
    Activity activity;
    const char* text;
    std::optional<std::string> label;
  } cases[] = {
      {{ActivityKind::Work, ActivitySource::Manual, "taxes", "", true}, "done for now", std::nullopt},
      {{ActivityKind::Work, ActivitySource::Manual, "inbox", "chapter two"},
       "working on chapter twonow · inbox",
       "working on chapter two. Right now: inbox"},
      {{ActivityKind::Study, ActivitySource::Manual, "same", "same"}, "studying same", "studying same"},
      {{ActivityKind::Here}, "just here", "just here"},
  };
  for (const Case& c : cases) {
    presence::Occupant person = ann();
    person.activity = c.activity;
    card->show(request(person));
    EXPECT_EQ(text(".card__line"), c.text);
    // Here a nullopt label means not checked, unlike in the where-line test. The finished plan
    // carries its label on an inner element, which is tested after the loop.
    if (c.label) {
      EXPECT_EQ(attr(".card__line", "aria-label"), c.label);
    }
  }
  presence::Occupant done = ann();
  done.activity = {ActivityKind::Work, ActivitySource::Manual, "taxes", "", true};
  card->show(request(done));
  EXPECT_EQ(attr(".card__activity-done", "aria-label"), "Work plan done for now");
}

// A state such as away or pause takes the place of the sitting time on the meta line, even though
// since is still set.
TEST_F(PersonCardTest, PresenceReplacesTheSittingTime) {
  presence::Occupant person = ann();
  person.presence = PresenceState::Away;
  card->show(request(person));
  EXPECT_EQ(text(".card__meta"), "Currently away");
  person.presence = PresenceState::Pause;
  card->show(request(person));
  EXPECT_EQ(text(".card__meta"), "Taking a pause");
}

// The window runs from 30 seconds ago to 61 seconds ahead, 91 in all. 61 / 91 is 0.67033, which
// gives the dash length 67.033 on a ring scaled to 100, and the same 61 seconds read as "1m 1s" in
// the label.
TEST_F(PersonCardTest, GestureCooldownCountsDownRefusesAndEnds) {
  CardRequest r = request();
  r.gestures = gestures(presence::CooldownWindow{kNow - 30000, kNow + 61000});
  card->show(std::move(r));
  NodeId hello = q(".card__gesture");
  EXPECT_TRUE(fake.dom.hasClass(hello, "card__gesture--spent"));
  EXPECT_EQ(fake.dom.getAttribute(hello, "aria-disabled"), "true");
  EXPECT_EQ(fake.dom.getAttribute(hello, "aria-label"), "say hi, ready in 1m 1s");
  NodeId ring = fake.dom.querySelector(hello, ".card__cooldownArc");
  EXPECT_TRUE(fake.dom.hasClass(ring, "card__cooldownArc--active"));
  // 30 of 91 seconds have passed: about two thirds remain.
  EXPECT_EQ(fake.dom.getStyle(fake.dom.querySelector(ring, ".card__cooldownTrack"), "stroke-dasharray"), "67.033 100");
  // Exactly one animation, because only "hello" has a running window. The rings of the other
  // gestures must stay still.
  EXPECT_EQ(fake.dom.runningAnimations().size(), 1u);

  fake.user.click(hello);
  EXPECT_TRUE(sent.empty()) << "a cooling gesture cannot be sent";
  // The second button is "love". Its click going through shows that a cooldown blocks its own kind
  // and not the whole row.
  fake.user.click(fake.dom.querySelectorAll(q(".card"), ".card__gesture")[1]);
  EXPECT_EQ(sent, std::vector<std::string>{"love"}) << "another kind is ready";

  // This leaves 200 ms of the 61 seconds. The label rounds up to "1s", so it never says zero while
  // the button still refuses clicks.
  fake.loop.advance(60'800);
  EXPECT_EQ(fake.dom.getAttribute(hello, "aria-label"), "say hi, ready in 1s");
  // Lands exactly on the end of the window, which already counts as ready: the spent class, the
  // disabled mark and the ring all go without a new show().
  fake.loop.advance(200);
  EXPECT_FALSE(fake.dom.hasClass(hello, "card__gesture--spent"));
  EXPECT_FALSE(fake.dom.getAttribute(hello, "aria-disabled"));
  EXPECT_EQ(fake.dom.getAttribute(hello, "aria-label"), "say hi");
  EXPECT_FALSE(fake.dom.hasClass(ring, "card__cooldownArc--active"));
  fake.user.click(hello);
  EXPECT_EQ(sent.back(), "hello");
}

// A window that ended 10 seconds before the card opened must be treated like none, with no ring
// and no animation started for it.
TEST_F(PersonCardTest, AnEndedCooldownLeavesTheButtonReady) {
  CardRequest r = request();
  r.gestures = gestures(presence::CooldownWindow{kNow - 70000, kNow - 10000});
  card->show(std::move(r));
  NodeId hello = q(".card__gesture");
  EXPECT_FALSE(fake.dom.getAttribute(hello, "aria-disabled"));
  EXPECT_FALSE(fake.dom.hasClass(fake.dom.querySelector(hello, ".card__cooldownArc"), "card__cooldownArc--active"));
  EXPECT_TRUE(fake.dom.runningAnimations().empty());
}

// Follows one gesture from hover through sending to its cooldown, with the pointer on the button
// throughout. The where line has to follow each state without a new hover event.
TEST_F(PersonCardTest, SendingThenTheAnswerAndTheDescriptionThatFollowsIt) {
  CardRequest r = request();
  r.gestures = gestures();
  card->show(std::move(r));
  NodeId hello = q(".card__gesture");
  fake.user.hover(hello);
  EXPECT_EQ(text(".card__where"), "say hi") << "the button describes itself in the where line";
  EXPECT_TRUE(hidden(".card__pin"));

  // Pending changes the button's label and, since the button is hovered, the where line as well.
  card->setGesturePending("ann", "hello", true);
  EXPECT_EQ(fake.dom.getAttribute(hello, "aria-label"), "say hi, sending");
  EXPECT_EQ(text(".card__where"), "Sending…");
  // Updates are matched by person id. A late answer about "bo" must not end the sending state on
  // Ann's card.
  card->setGesturePending("bo", "hello", false);  // someone else: ignored
  EXPECT_EQ(text(".card__where"), "Sending…");

  // The cooldown is itself the answer: it clears the pending class with no separate
  // setGesturePending(false). A full minute reads "1m", with the zero seconds left out.
  card->setGestureCooldown("ann", "hello", presence::CooldownWindow{kNow, kNow + 60000});
  EXPECT_FALSE(fake.dom.hasClass(hello, kGesturePendingClass));
  EXPECT_EQ(text(".card__where"), "Ready in 1m");
  fake.loop.advance(1000);
  EXPECT_EQ(text(".card__where"), "Ready in 59s");

  fake.user.hover(q(".card__name"));
  EXPECT_EQ(text(".card__where"), "Kyoto · 7:13pm") << "leaving the button gives the line back";
  // No inline min-height may remain once the ordinary line is back, or the card would keep a
  // height that no longer fits its content.
  EXPECT_TRUE(fake.dom.getStyle(q(".card"), "min-height").empty());
}

// hide() only starts the delay, which gives the pointer time to cross from the seat to the card.
// Entering the card cancels the close, and leaving it starts the full delay afresh.
TEST_F(PersonCardTest, AnUnpinnedCardClosesSoonAfterThePointerLeavesUnlessItComesBack) {
  card->show(request());
  card->hide();
  fake.loop.advance(kCardCloseDelayMs - 1);
  EXPECT_FALSE(hidden(".card"));
  fake.user.hover(q(".card__name"));  // into the card: held
  // The first deadline was 1 ms away, so 10 ms passes it. The card would be gone here had the
  // hover not cancelled the timer.
  fake.loop.advance(10);
  EXPECT_FALSE(hidden(".card"));
  fake.user.hover(stage);  // out again
  fake.loop.advance(kCardCloseDelayMs);
  EXPECT_TRUE(hidden(".card"));
  EXPECT_EQ(card->current(), nullptr);
}

// Opening the menu turns a passing card into a pinned one, and a pinned card blocks the update
// prompt under the name "person-card" until it closes.
TEST_F(PersonCardTest, TheMenuPinsTheCardAndHoldsTheUpdatePrompt) {
  bool muted = false, reported = false;
  CardRequest r = request();
  // Viewing the profile has a button of its own, so these four callbacks give three menu items:
  // mute, block and report.
  r.options = CardPersonOptions{
      .onViewProfile = [] {}, .onMute = [&] { muted = true; }, .onBlock = [] {}, .onReport = [&] { reported = true; }};
  card->show(std::move(r));
  EXPECT_FALSE(hidden(".card__more"));
  EXPECT_EQ(attr(".card__profile", "aria-label"), "View Ann's profile");
  EXPECT_TRUE(readiness.state().ready);

  fake.user.click(q(".card__more"));
  EXPECT_TRUE(card->pinned());
  EXPECT_EQ(readiness.state().blockers, std::vector<std::string>{"person-card"});
  EXPECT_EQ(attr(".card__more", "aria-expanded"), "true");
  std::vector<NodeId> items = fake.dom.querySelectorAll(q(".card__menu"), ".card__menu-item");
  ASSERT_EQ(items.size(), 3u) << "no moderation for an account that may not moderate";
  EXPECT_EQ(fake.dom.visibleText(items[0]), "Mute for me…");
  EXPECT_EQ(fake.dom.activeElement(), items[0]);
  // Opening the menu puts focus on the first item, so one step up wraps to the last and one step
  // down comes back.
  fake.user.press("ArrowUp");
  EXPECT_EQ(fake.dom.activeElement(), items[2]) << "wraps around";
  fake.user.press("ArrowDown");
  EXPECT_EQ(fake.dom.activeElement(), items[0]);
  fake.user.press("End");
  EXPECT_EQ(fake.dom.activeElement(), items[2]);

  // hide() is what ends an unpinned card. A pinned one ignores it and needs close() or Escape.
  card->hide();
  fake.loop.advance(1000);
  EXPECT_FALSE(hidden(".card")) << "a pinned card stays";
  // Picking an item runs its callback and closes the menu but not the card, so the readiness
  // blocker is released only by the close() below.
  fake.user.click(items[2]);
  EXPECT_TRUE(reported);
  EXPECT_TRUE(hidden(".card__menu"));
  card->close();
  EXPECT_TRUE(readiness.state().ready);
  EXPECT_FALSE(muted);
}

// The five moderation callbacks follow the three personal items, which makes eight, with the
// permanent ban last. The items are built by show(), so they can be read without opening the menu.
TEST_F(PersonCardTest, ModerationItemsOnlyForModeratorsAndNeverOnTheOwnCard) {
  CardModeration moderation{[] {}, [] {}, [] {}, [] {}, [] {}};
  CardRequest r = request();
  r.options = CardPersonOptions{.onMute = [] {}, .onBlock = [] {}, .onReport = [] {}, .moderation = moderation};
  r.options->muted = true;
  card->show(std::move(r));
  std::vector<NodeId> items = fake.dom.querySelectorAll(q(".card__menu"), ".card__menu-item");
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(fake.dom.visibleText(items[0]), "Edit mute…");
  EXPECT_EQ(text(".card__menu-label"), "Moderation");
  EXPECT_EQ(fake.dom.visibleText(items[7]), "Ban permanently…");
  EXPECT_TRUE(fake.dom.hasClass(items[7], "card__menu-item--danger"));
  EXPECT_TRUE(fake.dom.hasClass(items[6], "card__menu-item--danger"));

  presence::Occupant me = ann();
  me.you = true;
  CardRequest own = request(me);
  // Mute, block and report are supplied on purpose. The card itself must withhold the menu when
  // the person is the user, whatever the caller passes.
  own.options = CardPersonOptions{.onViewProfile = [] {}, .onMute = [] {}, .onBlock = [] {}, .onReport = [] {}};
  card->show(std::move(own));
  EXPECT_TRUE(hidden(".card__more"));
  EXPECT_EQ(attr(".card__profile", "aria-label"), "View your profile");
  EXPECT_TRUE(fake.dom.hasClass(q(".card"), "card--own"));
}

// Covers three sorts of action: "message" without a cooldown, "hello" with one running for 15
// seconds, and "move", which can have one but has none now. The last still gets a ring, so a later
// cooldown has an element to draw in.
TEST_F(PersonCardTest, OwnActionsWithTheirCooldownsAndEscape) {
  std::vector<std::string> picked;
  bool focusRestored = false;
  presence::Occupant me = ann();
  me.you = true;
  CardRequest r = request(me);
  r.pinned = true;
  r.options = CardPersonOptions{.restoreFocus = [&] { focusRestored = true; }};
  r.actions = {
      {.key = "message",
       .label = "room",
       .ariaLabel = "Open room chat",
       .glyph = glyphs::kSpeechBubble,
       .onPick = [&] { picked.push_back("message"); }},
      {.key = "hello",
       .label = "say hi",
       .ariaLabel = "Say hi to the room",
       .hasCooldown = true,
       .cooldown = presence::CooldownWindow{kNow, kNow + 15000},
       .onPick = [&] { picked.push_back("hello"); }},
      {.key = "move",
       .label = "move",
       .ariaLabel = "Move",
       .hasCooldown = true,
       .onPick = [&] { picked.push_back("move"); }},
  };
  card->show(std::move(r));
  EXPECT_EQ(attr(".card__actions", "data-count"), "3");
  std::vector<NodeId> buttons = fake.dom.querySelectorAll(q(".card__actions"), ".card__action");
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_TRUE(fake.dom.hasClass(buttons[0], "card__action--with-glyph"));
  EXPECT_EQ(fake.dom.querySelector(buttons[0], ".card__cooldownArc"), 0u);
  EXPECT_NE(fake.dom.querySelector(buttons[2], ".card__cooldownArc"), 0u) << "a ring even with no cooldown running";
  EXPECT_EQ(fake.dom.getAttribute(buttons[1], "aria-label"), "Say hi to the room, ready in 15s");

  fake.user.click(buttons[1]);
  fake.user.click(buttons[2]);
  // Both buttons were clicked, but "hello" is cooling, so only "move" is recorded.
  EXPECT_EQ(picked, std::vector<std::string>{"move"});
  card->setActionPending("move", true);
  EXPECT_EQ(fake.dom.getAttribute(buttons[2], "aria-label"), "Move, sending");
  // A pending action refuses clicks just as a cooling one does, which keeps a double click from
  // sending it twice.
  fake.user.click(buttons[2]);
  EXPECT_EQ(picked.size(), 1u);
  card->setActionPending("move", false);
  EXPECT_FALSE(fake.dom.getAttribute(buttons[2], "aria-disabled"));

  fake.user.hover(buttons[0]);
  EXPECT_EQ(text(".card__where"), "Kyoto · 7:13pm") << "ordinary actions leave the where line alone";

  // Focus goes inside the card first, so the key press comes from within it. With no escape action
  // set, Escape closes even a pinned card and hands focus back through restoreFocus.
  fake.dom.focus(buttons[0]);
  fake.user.press("Escape");
  EXPECT_TRUE(hidden(".card"));
  EXPECT_TRUE(focusRestored);
}

// An escape action takes over the key completely: it runs once and the card stays open, so closing
// is left to the caller.
TEST_F(PersonCardTest, EscapeRunsTheEscapeActionWhenThereIsOne) {
  int escaped = 0;
  CardRequest r = request();
  r.pinned = true;
  r.escapeAction = [&] { ++escaped; };
  r.options = CardPersonOptions{.onViewProfile = [] {}};
  card->show(std::move(r));
  fake.dom.focus(q(".card__profile"));
  fake.user.press("Escape");
  EXPECT_EQ(escaped, 1);
  EXPECT_FALSE(hidden(".card"));
}

// To clear a bubble the card moves 12 px below or above it. Under the first bubble that is 20 +
// 120 + 12 = 152. The second spans 600 to 720: above gives 600 - 12 - 140 = 448, while below would
// be held at 648 by the window's edge and still overlap.
TEST_F(PersonCardTest, PlacementBesideTheSeatInsideTheWindowAndClearOfTheBubble) {
  auto placeAt = [&](CardAnchor anchor, std::optional<Rect> avoid = {}) {
    CardRequest r = request();
    r.anchor = anchor;
    r.avoid = avoid;
    card->show(std::move(r));
    return std::make_pair(fake.dom.getStyle(q(".card"), "left"), fake.dom.getStyle(q(".card"), "top"));
  };
  // The fake DOM does no layout, so the card's size has to be set before show() measures it.
  fake.dom.setRect(q(".card"), {0, 0, 220, 140});
  // The left edge is 600 + 30 + a 14 px gap = 644, and on the other side 600 - 30 - 14 - 220 =
  // 336. The card is centred on the seat vertically: 400 - 140 / 2 = 330.
  EXPECT_EQ(placeAt({600, 400, 30, false}), std::make_pair(std::string("644px"), std::string("330px")));
  EXPECT_EQ(placeAt({600, 400, 30, true}), std::make_pair(std::string("336px"), std::string("330px")));
  // The window is 1200 by 800, so the limits are 1200 - 220 - 12 = 968 and 800 - 140 - 12 = 648.
  // The card slides back inside and does not change sides.
  EXPECT_EQ(placeAt({1150, 790, 30, false}), std::make_pair(std::string("968px"), std::string("648px")))
      << "12 px inside the right and bottom edges";
  // A bubble over the card's first place: the card goes below it (less overlap than above).
  EXPECT_EQ(placeAt({600, 120, 30, false}, Rect{620, 20, 260, 120}).second, "152px");
  // With room above, the smaller overlap wins.
  EXPECT_EQ(placeAt({600, 700, 30, false}, Rect{620, 600, 260, 120}).second, "448px");

  // At ratio 2 half pixels are whole device pixels, so 400 - 141 / 2 = 329.5 is kept and not
  // rounded to an integer.
  fake.page.setDevicePixelRatio(2);
  fake.dom.setRect(q(".card"), {0, 0, 220, 141});
  EXPECT_EQ(placeAt({600.3, 400, 30, false}).second, "329.5px") << "on the device pixel grid";
  // No frame has run since the first show(), so the class is still missing. It arrives with the
  // next frame, after the position is set.
  EXPECT_FALSE(fake.dom.hasClass(q(".card"), "card--in"));
  fake.loop.runFrames(1);
  EXPECT_TRUE(fake.dom.hasClass(q(".card"), "card--in"));
}

TEST_F(PersonCardTest, TheSittingTimeAndTheLocalTimeFollowTheClock) {
  card->show(request());
  EXPECT_EQ(text(".card__meta"), "Here for 1 hr 1 min");
  // The sitting time turns over exactly 60000 ms after kNow, and the extra 20 ms leaves room for a
  // timer set slightly past the boundary.
  fake.loop.advance(60000 + 20);  // just past the minute
  EXPECT_EQ(text(".card__meta"), "Here for 1 hr 2 min");
  EXPECT_EQ(text(".card__where"), "Kyoto · 7:14pm");
  card->close();
  EXPECT_EQ(fake.loop.pendingTimers(), 0u) << "a closed card runs nothing";
}

// The position is 65 seconds as of kNow, and the card counts on from there by itself: 1.1 seconds
// later it is 66.1, shown as 1:06.
TEST_F(PersonCardTest, WatchingRowAndItsClock) {
  bool tuned = false;
  CardRequest r = request();
  r.watching = CardWatching{{"dQw4w9WgXcQ", "Rain on the lake", "Lake Channel", false, true, 65, 1, kNow},
                            [&] { tuned = true; }};
  card->show(std::move(r));
  EXPECT_FALSE(hidden(".card__watching"));
  EXPECT_EQ(text(".card__watching-title"), "Rain on the lake");
  EXPECT_EQ(text(".card__watching-sub-rest"), "Lake Channel · 1:05");
  EXPECT_EQ(text(".card__watching-sub-act"), "Watch with Ann");
  EXPECT_EQ(attr(".card__watching-row", "aria-label"), "Watch with Ann — Rain on the lake");
  EXPECT_EQ(fake.dom.querySelectorAll(q(".card__watching-eq"), "i").size(), 3u);
  fake.loop.advance(1100);
  EXPECT_EQ(text(".card__watching-sub-rest"), "Lake Channel · 1:06");

  // A paused video must not count on. 1.1 seconds have passed since kNow, so a running clock would
  // show 2:06. With no channel name the line says "Watching" instead.
  card->updateWatching("ann",
                       CardWatching{{"dQw4w9WgXcQ", "Rain on the lake", std::nullopt, false, false, 125, 1, kNow}});
  EXPECT_EQ(text(".card__watching-sub-rest"), "Watching · 2:05");
  EXPECT_EQ(attr(".card__watching-row", "aria-label"), "Ann paused Rain on the lake at 2:05. Watch from here");
  card->updateWatching("ann", std::nullopt);
  EXPECT_TRUE(hidden(".card__watching"));
  // Neither the ticking clock nor an update may start watching; only the user's pick may.
  EXPECT_FALSE(tuned);
}

// The SetUp card is destroyed first, so the baseline is taken with no card present. The new one is
// then destroyed while pinned, cooling and playing, when it holds the most timers, animations and
// listeners.
TEST_F(PersonCardTest, DestroyingTheCardLeavesNothingBehind) {
  card.reset();
  testing::WindowFootprint before = testing::WindowFootprint::of(fake);
  card = std::make_unique<PersonCard>(fake.platform(), &readiness, [this] { return fake.loop.nowMs(); });
  card->mount(ui::Element(fake.dom, stage));
  // Showing three times without closing makes each show() replace the one before. Anything added
  // per show and not removed would pile up and be found at the end.
  for (int round = 0; round < 3; ++round) {
    CardRequest r = request();
    r.gestures = gestures(presence::CooldownWindow{kNow, kNow + 60000});
    r.pinned = true;
    r.options = CardPersonOptions{.onMute = [] {}, .onBlock = [] {}, .onReport = [] {}};
    r.watching = CardWatching{{"dQw4w9WgXcQ", "Rain", std::nullopt, false, true, 0, 1, kNow}};
    card->show(std::move(r));
  }
  card.reset();
  testing::expectNothingLeft(fake, before);
  // The card was pinned when it was destroyed, so its destructor must also lift the block on the
  // update prompt.
  EXPECT_TRUE(readiness.state().ready);
}

}  // namespace
}  // namespace lanternby::social
