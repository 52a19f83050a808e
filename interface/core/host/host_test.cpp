/*
 * Exercises host commands, native subscriptions, file addresses, resource handles, drag regions
 * and the window shell against a fake platform. Answers are scripted on fake.host, and sent
 * commands are recorded there as soon as they are made, while their results arrive only when
 * fake.loop.runTasks() runs. Several tests therefore look at the state both before and after that
 * call. HostTest starts inside the host, and BrowserTest reuses it with the host switched off.
 */
#include "host.h"

#include <gtest/gtest.h>

#include "drag_region.h"
#include "host_resource.h"
#include "interface/core/ui/view.h"
#include "interface/platform/fake/fake_platform.h"
#include "window_shell.h"

namespace lanternby {
namespace {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { fake.host.setInHost(true); }

  // The fake keeps arguments as JSON text. The parse result is dereferenced unchecked, so this is
  // only for invocations whose arguments are valid JSON.
  Json argsOf(const FakeHostBridge::Invocation& invocation) { return *parseJson(invocation.argsJson); }

  // Must stay declared before `platform`, which is initialised from it.
  FakePlatform fake;
  Platform& platform = fake.platform();
};

// SetUp replaces the base version rather than extending it, so the interface is never in the host
// during these tests.
class BrowserTest : public HostTest {
 protected:
  void SetUp() override { fake.host.setInHost(false); }
};

TEST_F(HostTest, CommandsCarryTheirArgumentsAndResolveWithTheHostsJson) {
  // Scripted answers are raw JSON text, which invokeCommand parses before completing.
  fake.host.answer("auth_session", std::string(R"({"token":"t","account":{"id":"a"}})"));
  std::optional<Result<Json>> session;
  invokeCommand(platform, "auth_session", {{"force", true}}, [&](Result<Json> r) { session = std::move(r); });
  EXPECT_FALSE(session);  // the answer comes on a later task
  fake.loop.runTasks();
  ASSERT_TRUE(session && session->ok());
  EXPECT_EQ((**session)["token"], "t");
  ASSERT_EQ(fake.host.invocations().size(), 1u);
  EXPECT_EQ(argsOf(fake.host.invocations()[0]), Json({{"force", true}}));

  // Without arguments the record is empty, not null.
  fake.host.answer("auth_forget_session", std::string("null"));
  // The host's "null" is a success whose value is JSON null, not a failure or a missing answer, so
  // ok() and is_null() are checked separately.
  std::optional<Result<Json>> forgotten;
  invokeCommand(platform, "auth_forget_session", [&](Result<Json> r) { forgotten = std::move(r); });
  fake.loop.runTasks();
  EXPECT_EQ(fake.host.invocations()[1].argsJson, "{}");
  ASSERT_TRUE(forgotten && forgotten->ok());
  EXPECT_TRUE((*forgotten)->is_null());
}

// Two kinds of failure share one path: a host error passes its text through as the code, while
// "weird" succeeds on the host but its text does not parse, which gives kInvalidHostAnswerError.
TEST_F(HostTest, AFailingCommandRejectsWithTheHostsErrorText) {
  fake.host.answer("auth_session", makeError("authentication server is unavailable"));
  fake.host.answer("weird", std::string("not json"));
  std::vector<std::string> errors;
  for (const char* command : {"auth_session", "weird"})
    invokeCommand(platform, command, [&](Result<Json> r) { errors.push_back(r ? "ok" : r.error().code); });
  fake.loop.runTasks();
  EXPECT_EQ(errors, (std::vector<std::string>{"authentication server is unavailable", kInvalidHostAnswerError}));
}

// Covers the three calls that would otherwise reach the host. None completes during the call
// itself; after the tasks run, the outcomes come in call order: the command's error, the
// subscription's error, then the fallback version. "event" must not appear among them.
TEST_F(BrowserTest, OutsideTheHostNothingIsEverSent) {
  EXPECT_FALSE(isInHost(platform));
  std::vector<std::string> outcomes;
  invokeCommand(platform, "auth_session", [&](Result<Json> r) { outcomes.push_back(r ? "ok" : r.error().code); });
  Registration subscription = listenNative(
      platform, "quor-quit", [&] { outcomes.push_back("event"); }, std::nullopt,
      [&](Result<void> r) { outcomes.push_back(r ? "ok" : r.error().code); });
  appVersion(platform, [&](std::string version) { outcomes.push_back(version); });
  EXPECT_TRUE(outcomes.empty());
  fake.loop.runTasks();

  EXPECT_EQ(outcomes, (std::vector<std::string>{kNotInHostError, kNotInHostError, "0.1.0"}));
  EXPECT_TRUE(fake.host.invocations().empty());
  EXPECT_EQ(fake.host.callbackCount(), 0u);
  // emit() returns how many subscriptions the event reached, so 0 shows that no subscription was
  // made.
  EXPECT_EQ(fake.host.emit("quor-quit"), 0);
}

// The refusal is already queued when the registration is reset. It must find the subscription
// ended and leave `settled` alone, because the owner whose state it would touch may be gone.
TEST_F(BrowserTest, AnOwnerGoneBeforeTheRefusalArrivesHearsNothing) {
  bool settled = false;
  Registration subscription = listenNative(
      platform, "quor-quit", [] {}, std::nullopt, [&](Result<void>) { settled = true; });
  subscription.reset();
  fake.loop.runTasks();
  EXPECT_FALSE(settled);
}

// Follows one subscription through its whole life: confirmed, delivering, ended locally, then
// ended on the host.
TEST_F(HostTest, ANativeSubscriptionDeliversUntilItEnds) {
  int quits = 0;
  std::optional<Result<void>> settled;
  Registration subscription = listenNative(
      platform, "quor-quit", [&] { ++quits; }, std::nullopt, [&](Result<void> r) { settled = r; });
  fake.loop.runTasks();
  ASSERT_TRUE(settled && settled->ok());
  ASSERT_EQ(fake.host.subscriptions().size(), 1u);
  const auto listen = fake.host.invocationsOf(host_wire::kListenCommand);
  ASSERT_EQ(listen.size(), 1u);
  Json args = argsOf(listen[0]);
  EXPECT_EQ(args["event"], "quor-quit");
  // Without a target the key is still sent, with null as its value.
  EXPECT_TRUE(args["target"].is_null());
  // The handler travels as a callback number, which must be the one the host later fires.
  EXPECT_EQ(args["handler"], fake.host.subscriptions()[0].handler);

  EXPECT_EQ(fake.host.emit("quor-quit"), 1);
  EXPECT_EQ(fake.host.emit("lanternby-open-settings"), 0);
  EXPECT_EQ(quits, 1);

  // Read before the reset, since the fake drops the entry once it has handled the unlisten
  // command.
  std::uint32_t eventId = fake.host.subscriptions()[0].eventId;
  subscription.reset();
  EXPECT_EQ(fake.host.callbackCount(), 0u);  // removed locally first
  const auto unlisten = fake.host.invocationsOf(host_wire::kUnlistenCommand);
  ASSERT_EQ(unlisten.size(), 1u);
  EXPECT_EQ(argsOf(unlisten[0]), Json({{"event", "quor-quit"}, {"eventId", eventId}}));
  // The unlisten command was sent during reset(), but the host's own list empties only when its
  // task runs.
  fake.loop.runTasks();
  EXPECT_TRUE(fake.host.subscriptions().empty());
  EXPECT_EQ(fake.host.emit("quor-quit"), 0);
  EXPECT_EQ(quits, 1);
}

// The second argument of emit() is the payload and the third the window label. The same event from
// "pill" leaves the count at 0, and from "room" raises it to 1.
TEST_F(HostTest, ASubscriptionCanNameTheWindowItListensTo) {
  int opens = 0;
  Registration subscription = listenNative(
      platform, "lanternby-open-settings", [&] { ++opens; }, "room");
  fake.loop.runTasks();
  EXPECT_EQ(argsOf(fake.host.invocationsOf(host_wire::kListenCommand)[0])["target"], "room");
  fake.host.emit("lanternby-open-settings", "null", "pill");
  EXPECT_EQ(opens, 0);
  fake.host.emit("lanternby-open-settings", "null", "room");
  EXPECT_EQ(opens, 1);
}

// The order matters here: reset() comes before the first runTasks(), so the id needed for unlisten
// is not known yet. The confirmation brings it, the unlisten command goes out at that moment, and
// a second runTasks() lets the host act on it.
TEST_F(HostTest, ASubscriptionEndedBeforeTheHostConfirmedIsEndedOnArrival) {
  int quits = 0;
  bool settledCalled = false;
  Registration subscription = listenNative(
      platform, "quor-quit", [&] { ++quits; }, std::nullopt, [&](Result<void>) { settledCalled = true; });
  // The owner closes while the host's confirmation is still on its way.
  subscription.reset();
  EXPECT_TRUE(fake.host.invocationsOf(host_wire::kUnlistenCommand).empty());  // no event id yet
  EXPECT_EQ(fake.host.emit("quor-quit"), 0);                                  // the handler is already gone

  fake.loop.runTasks();  // the confirmation arrives
  const auto unlisten = fake.host.invocationsOf(host_wire::kUnlistenCommand);
  ASSERT_EQ(unlisten.size(), 1u);
  // 1 is the id the fake gives to its first subscription.
  EXPECT_EQ(argsOf(unlisten[0]), Json({{"event", "quor-quit"}, {"eventId", 1}}));
  fake.loop.runTasks();
  EXPECT_TRUE(fake.host.subscriptions().empty());
  EXPECT_FALSE(settledCalled);
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(fake.host.callbackCount(), 0u);
}

// After a refusal the callback must be gone even though the caller still holds the registration.
// Ending that registration later sends nothing, because the host never gave an event id to
// unlisten.
TEST_F(HostTest, ARefusedSubscriptionReportsTheErrorAndLeavesNothingBehind) {
  fake.host.answer(host_wire::kListenCommand, makeError("event.listen not allowed"));
  std::optional<Result<void>> settled;
  Registration subscription = listenNative(
      platform, "quor-quit", [] {}, std::nullopt, [&](Result<void> r) { settled = r; });
  fake.loop.runTasks();
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->error().code, "event.listen not allowed");
  EXPECT_EQ(fake.host.callbackCount(), 0u);
  subscription.reset();
  EXPECT_TRUE(fake.host.invocationsOf(host_wire::kUnlistenCommand).empty());
}

// The answers are JSON text, so a version needs its own quotes inside the raw string. The bare 10
// is valid JSON but a number, and the last case is text made of blanks only; both fall back like
// the refused command.
TEST_F(HostTest, AppVersionFallsBackWhenTheHostCannotSay) {
  struct Case {
    Result<std::string> answer;
    std::string expected;
  } cases[] = {
      {std::string(R"("0.1.10")"), "0.1.10"},
      {makeError("command app_version not allowed"), "0.1.0"},
      {std::string("10"), "0.1.0"},
      {std::string(R"("  ")"), "0.1.0"},
  };
  for (const Case& c : cases) {
    // Each case scripts a single answer, so none is left over for the next round.
    fake.host.answerOnce(host_wire::kAppVersionCommand, c.answer);
    // Starts empty, so a callback that never ran would differ from every expected value.
    std::string version;
    appVersion(platform, [&](std::string v) { version = std::move(v); });
    fake.loop.runTasks();
    EXPECT_EQ(version, c.expected);
  }
}

// Slashes are encoded too, as %2F, which keeps the whole path in one segment after the host name.
TEST(LocalFileUrl, EncodesThePathIntoOneSegmentOfTheAssetScheme) {
  EXPECT_EQ(localFileUrl("/opt/Lanternby Media/reading-room/water-loop.mp4"),
            "asset://localhost/%2Fopt%2FLanternby%20Media%2Freading-room%2Fwater-loop.mp4");
  // Left as they are, "#" would start a fragment and "?" a query, cutting the file name short;
  // they become %23 and %3F.
  EXPECT_EQ(localFileUrl("/a#b?c", "other"), "other://localhost/%2Fa%23b%3Fc");
  EXPECT_EQ(localFileHttpUrl("/opt/a b.mp3"), "http://asset.localhost/%2Fopt%2Fa%20b.mp3");
}

// Both halves run inside the host with the same path, so the user agent alone makes the
// difference: Linux gets the HTTP form, a Mac the scheme form.
TEST_F(HostTest, MediaStreamsThroughTheLocalHttpFormInALinuxHost) {
  fake.page.setUserAgent("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)");
  EXPECT_EQ(localMediaFileUrl(platform, "/r/water-loop.mp4"), "http://asset.localhost/%2Fr%2Fwater-loop.mp4");
  fake.page.setUserAgent("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_13_6) AppleWebKit/605.1.15 (KHTML, like Gecko)");
  EXPECT_EQ(localMediaFileUrl(platform, "/r/water-loop.mp4"), "asset://localhost/%2Fr%2Fwater-loop.mp4");
}

// The first handle has three occasions to close: the call with a callback, the second call and its
// destructor at the end of the block. Only the first may send, so one command is recorded.
TEST_F(HostTest, AHostResourceIsClosedOnceByItsOwner) {
  fake.host.answer(host_wire::kCloseResourceCommand, std::string("null"));
  {
    HostResource update(platform, 7);
    std::optional<Result<void>> closed;
    update.close([&](Result<void> r) { closed = r; });
    update.close();
    fake.loop.runTasks();
    ASSERT_TRUE(closed && closed->ok());
    EXPECT_FALSE(update.isOpen());
  }
  auto closes = fake.host.invocationsOf(host_wire::kCloseResourceCommand);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(argsOf(closes[0]), Json({{"rid", 7}}));

  {
    HostResource first(platform, 8);
    // Both handles are destroyed at the end of this block, but the move cleared the open flag of
    // `first`. One more command with rid 8 makes the total 2.
    HostResource moved = std::move(first);  // the moved-from handle closes nothing
  }
  closes = fake.host.invocationsOf(host_wire::kCloseResourceCommand);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(argsOf(closes[1]), Json({{"rid", 8}}));
}

class DragRegionTest : public HostTest {
 protected:
  // Counts all drag commands since the test began, so the expectations below are running totals
  // and an unchanged number means that the press was ignored.
  std::size_t dragRequests() { return fake.host.invocationsOf(host_wire::kStartWindowDragCommand).size(); }

  ui::View view{fake.dom};
};

TEST_F(DragRegionTest, APrimaryPressInARegionButNotOnAControlMovesTheWindow) {
  Registration drag = installDragRegions(platform);
  ui::Element label = view.buildElement("span", {{"class", "pill__here"}}, {"3 here"});
  // The button gets a child so that a press can land inside the control without hitting the button
  // element itself.
  ui::Element button = view.buildElement("button", {{"aria-label", "Leave the room"}}, {view.buildElement("i")});
  ui::Element region = view.buildElement("div", {{"class", "pill glass"}}, {label, button});
  ui::Element outside = view.buildElement("div");
  // Only the outer element is marked; the press on the label below counts because it lies within
  // the region.
  markDragRegion(region);
  EXPECT_TRUE(isDragRegion(region));
  fake.dom.appendChild(fake.dom.body(), region.id());
  fake.dom.appendChild(fake.dom.body(), outside.id());

  fake.user.pointerDown(label.id());
  EXPECT_EQ(dragRequests(), 1u);
  fake.user.pointerDown(region.id());
  EXPECT_EQ(dragRequests(), 2u);

  fake.user.pointerDown(fake.dom.childrenOf(button.id())[0]);  // inside a control
  FakeUser::Pointer secondary;
  // In DOM pointer events 0 is the primary button and 2 the secondary one.
  secondary.button = 2;
  fake.user.pointerDown(label.id(), secondary);
  FakeUser::Pointer finger;
  finger.pointerType = "touch";
  fake.user.pointerDown(label.id(), finger);
  fake.user.pointerDown(outside.id());
  // Four presses were ignored: inside a control, with the secondary button, by touch and outside
  // the region.
  EXPECT_EQ(dragRequests(), 2u);

  // A handler that takes the press for itself keeps the window still.
  view.listen(label, "pointerdown", [](DomEvent& e) { e.preventDefault(); });
  fake.user.pointerDown(label.id());
  EXPECT_EQ(dragRequests(), 2u);

  drag.reset();
  // The region is still marked, so it is the ended registration that stops the drag.
  fake.user.pointerDown(region.id());
  EXPECT_EQ(dragRequests(), 2u);
}

// Installing and marking are both allowed in a browser, so callers need no check of their own. The
// registration is simply inactive and a press sends nothing.
TEST_F(BrowserTest, InABrowserDragRegionsAreOrdinaryElements) {
  Registration drag = installDragRegions(platform);
  EXPECT_FALSE(drag.active());
  ui::View view(fake.dom);
  ui::Element region = view.buildElement("div");
  markDragRegion(region);
  fake.dom.appendChild(fake.dom.body(), region.id());
  fake.user.pointerDown(region.id());
  EXPECT_TRUE(fake.host.invocations().empty());
}

// platform-web follows the host flag, whatever the user agent says, while platform-macos needs the
// host and a Mac together. A Linux host therefore gets neither class.
TEST(WindowShell, SetsTheTitleAndThePlatformClassesAroundTheContainer) {
  constexpr char kMac[] = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)";
  constexpr char kLinux[] = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
  struct Case {
    bool inHost;
    const char* userAgent;
    bool web, macos;
  } cases[] = {
      {false, kMac, true, false},  // a Mac browser is still the browser build
      {true, kMac, false, true},
      {true, kLinux, false, false},
  };
  for (const Case& c : cases) {
    // A fresh platform for each case, because the classes sit on the document's root element and
    // would carry over to the next.
    FakePlatform fake;
    fake.host.setInHost(c.inHost);
    fake.page.setUserAgent(c.userAgent);
    ui::View view(fake.dom);
    ui::Element stage = view.buildElement("div", {{"id", "stage"}});
    // The container must be in the document before mount() looks for it by id.
    fake.dom.appendChild(fake.dom.body(), stage.id());

    auto shell = WindowShell::mount(fake.platform(), kStageId);
    ASSERT_TRUE(shell.ok());
    EXPECT_EQ((*shell)->container(), stage.id());
    EXPECT_EQ(fake.dom.title(), "Lanternby");
    NodeId root = fake.dom.documentElement();
    EXPECT_EQ(fake.dom.hasClass(root, "platform-web"), c.web) << c.userAgent;
    EXPECT_EQ(fake.dom.hasClass(root, "platform-macos"), c.macos) << c.userAgent;
    // One pointerdown listener on the document shows that mounting inside the host also installs
    // the drag regions; in a browser there is none.
    EXPECT_EQ(fake.dom.listenerCount(kDocumentTarget, "pointerdown"), c.inHost ? 1u : 0u);
  }
}

// A screen as the shell shows it: a region whose root goes into the container.
class NamedScreen : public ui::Region {
 public:
  NamedScreen(Platform& platform, std::string_view name) : Region(platform) {
    setRoot(el("section", {{"class", "screen"}, {"onclick", [] {}}}, {name}));
    // Together with the click listener this gives a screen something to release. A screen that
    // outlived its turn would show up in the timer and listener counts.
    every(1000, [] {});
  }
};

TEST(WindowShell, ShowsOneScreenAtATimeAndTakesTheLastOneWithIt) {
  FakePlatform fake;
  ui::View view(fake.dom);
  ui::Element stage = view.el("div", {{"id", "stage"}});
  fake.dom.appendChild(fake.dom.body(), stage.id());
  // Taken before mounting, as the level to return to once the shell is gone.
  std::size_t listeners = fake.dom.listenerCount();
  {
    auto shell = WindowShell::mount(fake.platform(), kStageId);
    ASSERT_TRUE(shell.ok());
    EXPECT_EQ((*shell)->screen(), nullptr);
    (*shell)->show<NamedScreen>(fake.platform(), "Starting");
    // Showing a second screen must destroy the first: the container holds a single child, and one
    // pending timer is left rather than two.
    NamedScreen& lobby = (*shell)->show<NamedScreen>(fake.platform(), "Lobby");
    EXPECT_EQ((*shell)->screen(), &lobby);
    EXPECT_EQ(fake.dom.visibleText(stage.id()), "Lobby");
    EXPECT_EQ(fake.dom.childrenOf(stage.id()), std::vector<NodeId>{lobby.root().id()});
    EXPECT_EQ(fake.loop.pendingTimers(), 1u);

    auto built = std::make_unique<NamedScreen>(fake.platform(), "Room");  // built before it is shown
    // Ownership moves to the shell, and the returned pointer is how the caller still reaches the
    // screen.
    NamedScreen* room = (*shell)->show(std::move(built));
    EXPECT_EQ(fake.dom.childrenOf(stage.id()), std::vector<NodeId>{room->root().id()});
    EXPECT_EQ(fake.dom.visibleText(stage.id()), "Room");
  }
  // The shell went out of scope with "Room" still shown. The empty container, the listener count
  // from before and zero timers show that the screen was torn down with it.
  EXPECT_TRUE(fake.dom.childrenOf(stage.id()).empty());
  EXPECT_EQ(fake.dom.listenerCount(), listeners);
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
}

TEST(WindowShell, ThePageKeepsClearOfWindowButtonsWhereverTheHostDrawsThemOverIt) {
  struct Case {
    bool inHost;
    const char* userAgent;
    const char* settings;
    const char* width;  // nullptr: no window buttons over the page
  };
  // The width comes from the host's settings, not from the user agent: Linux with 106 and Mac with
  // 78 both get theirs. "wide" is not an integer, so the record is dropped; the browser case has a
  // sound record that is ignored because there is no host.
  const Case cases[] = {
      {true, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15",
       R"({"windowControls":{"side":"left","width":106}})", "106px"},
      {true, "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", R"({"windowControls":{"side":"left","width":78}})",
       "78px"},
      {true, "Mozilla/5.0 (X11; Linux x86_64)", "{}", nullptr},  // the pill: nothing over it
      {true, "Mozilla/5.0 (X11; Linux x86_64)", R"({"windowControls":{"side":"left","width":"wide"}})", nullptr},
      {false, "Mozilla/5.0 (X11; Linux x86_64)", R"({"windowControls":{"side":"left","width":106}})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    FakePlatform fake;
    fake.host.setInHost(c.inHost);
    // Set before mount(), which applies the width to the page.
    fake.host.setSettingsJson(c.settings);
    fake.page.setUserAgent(c.userAgent);
    ui::View view(fake.dom);
    ui::Element stage = view.el("div", {{"id", "stage"}});
    fake.dom.appendChild(fake.dom.body(), stage.id());
    auto shell = WindowShell::mount(fake.platform(), kStageId);
    ASSERT_TRUE(shell.ok());
    NodeId root = fake.dom.documentElement();
    // The class and the style property go together: with no buttons the class is absent and the
    // property reads as empty.
    EXPECT_EQ(fake.dom.hasClass(root, "window-controls-over-content"), c.width != nullptr);
    EXPECT_EQ(fake.dom.getStyle(root, "--window-controls-width"), c.width ? c.width : "");
  }
}

// Nothing was added to the page, so the id is not found. mount() reports this as an error result,
// and the test asserts the failure before it reads the code.
TEST(WindowShell, APageWithoutItsContainerFailsToMount) {
  FakePlatform fake;
  auto shell = WindowShell::mount(fake.platform(), kPillId);
  ASSERT_FALSE(shell.ok());
  EXPECT_EQ(shell.error().code, "stage markup missing");
}

}  // namespace
}  // namespace lanternby
