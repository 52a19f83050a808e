// The host's behaviour on the fake shell: windows, tray, native events, quit, ticker, commands.
#include "host_app.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../platform/fake/fake_shell.h"
#include "app_identity.h"
#include "test_assets.h"

namespace lanternby::host {
namespace {

using namespace std::chrono_literals;
using platform::FakeWindow;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The address messages are posted from unless a test names another one.
constexpr char kAppPage[] = "lanternby://app/index.html";

// Holds on to the asynchronous commands so a test decides when and from where they complete.
class ScriptedAuth final : public AuthBackend {
 public:
  // Counted and not run, so a test can tell that one start of the host starts the refresher once.
  void startSessionRefresher() override { ++refresherStarts; }
  // Parks the callback until a test calls it. Both asynchronous commands share the pending list in
  // order of arrival, while sessionArgs grows with session calls alone, so the two indexes agree
  // only as long as no forgetSession comes between.
  void session(const nlohmann::json& args, std::function<void(CommandOutcome)> done) override {
    sessionArgs.push_back(args);
    pending.push_back(std::move(done));
  }
  void forgetSession(std::function<void(CommandOutcome)> done) override { pending.push_back(std::move(done)); }
  // Answers at once, unlike the two above. The fixed key and signature let a test compare the full
  // text of the answer, and a missing message gives the failing path.
  CommandOutcome signModerationChallenge(const nlohmann::json& args) override {
    if (!args.contains("message")) return Error{"invalid moderation challenge"};
    JsonValue signature = JsonValue::object();
    signature["publicKey"] = "pk";
    signature["signature"] = "sig";
    return signature;
  }

  int refresherStarts = 0;
  std::vector<nlohmann::json> sessionArgs;
  std::vector<std::function<void(CommandOutcome)>> pending;
};

// Gives each test a host that has already started: run() on the fake shell returns once the
// windows and the tray exist. Tests then act through the shell, with tray choices, page messages
// and passing time, and read the actions and scripts the windows recorded. Answers to commands
// wait in the main-thread queue, so runPosted() has to come before they are read.
class HostAppTest : public ::testing::Test {
 protected:
  // The two page bodies differ, so a served answer shows which of them it came from.
  HostAppTest() : m_assets({{"index.html", "<!doctype html>room"}, {"mini.html", "<!doctype html>pill"}}) {
    m_table = std::make_unique<AssetTable>(m_assets.table());
    HostConfig config;
    config.contentSecurityPolicy = "default-src 'self'";
    config.serviceOrigin = "http://127.0.0.1:9911";
    config.servicePresenceUrl = "ws://127.0.0.1:9911/presence";
    config.resourceDirectory = "/opt/lanternby/resources";
    m_app = std::make_unique<HostApp>(m_shell, m_exit, m_auth, *m_table, config);
    auto ran = m_app->run();
    EXPECT_TRUE(ran.ok());
    // Drops what the start itself recorded, such as the hiding of the pill, so that a test sees
    // only what it caused.
    room().clearRecords();
    pill().clearRecords();
  }

  // Dereferenced without a check: both windows exist once the constructor has run, and closing the
  // room only hides it.
  FakeWindow& room() { return *m_shell.window("room"); }
  FakeWindow& pill() { return *m_shell.window("pill"); }

  // A message as the bridge of the page now in `label` posts it: with its secret.
  std::string fromPage(std::string_view label, std::string_view message) {
    // Parsed without exceptions. Text that is not a JSON object cannot carry a secret and goes out
    // unchanged, so tests can post broken messages by the same path. The secret is read at the
    // time of the call, so after a reload it is the new page's.
    auto parsed = nlohmann::json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::string(message);
    parsed["secret"] = m_app->pageSecretForTesting(std::string(label));
    return parsed.dump();
  }
  void post(std::string_view label, std::string_view message, std::string_view pageUri = kAppPage) {
    m_shell.postFromPage(label, fromPage(label, message), pageUri);
  }

  // What the page in `label` does to send a command; returns the script the host answered with.
  std::string invoke(std::string_view label, int id, std::string_view command, const std::string& args = "{}",
                     std::string_view pageUri = kAppPage) {
    // An answer is recognized by the number of scripts: if none was added, there was no answer.
    // The last script is what is returned, so for a command that also causes event callbacks the
    // result need not be the answer; such tests look at the recorded scripts instead.
    FakeWindow& window = *m_shell.window(label);
    std::size_t before = window.scripts().size();
    post(label,
         R"({"id":)" + std::to_string(id) + R"(,"command":")" + std::string(command) + R"(","args":)" + args + "}",
         pageUri);
    // The answer is delivered through the main-thread queue, so it is not among the scripts before
    // this.
    m_shell.runPosted();
    if (window.scripts().size() == before) return "(no answer)";
    return window.scripts().back();
  }

  // Subscribes the page in `label` to an event with callback `handler`.
  void listen(std::string_view label, std::string_view event, int handler) {
    // Adding 900 keeps these call ids apart from the small ones the tests use: handler 7
    // subscribes with id 907. The assertion below leaves only this helper when it fails; the test
    // itself goes on.
    std::string answer =
        invoke(label, 900 + handler, "event_listen",
               R"({"event":")" + std::string(event) + R"(","target":null,"handler":)" + std::to_string(handler) + "}");
    ASSERT_THAT(answer, HasSubstr("__lanternbyBridge._resolve(" + std::to_string(900 + handler) + ", "));
  }

  // Counts scripts, not occurrences: one that holds the text twice adds one. It suits tests whose
  // windows have recorded other answers too, where comparing the whole list would fail.
  static int countScripts(const FakeWindow& window, std::string_view needle) {
    int count = 0;
    for (auto& script : window.scripts()) count += script.find(needle) != std::string::npos;
    return count;
  }

  // Members are destroyed in reverse order, so the host, which borrows the shell, the exit state,
  // the backend and the asset table, must stay last. The table is built from m_assets and
  // therefore follows it.
  platform::FakeShell m_shell;
  ExitState m_exit;
  ScriptedAuth m_auth;
  TestAssets m_assets;
  std::unique_ptr<AssetTable> m_table;
  std::unique_ptr<HostApp> m_app;
};

// The options are what the host asked for when it created a window, and visible() is the state
// after the start. Both are checked for the pill, since onReady also hides it explicitly.
TEST_F(HostAppTest, StartsWithTheRoomShownThePillHiddenAndTheTray) {
  ASSERT_TRUE(m_shell.readyResult());
  EXPECT_TRUE(m_shell.readyResult()->ok());
  const auto& roomOptions = room().options();
  EXPECT_EQ(roomOptions.url, "lanternby://app/index.html");
  EXPECT_EQ(roomOptions.title, "Lanternby");
  EXPECT_EQ(roomOptions.size.width, 1280);
  EXPECT_EQ(roomOptions.size.height, 800);
  ASSERT_TRUE(roomOptions.minimumSize);
  EXPECT_EQ(roomOptions.minimumSize->width, 900);
  EXPECT_EQ(roomOptions.minimumSize->height, 563);
  EXPECT_TRUE(roomOptions.centred && roomOptions.titleBarOverContent && roomOptions.resizable && roomOptions.shadow);
  EXPECT_TRUE(room().visible());

  const auto& pillOptions = pill().options();
  EXPECT_EQ(pillOptions.url, "lanternby://app/mini.html");
  EXPECT_EQ(pillOptions.size.width, 232);
  EXPECT_EQ(pillOptions.size.height, 46);
  EXPECT_FALSE(pillOptions.minimumSize);
  EXPECT_TRUE(pillOptions.transparent && pillOptions.alwaysOnTop && pillOptions.skipTaskbar);
  EXPECT_FALSE(pillOptions.decorated || pillOptions.resizable || pillOptions.shadow || pillOptions.visible);
  EXPECT_FALSE(pill().visible());

  ASSERT_TRUE(m_shell.tray());
  EXPECT_EQ(m_shell.tray()->id, "lanternby");
  // Reduced to id and text in menu order, so a moved entry fails as well. The ids are the texts
  // onTrayMenu compares with, so a renamed one would leave its choice without effect.
  std::vector<std::pair<std::string, std::string>> items;
  for (auto& item : m_shell.tray()->items) items.emplace_back(item.id, item.text);
  EXPECT_THAT(items, ElementsAre(std::pair<std::string, std::string>{"open", "Open the room"},
                                 std::pair<std::string, std::string>{"pill", "Show the pill"},
                                 std::pair<std::string, std::string>{"settings", "Settings\xE2\x80\xA6"},
                                 std::pair<std::string, std::string>{"updates", "Check for updates\xE2\x80\xA6"},
                                 std::pair<std::string, std::string>{"quit", "Quit Lanternby"}));
  EXPECT_EQ(m_auth.refresherStarts, 1);

  // Both pages get the bridge before their own scripts, and the host's scheme and handler.
  EXPECT_EQ(m_shell.options().appScheme, "lanternby");
  EXPECT_EQ(m_shell.options().resourceScheme, "asset");
  EXPECT_EQ(m_shell.options().messageHandlerName, "lanternby");
  // The bridge has to be the first script and not merely present, because a later one may use it
  // as soon as it runs.
  for (FakeWindow* window : {&room(), &pill()}) {
    ASSERT_FALSE(window->options().documentStartScripts.empty());
    EXPECT_THAT(window->options().documentStartScripts.front(), HasSubstr("__lanternbyBridge"));
  }
  EXPECT_EQ(m_shell.options().applicationId, "co.brackwell.lanternby");
}

// Needs a shell of its own, since the fixture's has already started. The tray comes after both
// windows in onReady, so this failure is met with the windows already created, and run() must
// still report it.
TEST_F(HostAppTest, TheTrayFailingStopsTheBuild) {
  platform::FakeShell shell;
  shell.setTrayFailsForTesting(true);
  ExitState exit;
  HostApp app(shell, exit, m_auth, *m_table, {});
  auto ran = app.run();
  ASSERT_FALSE(ran.ok());
  EXPECT_THAT(ran.error().code, HasSubstr("tray"));
}

TEST_F(HostAppTest, ShowThePillTogglesItWithoutFocusAndItsTextNeverChanges) {
  m_shell.chooseTrayItem("pill");
  EXPECT_TRUE(pill().visible());
  EXPECT_FALSE(pill().focused());
  m_shell.chooseTrayItem("pill");
  EXPECT_FALSE(pill().visible());
  // The list is compared as a whole, so an extra focus or unminimize call between the two would
  // fail here.
  EXPECT_THAT(pill().actions(), ElementsAre("show", "hide"));
  EXPECT_EQ(m_shell.tray()->items[1].text, "Show the pill");

  // When the platform cannot tell, the pill is shown.
  pill().setVisibilityUnknownForTesting(true);
  pill().clearRecords();
  m_shell.chooseTrayItem("pill");
  EXPECT_THAT(pill().actions(), ElementsAre("show"));
}

TEST_F(HostAppTest, ClosingTheRoomHidesItAndReopeningBringsTheSameWindowBack) {
  // Kept for the comparison after reopening: a new window at that point would mean that the page,
  // with all its state, had been lost.
  FakeWindow* before = &room();
  m_shell.closeWindow("room");
  EXPECT_FALSE(room().visible());
  // Minimized as well as hidden, so that show alone would not be enough to bring the room back.
  room().setMinimizedForTesting(true);
  room().clearRecords();

  m_shell.reopen();
  EXPECT_EQ(&room(), before);
  EXPECT_THAT(room().actions(), ElementsAre("show", "unminimize", "focus"));
  EXPECT_TRUE(room().visible() && !room().minimized() && room().focused());

  room().clearRecords();
  m_shell.chooseTrayItem("open");
  EXPECT_THAT(room().actions(), ElementsAre("show", "unminimize", "focus"));

  // The pill's close (it has no control, but the desktop may send one) only hides it as well.
  m_shell.chooseTrayItem("pill");
  m_shell.closeWindow("pill");
  EXPECT_FALSE(pill().visible());
  m_shell.chooseTrayItem("pill");
  EXPECT_TRUE(pill().visible());
}

TEST_F(HostAppTest, SettingsAndUpdatesShowTheRoomBeforeTheEventReachesBothPages) {
  listen("room", "lanternby-open-settings", 7);
  listen("pill", "lanternby-open-settings", 3);
  listen("room", "lanternby-check-update", 8);
  // The room is hidden first, so that showing it is a real change and the event has to reach a
  // page whose window was closed.
  m_shell.closeWindow("room");
  room().clearRecords();
  pill().clearRecords();

  m_shell.chooseTrayItem("settings");
  EXPECT_THAT(room().actions(), ElementsAre("show", "unminimize", "focus"));
  // Exactly one script: the room also listens for the update check, and that subscription must
  // stay silent when the settings are chosen.
  ASSERT_EQ(room().scripts().size(), 1u);
  EXPECT_THAT(room().scripts()[0],
              HasSubstr(R"(__lanternbyBridge._callback(7, {"event":"lanternby-open-settings","id":)"));
  EXPECT_THAT(room().scripts()[0], HasSubstr(R"("payload":null})"));
  ASSERT_EQ(pill().scripts().size(), 1u);
  EXPECT_THAT(pill().scripts()[0], HasSubstr("._callback(3, {\"event\":\"lanternby-open-settings\""));
  EXPECT_TRUE(pill().actions().empty());  // the pill is not shown for it

  m_shell.closeWindow("room");
  room().clearRecords();
  m_shell.chooseTrayItem("updates");
  EXPECT_THAT(room().actions(), ElementsAre("show", "unminimize", "focus"));
  EXPECT_EQ(countScripts(room(), "._callback(8, {\"event\":\"lanternby-check-update\""), 1);

  m_shell.chooseTrayItem("nonsense");  // any other id is ignored
}

// Follows both passes of onExitRequested. The tray's request is held back and sets the flag; the
// timer's request, at 250 ms, proceeds. The shell therefore sees two requests with code 0, while
// each page hears the event once.
TEST_F(HostAppTest, QuitEmitsQuorQuitOnceAndExitsAfter250msWhateverThePagesDo) {
  listen("room", "quor-quit", 1);
  listen("pill", "quor-quit", 2);

  m_shell.chooseTrayItem("quit");
  EXPECT_FALSE(m_shell.exitCode());
  EXPECT_TRUE(m_exit.exitStarted);
  EXPECT_EQ(countScripts(room(), "\"quor-quit\""), 1);
  EXPECT_EQ(countScripts(pill(), "\"quor-quit\""), 1);

  // 249 ms and then one more pin the delay exactly: the process must not end early, and it does
  // not wait for the pages to reply.
  m_shell.advance(249ms);
  EXPECT_FALSE(m_shell.exitCode());
  m_shell.advance(1ms);
  ASSERT_TRUE(m_shell.exitCode());
  EXPECT_EQ(*m_shell.exitCode(), 0);
  EXPECT_EQ(*m_shell.exitTime(), 250ms);
  EXPECT_THAT(m_shell.exitRequests(), ElementsAre(0, 0));
  EXPECT_EQ(countScripts(room(), "\"quor-quit\""), 1);
  EXPECT_EQ(countScripts(pill(), "\"quor-quit\""), 1);
}

TEST_F(HostAppTest, ASecondQuitRequestExitsAtOnce) {
  listen("room", "quor-quit", 1);
  m_shell.chooseTrayItem("quit");
  m_shell.advance(100ms);
  // The flag is already set, so this request proceeds at 100 ms instead of waiting for the timer,
  // and the pages are not told a second time.
  m_shell.requestExit(0);  // e.g. the desktop's own quit
  ASSERT_TRUE(m_shell.exitCode());
  EXPECT_EQ(*m_shell.exitTime(), 100ms);
  EXPECT_EQ(countScripts(room(), "\"quor-quit\""), 1);
}

TEST_F(HostAppTest, RestartExitsAtOnceWithoutQuorQuit) {
  listen("room", "quor-quit", 1);
  std::string answer = invoke("room", 5, "restart_app");
  EXPECT_EQ(answer, "__lanternbyBridge._resolve(5, null)");
  ASSERT_TRUE(m_shell.exitCode());
  // onExitRequested lets the restart code pass before it touches the flag. That is why the exit
  // time is 0, exitStarted stays false and no quit event was sent, although a page was listening
  // for it.
  EXPECT_EQ(*m_shell.exitCode(), 2147483647);
  EXPECT_EQ(*m_shell.exitTime(), 0ms);
  EXPECT_EQ(countScripts(room(), "quor-quit"), 0);
  EXPECT_FALSE(m_exit.exitStarted);
}

TEST_F(HostAppTest, BackgroundUpdateCheckEvery900SecondsNotAtStart) {
  listen("room", "lanternby-check-update-background", 4);
  listen("pill", "lanternby-check-update-background", 5);
  const std::string event = "\"lanternby-check-update-background\"";
  // 899 s and 999 ms is one millisecond short of the interval, so the next step completes it. The
  // further 900 s show that the timer repeats and does not fire just once.
  m_shell.advance(899s + 999ms);
  EXPECT_EQ(countScripts(room(), event), 0);
  m_shell.advance(1ms);
  EXPECT_EQ(countScripts(room(), event), 1);
  EXPECT_EQ(countScripts(pill(), event), 1);
  m_shell.advance(900s);
  EXPECT_EQ(countScripts(room(), event), 2);
  EXPECT_EQ(countScripts(pill(), event), 2);
}

TEST_F(HostAppTest, CommandsThatAreNotGrantedOrNotFromTheAppAreRefused) {
  struct Case {
    const char* message;
    const char* pageUri;
    const char* answer;
  };
  // post() puts the current secret into each row, so none of them fails for want of it. The rows
  // also show that null arguments count as an empty object, as the version is answered, while a
  // list is refused, and that an unknown command gets another text than one that is not granted.
  const Case cases[] = {
      {R"({"id":1,"command":"exit_app","args":{"code":0}})", kAppPage,
       R"(__lanternbyBridge._reject(1, "command not allowed: exit_app"))"},
      {R"({"id":2,"command":"update_download_and_install"})", kAppPage,
       R"(__lanternbyBridge._reject(2, "command not allowed: update_download_and_install"))"},
      {R"({"id":3,"command":"app_version"})", "https://www.youtube.com/embed/x",
       R"(__lanternbyBridge._reject(3, "command not allowed from this page: app_version"))"},
      {R"({"id":4,"command":"app_version"})", "lanternby://app.evil/index.html",
       R"(__lanternbyBridge._reject(4, "command not allowed from this page: app_version"))"},
      {R"({"id":5,"command":"app_version","args":[1]})", kAppPage,
       R"(__lanternbyBridge._reject(5, "invalid arguments: args must be an object"))"},
      {R"({"id":6,"command":7})", kAppPage, R"(__lanternbyBridge._reject(6, "invalid command message"))"},
      {R"({"id":7,"command":"app_version","args":null})", kAppPage, R"(__lanternbyBridge._resolve(7, "0.1.10"))"},
      {R"({"id":8,"command":"test_probe"})", kAppPage,
       R"(__lanternbyBridge._reject(8, "unknown command: test_probe"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Cleared for each row, so the single script found below is this row's answer and not an
    // earlier one.
    room().clearRecords();
    post("room", c.message, c.pageUri);
    m_shell.runPosted();
    ASSERT_EQ(room().scripts().size(), 1u);
    EXPECT_EQ(room().scripts()[0], c.answer);
  }
  // Messages without a usable id get no answer at all.
  room().clearRecords();
  // With no number as id there is no call that could be rejected; a missing id and the text "1"
  // are treated alike. The first two are not objects, so fromPage sends them as they stand.
  for (const char* broken : {"not json", "[]", R"({"command":"app_version"})", R"({"id":"1","command":"app_version"})"})
    post("room", broken);
  m_shell.runPosted();
  EXPECT_TRUE(room().scripts().empty());
}

// The secret a window's document-start bridge carries (the one the next document loads with).
std::string scriptSecret(const FakeWindow& window) {
  // Takes the text between the quotes in the first script. The prefix searched for is 14
  // characters long, so adding 14 moves from its start to the first character of the secret. If it
  // is not found the result is empty, which the comparison with a secret of 64 characters brings
  // to light.
  const std::string& bridge = window.options().documentStartScripts.front();
  std::size_t start = bridge.find("var secret = \"");
  if (start == std::string::npos) return "";
  start += 14;
  return bridge.substr(start, bridge.find('"', start) - start);
}

TEST_F(HostAppTest, OnlyMessagesCarryingTheCurrentPageLoadsSecretReachTheHost) {
  // This subscription makes an accepted forgery visible: had one of the messages below reached the
  // event command, the room would have received a callback script.
  listen("room", "lanternby-probe", 5);
  // Kept as a copy, because the host's current secret moves on with the page loads and this one is
  // posted again at the end, when it must no longer work.
  const std::string first = m_app->pageSecretForTesting("room");
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(scriptSecret(room()), first);  // the first document loads with the one accepted
  // Each window has its own secret, so one page's messages cannot pass for the other's.
  EXPECT_NE(m_app->pageSecretForTesting("pill"), first);

  // What a frame of another origin inside the page can post: no secret, a guess, another window's.
  const std::string emit = R"("command":"event_emit","args":{"event":"lanternby-probe"})";
  // Each fails in another way: the secret is absent, empty, of the right length but wrong, valid
  // for the other window, or a number where a text is expected.
  const std::string forged[] = {
      R"({"id":1,)" + emit + "}",
      R"({"id":2,)" + emit + R"(,"secret":""})",
      R"({"id":3,)" + emit + R"(,"secret":")" + std::string(64, '0') + R"("})",
      R"({"id":4,)" + emit + R"(,"secret":")" + m_app->pageSecretForTesting("pill") + R"("})",
      R"({"id":5,)" + emit + R"(,"secret":7})",
  };
  room().clearRecords();
  // Posted straight through the shell, because post() would overwrite the secret with the valid
  // one.
  for (const auto& message : forged) m_shell.postFromPage("room", message, kAppPage);
  m_shell.runPosted();
  // Nothing ran and nothing was answered: a refusal would reject the page's own pending call.
  EXPECT_TRUE(room().scripts().empty());

  // The first document commits with the secret it was created with; a reload then brings the one
  // its scripts handed out, and they carry a fresh one for the document after it.
  m_shell.loadPage("room");
  EXPECT_EQ(m_app->pageSecretForTesting("room"), first);
  const std::string handedOut = scriptSecret(room());
  EXPECT_NE(handedOut, first);
  m_shell.loadPage("room");
  EXPECT_EQ(m_app->pageSecretForTesting("room"), handedOut);
  EXPECT_NE(scriptSecret(room()), handedOut);
  room().clearRecords();
  m_shell.postFromPage("room", R"({"id":6,)" + emit + R"(,"secret":")" + first + R"("})", kAppPage);
  m_shell.runPosted();
  EXPECT_TRUE(room().scripts().empty());  // the previous page's secret is spent
  // The refused messages leave the window usable: the page now loaded, with its own secret, is
  // still answered.
  EXPECT_EQ(invoke("room", 7, "app_version"), R"(__lanternbyBridge._resolve(7, "0.1.10"))");
}

TEST_F(HostAppTest, PagesLearnTheServiceAndWhereTheWindowButtonsAreFromTheBridge) {
  // Cuts the settings object out of the bridge text. "Object.freeze(" is 14 characters long, so
  // adding 14 lands on the object's opening brace, and the object ends before the next closing
  // bracket that is followed by a semicolon and a line break.
  auto settingsOf = [](const FakeWindow& window) {
    const std::string& bridge = window.options().documentStartScripts.front();
    std::size_t start = bridge.find("Object.freeze(") + 14;
    std::size_t end = bridge.find(");\n", start);
    return nlohmann::json::parse(bridge.substr(start, end - start));
  };
  // The local names hide the fixture's room() and pill(), hence the this-> in both calls. The
  // width expected below is what the fake shell reports for its window controls.
  nlohmann::json room = settingsOf(this->room());
  EXPECT_EQ(room["serviceOrigin"], "http://127.0.0.1:9911");
  EXPECT_EQ(room["presenceUrl"], "ws://127.0.0.1:9911/presence");
  EXPECT_EQ(room["windowControls"], (nlohmann::json{{"side", "left"}, {"width", 90}}));
  nlohmann::json pill = settingsOf(this->pill());
  EXPECT_EQ(pill["serviceOrigin"], "http://127.0.0.1:9911");
  EXPECT_FALSE(pill.contains("windowControls"));  // undecorated: nothing is drawn over its page
}

TEST_F(HostAppTest, OpenerOpensOnlyHttpsLinks) {
  EXPECT_EQ(invoke("room", 1, "open_external_url", R"({"url":"http://lanternby.app"})"),
            R"(__lanternbyBridge._reject(1, "url not allowed: only https:// addresses may be opened"))");
  EXPECT_EQ(invoke("room", 2, "open_external_url", R"({"url":"https://lanternby.app/c","with":"firefox"})"),
            R"(__lanternbyBridge._reject(2, "opening with another application is not allowed"))");
  EXPECT_EQ(invoke("room", 3, "open_external_url", R"({"with":null})"),
            R"(__lanternbyBridge._reject(3, "invalid arguments: url must be a text"))");
  // Three refusals have gone by and the shell was asked for nothing, so the address is checked
  // before it is handed on. The next call succeeds with a null "with", which counts as no other
  // application being named.
  EXPECT_TRUE(m_shell.openedUrls().empty());
  EXPECT_EQ(invoke("pill", 4, "open_external_url", R"({"url":"https://lanternby.app/c","with":null})"),
            "__lanternbyBridge._resolve(4, null)");
  EXPECT_THAT(m_shell.openedUrls(), ElementsAre("https://lanternby.app/c"));
}

TEST_F(HostAppTest, ResourcePathsStayInTheResourceDirectory) {
  EXPECT_EQ(invoke("room", 1, "resolve_resource_path",
                   R"({"directory":"resource","path":"media/reading-room/water-loop.mp4"})"),
            R"(__lanternbyBridge._resolve(1, "/opt/lanternby/resources/media/reading-room/water-loop.mp4"))");
  // The number 11 is accepted for the same directory that the call above names as "resource".
  EXPECT_EQ(
      invoke("room", 2, "resolve_resource_path", R"({"directory":11,"path":"media/reading-room/dusk-harp-loop.mp3"})"),
      R"(__lanternbyBridge._resolve(2, "/opt/lanternby/resources/media/reading-room/dusk-harp-loop.mp3"))");
  // The paths leave the directory by climbing, by being absolute and by climbing midway:
  // "media/../../x" goes down one level and up two, which ends one level above the start. A check
  // of the first segment alone would let the last one through.
  for (const char* args :
       {R"({"directory":"resource","path":"../secret"})", R"({"directory":"resource","path":"/etc/passwd"})",
        R"({"directory":"resource","path":"media/../../x"})"})
    EXPECT_THAT(invoke("room", 3, "resolve_resource_path", args), HasSubstr("_reject(3, \"path must stay inside"));
  EXPECT_THAT(invoke("room", 4, "resolve_resource_path", R"({"directory":"home","path":"x"})"),
              HasSubstr("_reject(4, \"invalid arguments"));
}

TEST_F(HostAppTest, ClosesHostResourcesByNumber) {
  struct Handle : HostResource {};
  // An empty resource is enough, since only its number matters here. The first close takes it out
  // of the table, and the second finds nothing under that number and is answered with an error
  // instead of passing silently.
  std::uint32_t rid = m_app->resources().add(std::make_unique<Handle>());
  EXPECT_EQ(invoke("room", 1, "close_resource", R"({"rid":)" + std::to_string(rid) + "}"),
            "__lanternbyBridge._resolve(1, null)");
  EXPECT_EQ(m_app->resources().size(), 0u);
  EXPECT_EQ(invoke("room", 2, "close_resource", R"({"rid":)" + std::to_string(rid) + "}"),
            R"(__lanternbyBridge._reject(2, "resource not found: )" + std::to_string(rid) + "\")");
  // Resource numbers are unsigned, so -1 is refused as an argument and not reported as a resource
  // that was not found.
  EXPECT_THAT(invoke("room", 3, "close_resource", R"({"rid":-1})"), HasSubstr("_reject(3, \"invalid arguments"));
}

// The command names no window in its arguments: which one moves follows from the window the
// message was posted from, so a page cannot drag the other one.
TEST_F(HostAppTest, AWindowDragMovesTheWindowOfThePageThatAsked) {
  EXPECT_EQ(invoke("pill", 1, "start_window_drag"), "__lanternbyBridge._resolve(1, null)");
  EXPECT_THAT(pill().actions(), ElementsAre("drag"));
  EXPECT_TRUE(room().actions().empty());
}

TEST_F(HostAppTest, SubscriptionsEndWithUnlistenOrWhenThePageIsReplaced) {
  std::string answer = invoke("room", 1, "event_listen", R"({"event":"quor-quit","target":null,"handler":11})");
  ASSERT_THAT(answer, HasSubstr("_resolve(1, "));
  // The answer ends in the event id and a closing bracket. Starting two past the comma skips the
  // comma and the blank, and taking 3 from the remaining length leaves out these two and the
  // bracket; with a one-digit id, four characters remain from the comma on and the length is 1.
  std::string eventId = answer.substr(answer.find(", ") + 2, answer.size() - answer.find(", ") - 3);
  listen("pill", "quor-quit", 12);
  EXPECT_EQ(invoke("room", 2, "event_unlisten", R"({"event":"quor-quit","eventId":)" + eventId + "}"),
            "__lanternbyBridge._resolve(2, null)");
  m_shell.loadPage("pill");  // the pill reloads: its old subscription goes
  listen("pill", "lanternby-open-settings", 13);
  room().clearRecords();
  pill().clearRecords();

  // Nobody is left for this event: the room ended its subscription by id, and the pill's went with
  // its old page. The second event shows that the reloaded page can subscribe again.
  m_app->emitToAll("quor-quit");
  EXPECT_TRUE(room().scripts().empty());
  EXPECT_TRUE(pill().scripts().empty());
  m_app->emitToAll("lanternby-open-settings");
  EXPECT_EQ(countScripts(pill(), "._callback(13, "), 1);

  // The blank and the exclamation mark are outside what isValidEventName allows. The call after it
  // fails for its handler, which has to be a number and not a text that holds one.
  EXPECT_THAT(invoke("room", 3, "event_listen", R"({"event":"bad name!","handler":1})"),
              HasSubstr("_reject(3, \"invalid arguments"));
  EXPECT_THAT(invoke("room", 4, "event_listen", R"({"event":"x","handler":"1"})"),
              HasSubstr("_reject(4, \"invalid arguments"));
}

TEST_F(HostAppTest, PagesEmitToEveryWindowOrToOneLabel) {
  listen("room", "lanternby-pill-moved", 1);
  listen("pill", "lanternby-pill-moved", 2);
  // The pill now has two subscriptions for one event, handler 2 for any window and handler 3 bound
  // to its own label, so the counts below tell the two kinds apart.
  std::string targeted =
      invoke("pill", 10, "event_listen", R"({"event":"lanternby-pill-moved","target":"pill","handler":3})");
  ASSERT_THAT(targeted, HasSubstr("_resolve(10, "));
  room().clearRecords();
  pill().clearRecords();

  // Sent to the room's label, yet the pill hears it too: a subscription without a target matches
  // any label, so handlers 1 and 2 are called and 3 is passed over.
  invoke("room", 11, "event_emit", R"({"event":"lanternby-pill-moved","payload":{"x":1},"target":"room"})");
  EXPECT_EQ(countScripts(room(), R"(._callback(1, {"event":"lanternby-pill-moved","id":)"), 1);
  EXPECT_EQ(countScripts(pill(), "._callback(2, "), 1);  // listens for any window
  EXPECT_EQ(countScripts(pill(), "._callback(3, "), 0);  // listens for "pill" only
  EXPECT_EQ(countScripts(room(), R"("payload":{"x":1}})"), 1);

  // Without a target the event goes to every subscription of that name, whatever label it is bound
  // to, so handler 3 is called for the first time. The payload is left out, which is allowed.
  invoke("room", 12, "event_emit", R"({"event":"lanternby-pill-moved"})");
  EXPECT_EQ(countScripts(pill(), "._callback(3, "), 1);
}

TEST_F(HostAppTest, AuthCommandsAnswerFromWorkerThreadsOnTheMainThread) {
  // The scripted backend parks both callbacks in order of arrival, so pending[0] belongs to the
  // room's call 21 and pending[1] to the pill's call 22.
  post("room", R"({"id":21,"command":"auth_session","args":{"force":true}})");
  post("pill", R"({"id":22,"command":"auth_session","args":{}})");
  ASSERT_EQ(m_auth.pending.size(), 2u);
  EXPECT_EQ(m_auth.sessionArgs[0]["force"], true);

  // The first call is answered twice and only the first answer may reach the page, since a page's
  // call can be settled once. The outcomes come from a thread that must not touch the windows
  // itself.
  std::thread worker([&] {
    JsonValue session = JsonValue::object();
    session["token"] = "t";
    session["expiresAt"] = 1;
    m_auth.pending[0](session);
    m_auth.pending[0](Error{"second answer is dropped"});
    m_auth.pending[1](Error{"authentication server is unavailable"});
  });
  // Joined before anything is checked, so all three outcomes have been given and what is still
  // missing waits in the main-thread queue.
  worker.join();
  EXPECT_EQ(countScripts(room(), "_resolve(21"), 0);  // not yet: only on the main thread
  m_shell.runPosted();
  EXPECT_THAT(room().scripts(), ElementsAre(R"(__lanternbyBridge._resolve(21, {"token":"t","expiresAt":1}))"));
  EXPECT_THAT(pill().scripts(),
              ElementsAre(R"(__lanternbyBridge._reject(22, "authentication server is unavailable"))"));

  // The synchronous command is answered in the same form, with the outcome of the backend turned
  // into JSON, and leaves nothing in the pending list.
  EXPECT_EQ(invoke("room", 23, "auth_sign_moderation_challenge", R"({"message":"m"})"),
            R"(__lanternbyBridge._resolve(23, {"publicKey":"pk","signature":"sig"}))");
}

TEST_F(HostAppTest, AnswersForAReplacedPageAreDropped) {
  post("room", R"({"id":1,"command":"auth_forget_session"})");
  ASSERT_EQ(m_auth.pending.size(), 1u);
  m_shell.loadPage("room");
  // The callback outlives the page that caused it. Its answer belongs to the page load that asked,
  // so it is dropped; otherwise it could settle a call of the new document, which may well use id
  // 1 itself.
  m_auth.pending[0](JsonValue(nullptr));
  m_shell.runPosted();
  EXPECT_TRUE(room().scripts().empty());
}

TEST_F(HostAppTest, ServesBothSchemesThroughTheShell) {
  auto page = m_shell.fetch("lanternby", {"lanternby://app/index.html", "GET", std::nullopt});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<!doctype html>room");
  // The headers are a list of pairs, so the policy is searched for. The value is the one set in
  // the fixture's configuration, which shows that it is passed through unchanged.
  bool hasPolicy = false;
  for (auto& [name, value] : page.headers)
    hasPolicy |= name == "Content-Security-Policy" && value == "default-src 'self'";
  EXPECT_TRUE(hasPolicy);
  EXPECT_EQ(m_shell.fetch("lanternby", {"lanternby://app/absent.js", "GET", std::nullopt}).status, 404);
  // The resource directory of this test does not exist: everything is refused.
  EXPECT_EQ(m_shell.fetch("asset", {"asset://localhost/etc/passwd", "GET", std::nullopt}).status, 403);
  // A scheme the host does not serve gets 404, unlike the 403 for a file it refuses.
  EXPECT_EQ(m_shell.fetch("other", {"other://x/", "GET", std::nullopt}).status, 404);
}

TEST_F(HostAppTest, TheLocalHttpFormServesBothSchemesForAssetLocalhostOnly) {
  // Both ends of a byte range are included, so 0-8 yields nine characters, "<!doctype". The
  // partial answer also shows that the range survives the rewriting of the address.
  auto page = m_shell.fetch("http", {"http://asset.localhost/app/mini.html", "GET", "bytes=0-8"});
  EXPECT_EQ(page.status, 206);
  EXPECT_EQ(page.body, "<!doctype");
  EXPECT_EQ(m_shell.fetch("http", {"http://ASSET.localhost/app/index.html", "GET", std::nullopt}).status, 200);
  // A path that steps back out of the application part finds nothing; it must not be answered with
  // the index page.
  EXPECT_EQ(m_shell.fetch("http", {"http://asset.localhost/app/../index.html", "GET", std::nullopt}).status, 404);
  // The first four fail the check of scheme or host, among them a host that only begins with the
  // right name and the right host under https. The last has the right host and is refused by the
  // resource scheme, whose directory does not exist in this test.
  for (const char* refused : {"http://example.com/app/index.html", "http://127.0.0.1:8787/app/index.html",
                              "http://asset.localhost.example/app/index.html", "https://asset.localhost/app/index.html",
                              "http://asset.localhost/%2Fetc%2Fpasswd"})
    EXPECT_EQ(m_shell.fetch("http", {refused, "GET", std::nullopt}).status, 403) << refused;
}

}  // namespace
}  // namespace lanternby::host
