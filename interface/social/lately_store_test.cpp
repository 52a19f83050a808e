// Lately on the fake DOM: what becomes unseen, the limit and the hour, a reload during the same
// sitting, the panel and the room feed, and the message actions.
#include "lately_store.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"
#include "window_footprint_for_testing.h"

namespace lanternby::social {
namespace {

// The fake wall clock starts here, in milliseconds. Entry times are written as offsets back from
// it, so one at kNow - 50 * kMinute has ten minutes of its hour left.
constexpr double kNow = 1'781'000'000'000;
constexpr double kMinute = 60000;
// The sitting is thirty minutes old. Some entries below are older than that and are still kept:
// the hour decides, not the start of the sitting.
constexpr double kSince = kNow - 30 * kMinute;

// Runs a real LatelyStore on the fake platform. The action callbacks write what was picked, and
// for which message, into picked; the watch listener counts calls in changes.
class LatelyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.loop.setWallClock(kNow);
    fake.page.setWindowSize({1200, 800});
    make();
  }
  // Destroys the old store before building the next one. The fake storage outlives both, so a
  // second call stands for a page reload. canBan is read here, so a test that changes it must call
  // make() again.
  void make() {
    lately.reset();
    LatelyActions actions{
        .canBan = canBan,
        .onProfile = [this](const LatelyMessage& m,
                            const std::string& context) { picked.push_back("profile:" + m.id + ":" + context); },
        .onReport = [this](const LatelyMessage& m) { picked.push_back("report:" + m.id); },
        .onBlock = [this](const LatelyMessage& m) { picked.push_back("block:" + m.id); },
        .onBan = [this](const LatelyMessage& m) { picked.push_back("ban:" + m.id); }};
    lately =
        std::make_unique<LatelyStore>(fake.platform(), actions, LatelyPersistence{"acc/1", "quiet vale"}, &readiness);
    lately->watch([this] { ++changes; });
  }
  static presence::Occupant person(const std::string& id, const std::string& name) {
    presence::Occupant p;
    p.id = id;
    p.name = name;
    p.seatId = "s1";
    p.since = kSince;
    p.activity = {ActivityKind::Write, ActivitySource::Manual, "letters"};
    p.origin = "fr";
    return p;
  }
  // The one time fills both time fields, so an entry made with a past time is also remembered as
  // that old.
  LatelyMessage message(const std::string& id, const std::string& fromId, const std::string& from, double at,
                        bool mine = false, std::string text = "hi there") {
    return LatelyMessage{id, fromId, from, std::move(text), mine, at, at, person(fromId, from)};
  }
  // The sender's id comes last in LatelyGesture, unlike in LatelyMessage, where it comes before
  // the name.
  LatelyGesture gesture(const std::string& kind, const std::string& fromId, const std::string& from, bool personal,
                        double at) {
    return LatelyGesture{kind, from, personal, at, at, fromId};
  }
  // Reads the record straight from the fake storage, past the store, so a test sees what would
  // survive a reload.
  std::optional<std::string> stored() { return fake.storage.get(latelyStorageKey("acc/1", "quiet vale")); }
  // render() returns an element that is not yet in the page. It must be in the body for searches
  // from kDocumentTarget to find it, including the one that refreshes the ages.
  NodeId mountPanel() {
    ui::Element panel = lately->render();
    fake.dom.appendChild(fake.dom.body(), panel.id());
    return panel.id();
  }
  std::vector<std::string> rowTexts(NodeId root) {
    std::vector<std::string> texts;
    for (NodeId row : fake.dom.querySelectorAll(root, ".lately__row")) texts.push_back(fake.dom.visibleText(row));
    return texts;
  }

  // The platform and readiness are declared before the store, so C++ destroys the store first,
  // while both objects it refers to still exist.
  FakePlatform fake;
  UpdateReadiness readiness{fake.dom};
  bool canBan = false;
  std::unique_ptr<LatelyStore> lately;
  std::vector<std::string> picked;
  int changes = 0;
};

TEST_F(LatelyStoreTest, OnlyOtherPeoplesMessagesAndPersonalGesturesBecomeUnseen) {
  lately->beginVisit(kSince);
  lately->add(message("m1", "me", "Me", kNow, /*mine=*/true));
  lately->add(gesture("hello", "bo", "Bo", /*personal=*/false, kNow));
  EXPECT_FALSE(lately->hasUnseen()) << "own messages and room greetings raise no dot";
  lately->add(gesture("love", "bo", "Bo", true, kNow));
  EXPECT_TRUE(lately->hasUnseen());
  lately->markSeen();
  EXPECT_FALSE(lately->hasUnseen());
  // With drawsAttention false the entry is stored but never joins the unseen set. The set was
  // emptied just above, so the dot stays off.
  lately->add(message("m2", "bo", "Bo", kNow), /*drawsAttention=*/false);
  EXPECT_FALSE(lately->hasUnseen()) << "a muted sender draws no attention";
  lately->add(message("m3", "bo", "Bo", kNow));
  EXPECT_TRUE(lately->hasUnseen());
  // markSeen() has already cleared the gesture, so only m3 is unseen. The new attention filter
  // lets gestures through but no messages, and so m3 drops out.
  lately->setFilter(nullptr, [](const LatelyEntry& e) { return !isLatelyMessage(e); });
  EXPECT_FALSE(lately->hasUnseen()) << "entries failing a filter leave the unseen set";
}

TEST_F(LatelyStoreTest, TheHundredAndFirstEntryEvictsTheOldestGestureFirst) {
  lately->beginVisit(kSince);
  lately->add(message("first", "bo", "Bo", kNow - 50 * kMinute));
  lately->add(gesture("keep", "bo", "Bo", true, kNow - 49 * kMinute));
  // Together with the two entries above this makes exactly 100. Adding i gives each message its
  // own millisecond, so m0 is surely the oldest of the loop.
  for (int i = 0; i < 98; ++i) lately->add(message("m" + std::to_string(i), "bo", "Bo", kNow - 40 * kMinute + i));
  ASSERT_EQ(lately->entries().size(), 100u);
  // The message "first" is a minute older than the gesture, yet the gesture goes: gestures give
  // way before messages, whatever their age.
  lately->add(message("new", "bo", "Bo", kNow));
  ASSERT_EQ(lately->entries().size(), 100u);
  bool anyGesture = false, first = false;
  for (const LatelyEntry& e : lately->entries()) {
    anyGesture |= !isLatelyMessage(e);
    if (const auto* m = std::get_if<LatelyMessage>(&e)) first |= m->id == "first";
  }
  EXPECT_FALSE(anyGesture) << "the gesture went";
  EXPECT_TRUE(first) << "the older message stayed";
  // With the gesture gone, age decides. "first" is the oldest and goes, which leaves m0 at the
  // back of the newest-first list.
  lately->add(message("newer", "bo", "Bo", kNow));
  EXPECT_EQ(std::get<LatelyMessage>(lately->entries().back()).id, "m0") << "no gesture left: the oldest message goes";
}

TEST_F(LatelyStoreTest, EntriesAreForgottenAfterAnHour) {
  lately->beginVisit(kSince);
  lately->add(message("m1", "bo", "Bo", kNow));
  fake.loop.advance(30 * kMinute);
  lately->add(message("m2", "bo", "Bo", fake.loop.nowMs()));
  // Read after both adds, so that only the expiry can raise the count from here.
  int before = changes;
  // Now m1 is one millisecond past its hour and m2 is half an hour old. Nothing is rendered or
  // asked in between, so the store's own timer has to drop m1.
  fake.loop.advance(30 * kMinute + 1);
  ASSERT_EQ(lately->entries().size(), 1u);
  EXPECT_EQ(std::get<LatelyMessage>(lately->entries()[0]).id, "m2");
  EXPECT_GT(changes, before) << "the expiry is announced";
  fake.loop.advance(30 * kMinute);
  EXPECT_TRUE(lately->entries().empty());
  EXPECT_FALSE(stored()) << "an empty store keeps no record";
}

TEST_F(LatelyStoreTest, AReloadDuringTheSameSittingRestoresTheVisit) {
  lately->beginVisit(kSince);
  lately->add(message("m1", "bo", "Bo", kNow - 2 * kMinute));
  lately->add(gesture("keep", "bo", "Bo", true, kNow - kMinute));
  lately->add(message("m2", "me", "Me", kNow, true));
  ASSERT_TRUE(stored());
  std::optional<Json> record = parseJson(*stored());
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["version"], 2);
  EXPECT_EQ((*record)["visitStartedAt"], kSince);

  // The entries can now come only from storage, and they return only when beginVisit() names the
  // sitting they were saved under.
  make();
  lately->beginVisit(kSince);
  ASSERT_EQ(lately->entries().size(), 3u);
  EXPECT_EQ(std::get<LatelyMessage>(lately->entries()[0]).id, "m2") << "newest first";
  EXPECT_TRUE(lately->hasUnseen());
  // The last entry is the oldest, m1. The whole person has to survive the record, because the
  // profile action hands the message on with it.
  const auto& restored = std::get<LatelyMessage>(lately->entries()[2]);
  EXPECT_EQ(restored.person.id, "bo");
  EXPECT_EQ(restored.person.name, "Bo");
  EXPECT_EQ(restored.person.origin, "fr");
  EXPECT_EQ(restored.person.activity.detail, "letters");

  make();
  // A start that differs by one millisecond already counts as another sitting: the old entries are
  // not restored and their record is deleted.
  lately->beginVisit(kSince + 1);  // another sitting
  EXPECT_TRUE(lately->entries().empty());
  EXPECT_FALSE(stored()) << "a record of another sitting is removed";
}

TEST_F(LatelyStoreTest, StandingUpForgetsTheVisit) {
  lately->beginVisit(kSince);
  lately->add(message("m1", "bo", "Bo", kNow));
  lately->beginVisit(std::nullopt);
  EXPECT_TRUE(lately->entries().empty());
  EXPECT_FALSE(stored());
}

TEST_F(LatelyStoreTest, StoredEntriesAreCheckedOneByOne) {
  // The valid entry. Those that follow each differ from it in one respect, so that each check is
  // tried alone.
  Json good = latelyEntryToJson(message("ok", "bo", "Bo", kNow));
  // Six minutes ahead of the clock is too far in the future to be accepted.
  Json future = latelyEntryToJson(message("future", "bo", "Bo", kNow + 6 * kMinute));
  future["rememberedAt"] = kNow + 6 * kMinute;
  // One minute past the hour, so it has expired before it can be restored.
  Json old = latelyEntryToJson(gesture("love", "bo", "Bo", true, kNow - 61 * kMinute));
  old["rememberedAt"] = kNow - 61 * kMinute;
  Json unknownKind = latelyEntryToJson(gesture("wave", "bo", "Bo", true, kNow));
  Json noSeat = latelyEntryToJson(message("noseat", "bo", "Bo", kNow));
  noSeat["person"].erase("seatId");
  // This one is repaired, not refused: the text of 300 characters is cut to 200 and the spaces
  // around the name are trimmed.
  Json longText = latelyEntryToJson(message("long", "bo", "  Bo  ", kNow, false, std::string(300, 'x')));
  longText["from"] = "  Bo  ";
  Json badActivity = latelyEntryToJson(message("badact", "bo", "Bo", kNow));
  badActivity["person"]["activity"]["kind"] = "dance";
  // Of the eight entries only "ok" and "long" are kept; a bad one does not spoil its neighbours.
  // Of the three unseen keys, two name no kept entry and only "message:ok" has an effect.
  Json record{{"version", 2},
              {"visitStartedAt", kSince},
              {"entries", Json::array({good, future, old, unknownKind, noSeat, longText, badActivity, "junk"})},
              {"unseen", Json::array({"message:ok", "message:future", "message:nothing"})}};
  fake.storage.set(latelyStorageKey("acc/1", "quiet vale"), writeJson(record));
  lately->beginVisit(kSince);
  std::vector<std::string> ids;
  for (const LatelyEntry& e : lately->entries()) ids.push_back(std::get<LatelyMessage>(e).id);
  ASSERT_EQ(ids, (std::vector<std::string>{"ok", "long"}));
  const auto& cut = std::get<LatelyMessage>(lately->entries()[1]);
  EXPECT_EQ(cut.text.size(), 200u);
  EXPECT_EQ(cut.from, "Bo");
  EXPECT_TRUE(lately->isUnseen(lately->entries()[0]));
  EXPECT_FALSE(lately->isUnseen(lately->entries()[1]));

  // A record of another version, with no entries, is dropped whole instead of being checked piece
  // by piece.
  fake.storage.set(latelyStorageKey("acc/1", "quiet vale"), "{\"version\":1}");
  make();
  lately->beginVisit(kSince);
  EXPECT_FALSE(stored()) << "an unreadable record is removed";
}

TEST_F(LatelyStoreTest, AnAccountKnownLaterStillKeepsTheVisit) {
  // Made without persistence. The fixture's own store shares the key but begins no visit here, so
  // the record can only come from this one.
  LatelyStore late(fake.platform(), {}, std::nullopt);
  late.keepFor("acc/1", "quiet vale");
  late.beginVisit(kSince);
  late.add(message("m1", "bo", "Bo", kNow));
  EXPECT_TRUE(stored());
}

TEST_F(LatelyStoreTest, TheKeyNamesAccountAndRoomSafely) {
  // The slash and the space are percent-encoded, while the plain colons are left to separate the
  // parts of the key.
  EXPECT_EQ(latelyStorageKey("acc/1", "quiet vale"), "lanternby:lately:v1:acc%2F1:quiet%20vale");
}

TEST_F(LatelyStoreTest, ThePanelListsNewestFirstAsText) {
  lately->beginVisit(kSince);
  NodeId panel = mountPanel();
  EXPECT_EQ(fake.dom.getAttribute(panel, "aria-label"), "Lately");
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(panel, ".lately__empty")), "Nothing yet.");

  lately->add(gesture("hello", "bo", "Bo", false, kNow - 3 * kMinute));
  lately->add(gesture("keep", "cy", "Cy", true, kNow - 2 * kMinute));
  lately->add(message("m1", "dee", "<b>Dee</b>", kNow, false, "<script>x</script>"));
  lately->add(message("m2", "me", "Me", kNow, true, "mine"));
  // Rendering again puts the new panel in the place of the mounted one, so the id has to be taken
  // afresh. "m1" asks for that row to be highlighted.
  panel = lately->render("m1").id();
  std::vector<std::string> rows = rowTexts(panel);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "MYoujust nowmine");  // the initials, the name, the age, the words
  // The first "<" is the initial taken from the name. The tags show up as plain characters, and
  // the searches below confirm that no elements were made from them.
  EXPECT_EQ(rows[1], "<<b>Dee</b>just now<script>x</script>···");
  EXPECT_EQ(rows[2], "CCy cheered you on2 minutes ago");
  // A gesture to the whole room has an empty face, so this row starts with the name and not with
  // an initial.
  EXPECT_EQ(rows[3], "Bo said hi to the room3 minutes ago");
  EXPECT_EQ(fake.dom.querySelector(panel, "script"), 0u);
  EXPECT_EQ(fake.dom.querySelector(panel, "b"), 0u);
  NodeId focused = fake.dom.querySelector(panel, ".lately__row--focused");
  EXPECT_EQ(fake.dom.getAttribute(focused, "data-message-id"), "m1");
  EXPECT_EQ(fake.dom.getAttribute(fake.dom.querySelector(panel, ".lately__profile-face"), "aria-label"),
            "View <b>Dee</b>'s profile");
  fake.user.click(fake.dom.querySelector(panel, ".lately__profile-name"));
  EXPECT_EQ(picked, std::vector<std::string>{"profile:m1:room"});

  // Four refreshes of 30 seconds make two minutes. The first age in the panel belongs to m2, added
  // at kNow, and it changes without another render.
  fake.loop.advance(kLatelyAgeRefreshMs * 4);
  EXPECT_EQ(fake.dom.visibleText(fake.dom.querySelector(panel, ".lately__when")), "2 minutes ago") << "ages move on";
}

TEST_F(LatelyStoreTest, TheFeedGroupsCloseMessagesAndMarksWhatIsNew) {
  lately->beginVisit(kSince);
  lately->add(message("a", "bo", "Bo", kNow - 12 * kMinute));
  lately->add(message("b", "bo", "Bo", kNow - 8 * kMinute));  // 4 minutes later: grouped
  lately->add(message("c", "bo", "Bo", kNow - 2 * kMinute));  // 6 minutes later: not
  lately->markSeen();
  lately->add(message("d", "bo", "Bo", kNow - kMinute));
  // One millisecond after d, so the gesture sorts between d and e.
  lately->add(gesture("love", "bo", "Bo", true, kNow - kMinute + 1));
  lately->add(message("e", "bo", "Bo", kNow));
  // d, the gesture and e are unseen at this point. The marker goes to the oldest unseen message,
  // which is d.
  lately->markSeen(/*retainUnreadBoundary=*/true);
  EXPECT_FALSE(lately->hasUnseen());
  EXPECT_EQ(lately->markerId(), "d");

  ui::Element feed = lately->renderConversationFeed();
  std::vector<NodeId> rows = fake.dom.querySelectorAll(feed.id(), ".lately__row");
  ASSERT_EQ(rows.size(), 6u);
  auto continuation = [&](int i) { return fake.dom.hasClass(rows[i], "lately__row--continuation"); };
  EXPECT_FALSE(continuation(0));
  EXPECT_TRUE(continuation(1));
  EXPECT_FALSE(continuation(2));
  // d comes one minute after c from the same sender and would join its group if the divider did
  // not stand between them.
  EXPECT_FALSE(continuation(3)) << "the first new message starts a group";
  EXPECT_FALSE(continuation(5)) << "a gesture breaks the group";
  // The children are a, b, c, the divider, then d, so the divider has index 3 although it is not a
  // row.
  std::vector<NodeId> children = fake.dom.childrenOf(feed.id());
  EXPECT_EQ(fake.dom.visibleText(children[3]), "new");
  EXPECT_EQ(fake.dom.getAttribute(children[4], "data-message-id"), "d");

  // Without the argument the marker is given up as well.
  lately->markSeen();
  EXPECT_EQ(lately->markerId(), std::nullopt);
  lately->beginVisit(std::nullopt);
  feed = lately->renderConversationFeed();
  EXPECT_TRUE(fake.dom.hasClass(feed.id(), "conversation-feed--empty"));
  EXPECT_EQ(fake.dom.visibleText(feed.id()), "The room is quiet.Anything said here will show up.");
}

TEST_F(LatelyStoreTest, RemovingAPersonOrTheirGestures) {
  lately->beginVisit(kSince);
  lately->add(message("m1", "bo", "Bo", kNow));
  lately->add(gesture("keep", "bo", "Bo", true, kNow));
  lately->add(message("m2", "cy", "Cy", kNow));
  // Only the gesture goes, leaving m1 and m2. removeFrom() then takes m1, and removing m2 by its
  // id empties the store.
  lately->removeGesturesFrom("bo");
  EXPECT_EQ(lately->entries().size(), 2u);
  lately->removeFrom("bo");
  ASSERT_EQ(lately->entries().size(), 1u);
  lately->removeMessage("m2");
  EXPECT_TRUE(lately->entries().empty());
  EXPECT_FALSE(lately->hasUnseen());
}

TEST_F(LatelyStoreTest, TheMessageMenuOffersReportBlockAndBanForThoseWhoMayBan) {
  canBan = true;
  make();
  lately->beginVisit(kSince);
  lately->add(message("m1", "bo", "Bo", kNow));
  NodeId panel = mountPanel();
  NodeId more = fake.dom.querySelector(panel, ".lately__message-more");
  EXPECT_EQ(fake.dom.getAttribute(more, "aria-label"), "Actions for Bo's message");
  EXPECT_EQ(fake.dom.getAttribute(more, "aria-haspopup"), "menu");
  fake.user.click(more);
  NodeId popover = fake.dom.querySelector(kDocumentTarget, ".lately-actions-popover");
  ASSERT_NE(popover, 0u);
  EXPECT_EQ(fake.dom.getAttribute(popover, "aria-label"), "Message options for Bo");
  std::vector<NodeId> items = fake.dom.querySelectorAll(popover, ".lately-actions__item");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(fake.dom.visibleText(items[2]), "Ban Bo permanently…");
  EXPECT_EQ(fake.dom.activeElement(), items[0]);
  EXPECT_EQ(fake.dom.getAttribute(more, "aria-expanded"), "true");
  EXPECT_TRUE(fake.dom.hasClass(fake.dom.querySelector(panel, ".lately__row"), "lately__row--menu-open"));
  EXPECT_EQ(readiness.state().blockers, std::vector<std::string>{"message-actions"});
  // The focus starts on the first item, so going up wraps round to the last.
  fake.user.press("ArrowUp");
  EXPECT_EQ(fake.dom.activeElement(), items[2]);
  fake.user.press("Escape");
  EXPECT_EQ(fake.dom.activeElement(), more) << "Escape gives the focus back";
  EXPECT_EQ(fake.dom.querySelector(kDocumentTarget, ".lately-actions-popover"), 0u);
  EXPECT_TRUE(readiness.state().ready);

  fake.user.click(more);
  fake.user.click(fake.dom.querySelectorAll(kDocumentTarget, ".lately-actions__item")[1]);
  EXPECT_EQ(picked, std::vector<std::string>{"block:m1"});
  // The menu is looked for only after the queued tasks have run, since closing may be left to one
  // of them.
  fake.loop.runTasks();
  EXPECT_EQ(fake.dom.querySelector(kDocumentTarget, ".lately-actions-popover"), 0u);

  fake.user.click(more);
  fake.user.click(more);  // the same button again closes it
  EXPECT_EQ(fake.dom.querySelector(kDocumentTarget, ".lately-actions-popover"), 0u);
}

TEST_F(LatelyStoreTest, OnASmallScreenTheMenuIsASheetThatKeepsTheFocus) {
  // Set before the panel is built, because a row decides between "dialog" and "menu" when it is
  // made.
  fake.page.setMedia(kLatelySmallScreen, true);
  lately->beginVisit(kSince);
  lately->add(message("m1", "bo", "Bo", kNow, false, "the words"));
  NodeId panel = mountPanel();
  NodeId more = fake.dom.querySelector(panel, ".lately__message-more");
  EXPECT_EQ(fake.dom.getAttribute(more, "aria-haspopup"), "dialog");
  fake.user.click(more);
  NodeId sheet = fake.dom.querySelector(kDocumentTarget, ".lately-actions-sheet");
  ASSERT_NE(sheet, 0u);
  EXPECT_EQ(fake.dom.getAttribute(sheet, "role"), "dialog");
  EXPECT_EQ(fake.dom.visibleText(sheet), "Message optionsthe wordsReport message…Block Bo…Cancel");
  // The focus starts on the first button. Shift+Tab wraps back to Cancel, and Tab goes forward
  // again to Report.
  fake.user.press("Tab", {.shift = true});
  EXPECT_EQ(fake.dom.visibleText(fake.dom.activeElement()), "Cancel") << "Tab wraps inside the sheet";
  fake.user.press("Tab");
  EXPECT_EQ(fake.dom.visibleText(fake.dom.activeElement()), "Report message…");
  fake.user.click(fake.dom.querySelector(kDocumentTarget, ".lately-actions-layer"));
  EXPECT_EQ(fake.dom.querySelector(kDocumentTarget, ".lately-actions-sheet"), 0u);
  EXPECT_EQ(fake.dom.activeElement(), more);
}

TEST_F(LatelyStoreTest, DestroyingTheStoreLeavesNothingBehind) {
  // The footprint must be taken with no store alive, or the fixture's own listeners and timers
  // would count as part of the page.
  lately.reset();
  testing::WindowFootprint before = testing::WindowFootprint::of(fake);
  make();
  lately->beginVisit(kSince);
  lately->add(message("m1", "bo", "Bo", kNow));
  mountPanel();
  lately->renderConversationFeed();
  // The feed is not in the page, so this finds the panel's button. The store is then destroyed
  // with its menu open, which must also release the update blocker.
  fake.user.click(fake.dom.querySelector(kDocumentTarget, ".lately__message-more"));
  lately.reset();
  testing::expectNothingLeft(fake, before);
  EXPECT_TRUE(readiness.state().ready);
}

}  // namespace
}  // namespace lanternby::social
