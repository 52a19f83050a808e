// The browser harness: a small module that drives every web adapter in real Chromium and writes
// what it saw into the page, one <li data-check="name" data-ok="true|false"> per check, for
// tests/e2e/adapters.test.mjs to read. Some checks wait for the test to act (a click, a key,
// a native event from the fake host the test injects).
#include <emscripten.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/host_wire.h"
#include "interface/core/ui/keyed_list.h"
#include "interface/core/ui/region.h"
#include "tests/e2e/harness/graphics_checks.h"
#include "interface/platform/web/web_frames.h"
#include "interface/platform/web/web_platform.h"

// What the adapters' tables hold: nodes kept alive by a handle, listeners and pending timers.
EM_JS(int, harness_strong_node_count, (), {
  var strong = 0;
  LB.nodes.forEach(function(entry) {
    // Entries held through a WeakRef do not keep their node alive and are left out. In a browser
    // without WeakRef each entry counts as strong.
    if (!(LB.hasWeakRef && entry instanceof WeakRef)) ++strong;
  });
  return strong;
});
EM_JS(int, harness_listener_count, (), { return LB.listeners.size; });
EM_JS(int, harness_timer_count, (), { return LB.timers.size; });

namespace lanternby {
namespace {

using ui::Element;

// A row as screens build them: text, a listener and a timer of its own.
class HarnessRow : public ui::Region {
 public:
  // Each row adds exactly one listener and one timer, which is what checkRows counts on when it
  // expects 500 more of both.
  HarnessRow(Platform& platform, int index) : Region(platform) {
    setRoot(el("li", {{"class", "harness-row"}, {"onclick", [] {}}}, {"row " + std::to_string(index)}));
    // A minute is far longer than the row lives, so the timer is still pending when it is counted
    // and can only disappear by being cancelled with the row.
    after(60000, [] {});
  }
};

// Standard base64 with padding: three bytes become four characters, and a short last group is
// filled up with "=". The two bytes of "Ma" give "TWE=", the single byte of "M" gives "TQ==", and
// empty input gives an empty string.
std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Packs up to three bytes into 24 bits, the first one highest. Missing bytes count as zero
    // here, and the last two characters are replaced by "=" below.
    std::uint32_t chunk =
        bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) | (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[chunk >> 18 & 63];
    out += kAlphabet[chunk >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[chunk >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

// The harness is one component: what it builds, listens to and schedules is owned by its region.
class Harness : public ui::Region {
 public:
  explicit Harness(Platform& platform) : Region(platform), m_platform(platform), m_dom(platform.dom) {}

  void start() {
    // Comes first because report() appends to this element. buildPanel() follows, as it sets the
    // root that the media checks append to.
    m_checks = byId("checks");
    buildPanel();
    checkRows();  // before any timer starts: its work holds the loop up for a moment
    checkStorage();
    checkTimers();
    checkFetch();
    checkWebSocket();
    checkKeys();
    checkCustomEvents();
    checkSizeObserver();
    checkFrames();
    checkIntl();
    checkPage();
    checkHost();
    checkRandom();
    checkAnimation();
    checkMedia();
    // The constructor already runs its checks, so those that finish at once report before the next
    // line attaches their canvases to the page.
    m_graphics = std::make_unique<GraphicsChecks>(
        m_platform, [this](std::string_view name, bool ok, std::string_view detail) { report(name, ok, detail); });
    m_graphics->mount(byId("stage"));
    m_dom.whenFontsReady([this] { report("fonts", true, "document.fonts.ready"); });
    checkImageDecoding();
    // Set when the synchronous part is through. Timers, requests and media are still under way
    // then, and their entries appear later.
    m_dom.setAttribute(m_dom.documentElement(), "data-harness", "running");
  }

 private:
  // Appends and never updates: a check that reports twice, such as one click after another, leaves
  // two entries with the same name.
  void report(std::string_view name, bool ok, std::string_view detail = {}) {
    Element item =
        el("li", {{"data-check", std::string(name)}, {"data-ok", ok ? "true" : "false"}}, {std::string(detail)});
    m_checks.append(item);
  }

  // --- an image decoded before it is shown, and one that cannot be ---
  void checkImageDecoding() {
    Element picture = el("img", {{"src", "lake.png"}, {"alt", ""}});
    Element missing = el("img", {{"src", "no-such-picture.png"}, {"alt", ""}});
    // Neither image is attached to the page. The callback captures picture to hold its handle
    // while decoding runs, and then reads an attribute through it.
    m_dom.decodeImage(picture.id(), [this, picture](bool decoded) {
      report("image-decoded", decoded && m_dom.getAttribute(picture.id(), "src").has_value(), "lake.png");
    });
    m_dom.decodeImage(missing.id(), [this](bool decoded) { report("image-not-decoded", !decoded, "a missing file"); });
  }

  // --- DOM built with the element builder; a click and a key from the test ---
  void buildPanel() {
    Element glyph = icon({"M5 12h14", "M12 5v14"}, "0 0 24 24", "press__icon");
    Element press = el("button",
                       {{"id", "press"},
                        {"type", "button"},
                        {"class", "press"},
                        {"onclick",
                         [this](DomEvent& event) {
                           event.stopPropagation();  // the panel's own listener must not hear it
                           ++m_clicks;
                           // currentTarget is the button the listener sits on, whereas target may
                           // be the icon inside it that was actually hit.
                           Element button = adopt(event.currentTarget);
                           button.setAttr("data-clicks", std::to_string(m_clicks));
                           // Accepts a hit on the button itself or on anything within it, since a
                           // click in the middle can land on the glyph.
                           report("click", event.target == button.id() || button.contains(adopt(event.target)),
                                  "clicks=" + std::to_string(m_clicks) + " pointerType=" + event.pointerType +
                                      " x=" + std::to_string(static_cast<int>(event.clientX)));
                         }}},
                       {glyph, "Press"});
    Element link = el("a",
                      {{"id", "link"},
                       {"href", "#navigated"},
                       {"onclick",
                        [this](DomEvent& event) {
                          // Without this the browser would follow the link and change the page's
                          // address to #navigated.
                          event.preventDefault();
                          report("link", true, "default prevented");
                        }}},
                      {"Stay here"});
    Element field = el("input", {{"id", "field"},
                                 {"type", "text"},
                                 {"aria-label", "Field"},
                                 {"onkeydown",
                                  [this](DomEvent& event) {
                                    // Other keys pass through untouched. The "x" is reported and
                                    // swallowed, so typing "axb" leaves "ab" in the field and in
                                    // data-value.
                                    if (event.key != "x") return;
                                    event.preventDefault();
                                    report("keydown", event.code == "KeyX", "key=" + event.key + " code=" + event.code);
                                  }},
                                 {"oninput", [this](DomEvent&) {
                                    // Looks the field up when the event comes, because the
                                    // variable is still being initialised while this lambda is
                                    // written into it.
                                    m_dom.setAttribute(byId("field").id(), "data-value", byId("field").value());
                                  }}});
    Element panel = el("section", {{"id", "panel"}, {"class", "panel glass"}, {"aria-label", "Harness"}},
                       {el("h1", {{"class", "panel__title"}}, {"Lanternby harness"}), press, link, field});
    // Hears clicks that bubble up to the panel. One on the link counts; one on the button must
    // not, as the button stops it, so a rising count after a press shows that stopPropagation
    // failed.
    listen(panel, "click", [this](DomEvent&) {
      ++m_panelClicks;
      m_dom.setAttribute(byId("panel").id(), "data-panel-clicks", std::to_string(m_panelClicks));
    });
    setRoot(panel);
    // The panel has to be in the document before the checks below, because they look it up from
    // the document and ask for its computed style and its focus.
    mount(byId("stage"));

    // The tree as the builder made it, seen through queries (handles are stable).
    bool sameHandle = m_dom.querySelector(kDocumentTarget, "#panel .press") == press.id() &&
                      m_dom.getElementById("press") == press.id();
    bool svg = m_dom.tagName(glyph.id()) == "svg" && m_dom.getAttribute(glyph.id(), "viewBox") == "0 0 24 24" &&
               m_dom.querySelectorAll(glyph.id(), "path").size() == 2 &&
               m_dom.computedStyle(glyph.id(), "fill") == "none";
    // closest("main") walks up from the panel and must arrive at the stage element, which proves
    // where the panel was mounted.
    bool text = press.text() == "Press" && panel.hasClass("glass") &&
                panel.closest("main").id() == m_dom.getElementById("stage");
    report("build", sameHandle && svg && text,
           std::string("handles=") + (sameHandle ? "stable" : "unstable") + " svg=" + (svg ? "ok" : "bad") +
               " text=" + (text ? "ok" : "bad"));

    // Focus moves synchronously and its events arrive while it moves.
    bool focusSeen = false;
    // Capturing the local by reference works because focus() delivers the event before it returns,
    // and the registration ends with this function.
    Registration focusListener = m_dom.listen(press.id(), "focus", [&](DomEvent&) { focusSeen = true; });
    press.focus();
    bool focused = m_dom.activeElement() == press.id();
    press.setStyle("--press-glow", "0.5");
    report("focus", focusSeen && focused && press.style("--press-glow") == "0.5",
           std::string("event=") + (focusSeen ? "yes" : "no") + " active=" + (focused ? "press" : "other"));
    m_dom.blur(press.id());
  }

  // --- localStorage ---
  void checkStorage() {
    KeyValueStore& storage = m_platform.storage;
    constexpr std::string_view key = "lanternby:harness:v1";
    // The accented letter and the tick are outside ASCII, so the value survives only if the text
    // is converted correctly in both directions.
    bool wrote = storage.set(key, "héllo ✓");
    auto read = storage.get(key);
    storage.remove(key);
    // After removal the key must read as absent, not as an empty string.
    bool removed = !storage.get(key).has_value();
    report("storage", storage.available() && wrote && read == "héllo ✓" && removed, read.value_or("<nothing>"));
  }

  // --- timers, intervals, frames, idle, posted tasks ---
  void checkTimers() {
    double started = m_platform.clock.monotonicMs();
    after(30, [this, started] {
      double elapsed = m_platform.clock.monotonicMs() - started;
      // Accepts 25 ms for a 30 ms timer, because browsers round their clocks and the measured time
      // can come out slightly short.
      report("timeout", elapsed >= 25, "elapsed=" + std::to_string(static_cast<int>(elapsed)));
    });
    // An interval that clears itself on its third tick, from inside its own callback.
    // The count is read 300 ms after the third tick rather than 300 ms after the start, so that a
    // loaded machine that delays the ticks cannot fail it; an interval that kept running would.
    m_interval = every(10, [this] {
      // The first two ticks return here. The third cancels the interval; if a fourth came anyway,
      // m_ticks would be 4 when the later check expects 3.
      if (++m_ticks != 3) return;
      // The key is a member because the callback runs after every() has returned and needs the
      // value it gave.
      timers().cancel(m_interval);
      after(300, [this] { report("interval", m_ticks == 3, "ticks=" + std::to_string(m_ticks)); });
    });
    nextFrame(
        [this](double frameMs) { report("frame", frameMs > 0, "t=" + std::to_string(static_cast<int>(frameMs))); });
    // A cancelled timer never runs.
    TimerId cancelled = m_platform.scheduler.setTimeout(20, [this] { report("cancelled-timer", false, "ran"); });
    // Success leaves no entry: the callback could only write a failure.
    m_platform.scheduler.clearTimeout(cancelled);
    // Both outcomes pass, since a busy page may never be idle in time; the detail says which one
    // it was.
    own(m_platform.scheduler.whenIdle([this](bool timedOut) { report("idle", true, timedOut ? "timed out" : "idle"); },
                                      500, 80));
    // The task is posted before the zero timeout is set, and the timeout only looks at the flag.
    // The check fails if a posted task is held back behind a timer that was started later.
    m_platform.scheduler.postTask([this] { m_taskRan = true; });
    after(0, [this] { report("post-task", m_taskRan, "before a later zero timeout"); });
  }

  // --- fetch ---
  void checkFetch() {
    HttpRequest get;
    get.url = "fetch.txt";
    get.noStore = true;
    m_platform.http.fetch(get, [this](Result<HttpResponse> result) {
      // The body is compared whole, with its final line break, so a truncated or altered answer
      // fails.
      bool ok = result.ok() && result->status == 200 && result->body == "harness fetch ok\n";
      report("fetch", ok,
             result.ok() ? std::to_string(result->status) + " " + result->contentType : result.error().code);
    });
    HttpRequest missing;
    missing.url = "missing.txt";
    m_platform.http.fetch(missing, [this](Result<HttpResponse> result) {
      // An HTTP error status is still an answer: the result must be ok and carry 404. Only a
      // request that got no answer counts as an error.
      report("fetch-404", result.ok() && result->status == 404,
             result.ok() ? std::to_string(result->status) : result.error().code);
    });
    HttpRequest echo;
    echo.method = "POST";
    echo.url = "/echo";
    echo.headers = {{"content-type", "application/json"}, {"authorization", "Bearer harness"}};
    echo.body = R"({"hello":"wörld"})";
    echo.keepalive = true;
    m_platform.http.fetch(echo, [this](Result<HttpResponse> result) {
      // Parsing with exceptions off turns empty or broken text into a discarded value. is_object()
      // is then false, and the && chain stops before anything is indexed.
      auto seen = nlohmann::json::parse(result.ok() ? result->body : "", nullptr, false);
      bool ok = result.ok() && seen.is_object() && seen["method"] == "POST" && seen["body"] == R"({"hello":"wörld"})" &&
                seen["headers"]["authorization"] == "Bearer harness";
      report("fetch-echo", ok, result.ok() ? result->body : result.error().code);
    });
    // Shared by the answer's callback and the abort timer, so the controller lives until both are
    // done with it, whichever runs last.
    auto controller = std::make_shared<AbortController>();
    HttpRequest slow;
    slow.url = "/slow";
    slow.signal = controller->signal();
    m_platform.http.fetch(slow, [this, controller](Result<HttpResponse> result) {
      // The abort must arrive as its own error code, so that callers can tell a cancelled request
      // from a failed network.
      report("fetch-abort", !result.ok() && result.error().code == kAbortedError,
             result.ok() ? "completed " + std::to_string(result->status) : result.error().code);
    });
    after(50, [controller] { controller->abort(); });
    HttpRequest unreachable;
    unreachable.url = "http://127.0.0.1:9/nothing";
    m_platform.http.fetch(unreachable, [this](Result<HttpResponse> result) {
      report("fetch-network-error", !result.ok() && result.error().code == kNetworkError,
             result.ok() ? "answered" : result.error().code);
    });
  }

  // --- WebSocket ---
  void checkWebSocket() {
    // The refusal comes back in the return value at once; no callback is involved, so empty ones
    // will do.
    auto refused = m_platform.sockets.open("ftp://127.0.0.1/", {});  // not a WebSocket scheme
    report("websocket-refused", !refused.ok(), refused.ok() ? "opened" : refused.error().code);

    PageLocation location = m_platform.page.location();
    // The location's host includes the port, so the socket goes to the server that delivered the
    // page.
    std::string url = "ws://" + location.host + "/ws-echo";
    WebSocketCallbacks callbacks;
    // m_socket is filled only after open() returns. That is soon enough, because a browser
    // delivers socket events from later turns of its event loop.
    callbacks.onOpen = [this] { m_socket->send("ping ✓"); };
    callbacks.onMessage = [this](std::string_view text) {
      m_echo = std::string(text);
      // Closing after the first echo makes onClose the single place where the verdict is given,
      // with both the echo and the close code known.
      m_socket->close(1000, "done");
    };
    callbacks.onClose = [this](int code, std::string_view reason) {
      report("websocket", m_echo == "ping ✓" && code == 1000,
             "echo=" + m_echo + " code=" + std::to_string(code) + " reason=" + std::string(reason));
      m_socket.reset();  // destroying the connection inside its own callback is allowed
    };
    auto opened = m_platform.sockets.open(url, std::move(callbacks));
    if (opened.ok())
      m_socket = std::move(opened).value();
    else
      report("websocket", false, opened.error().code);
  }

  // --- IndexedDB + Web Crypto Ed25519 ---
  void checkKeys() {
    // The steps run as a chain of callbacks: open the database, read the pair, and if there is
    // none generate and add it, then sign in usePair(). On a later visit with the same browser
    // profile the stored pair is used and "keys-no-overwrite" is not reported.
    BrowserKeys& keys = m_platform.keys;
    if (!keys.hasWebCrypto() || !keys.hasKeyDatabase()) {
      report("keys", false, "no Web Crypto or IndexedDB");
      return;
    }
    keys.openDatabase("lanternby-harness-keys", 1, "installations", [this](Result<KeyDatabaseId> db) {
      if (!db.ok()) return report("keys", false, "open: " + db.error().code);
      // Kept in a member because the later steps of the chain need the database after this
      // callback has returned.
      m_db = *db;
      m_platform.keys.readPair(m_db, "ed25519-v1", [this](Result<std::optional<KeyPairId>> read) {
        if (!read.ok()) return report("keys", false, "read: " + read.error().code);
        // Two layers are unwrapped: the Result says whether reading worked, the optional inside it
        // whether a pair was there. An empty optional is not an error and leads on to generating
        // one.
        if (*read) return usePair(**read, "stored");
        m_platform.keys.generatePair([this](Result<KeyPairId> pair) {
          if (!pair.ok()) return report("keys", false, "generate: " + pair.error().code);
          // Copies the pair's id out of the Result, which is gone by the time the add reports
          // back.
          m_platform.keys.addPair(m_db, "ed25519-v1", *pair, [this, pair = *pair](AddKeyOutcome outcome) {
            if (outcome != AddKeyOutcome::Added) return report("keys", false, "add failed");
            // A second add under the same key is refused: the store never overwrites.
            m_platform.keys.addPair(m_db, "ed25519-v1", pair, [this, pair](AddKeyOutcome again) {
              report("keys-no-overwrite", again == AddKeyOutcome::AlreadyExists,
                     again == AddKeyOutcome::Added ? "overwrote" : "refused");
              usePair(pair, "generated");
            });
          });
        });
      });
    });
  }

  // Exports the public key first and signs second, so that the entry carries both halves the test
  // needs to verify the signature. The origin, "stored" or "generated", tells it whether the key
  // outlived a reload.
  void usePair(KeyPairId pair, std::string origin) {
    m_platform.keys.exportPublicKey(pair, [this, pair, origin](Result<std::vector<std::uint8_t>> publicKey) {
      if (!publicKey.ok()) return report("keys", false, "export: " + publicKey.error().code);
      std::string message = "lanternby-auth-v1:harness:challenge";
      std::vector<std::uint8_t> bytes(message.begin(), message.end());
      m_platform.keys.sign(
          pair, bytes, [this, pair, origin, key = *publicKey](Result<std::vector<std::uint8_t>> signature) {
            // The pair and the database are given back before the result is examined, so a failed
            // signature releases them too.
            m_platform.keys.releasePair(pair);
            m_platform.keys.closeDatabase(m_db);
            if (!signature.ok()) return report("keys", false, "sign: " + signature.error().code);
            // Built by hand instead of through report(), because the key and the signature travel
            // as extra attributes. Ed25519 has fixed sizes, 32 bytes for the public key and 64 for
            // the signature, which become 44 and 88 base64 characters.
            Element item = el("li",
                              {{"data-check", "keys"},
                               {"data-ok", key.size() == 32 && signature->size() == 64 ? "true" : "false"},
                               {"data-origin", origin},
                               {"data-public-key", base64(key)},
                               {"data-signature", base64(*signature)}},
                              {origin + " key signed"});
            m_checks.append(item);
          });
    });
  }

  // --- custom events on the window ---
  void checkCustomEvents() {
    auto received = std::make_shared<std::vector<std::string>>();
    Registration listener = m_dom.listen(kWindowTarget, "lanternby-harness-ping",
                                         [received](DomEvent& event) { received->push_back(event.detailJson); });
    // Event dispatch is synchronous, so the listener has run by the time this call returns and the
    // result can be judged without waiting.
    m_dom.dispatchCustomEvent(kWindowTarget, "lanternby-harness-ping", R"({"n":1,"text":"hé"})");
    listener.reset();
    m_dom.dispatchCustomEvent(kWindowTarget, "lanternby-harness-ping", R"({"n":2})");  // nobody listens now
    auto detail = nlohmann::json::parse(received->empty() ? "" : received->front(), nullptr, false);
    // Exactly one event must have been heard: two would mean that the reset listener was still
    // attached when the second was sent.
    report("custom-event", received->size() == 1 && detail.is_object() && detail["n"] == 1 && detail["text"] == "hé",
           received->empty() ? "nothing" : received->front());
    // Events the page sends (the test dispatches one after load).
    listen(kWindowTarget, "lanternby-harness-from-page", [this](DomEvent& event) {
      report("page-event", event.detailJson == R"({"from":"test"})", event.detailJson);
    });
  }

  // --- Intl ---
  // A size observer hears the box change, as an event of its own type aimed at the box.
  // --- frames: messages only from the frame listened to, only to its origin; intersection ---
  void checkFrames() {
    Frames& frames = webScreenPorts().frames;
    // Both frames load the same document and differ only in the fragment. Only the first is
    // listened to, so anything heard from "b" means that the filter by frame does not work.
    m_frameA = el("iframe", {{"src", "frame.html#a"}, {"title", "a"}, {"class", "frame-probe"}});
    m_frameB = el("iframe", {{"src", "frame.html#b"}, {"title", "b"}, {"class", "frame-probe"}});
    m_outOfView = el("div", {{"class", "frame-probe-hidden"}});
    // Twenty pixels high and placed 500 above the top edge, the box ends 480 pixels outside the
    // window, so its visible share must be exactly 0.
    m_outOfView.setStyle("position", "fixed")
        .setStyle("top", "-500px")
        .setStyle("width", "20px")
        .setStyle("height", "20px");
    // The listener is in place before the frames are appended below. Loading starts with the
    // append, so the greeting cannot be missed.
    own(frames.listen(m_frameA.id(), [this](const FrameMessage& message) {
      m_originA = message.origin;
      m_fromA.push_back(message.json);
      // Only the plain greeting starts the exchange. Echoes carry a second field and are merely
      // recorded; reacting to them as well would make the two sides answer each other forever.
      if (nlohmann::json::parse(message.json, nullptr, false) != nlohmann::json{{"from", "a"}}) return;
      std::string origin = m_platform.page.location().origin;
      webScreenPorts().frames.post(m_frameA.id(), R"({"ping":1})", origin);
      // The browser drops a message whose target origin is not the frame's own, so "ping 2" must
      // never be echoed. Any echo other than that of "ping 1", including one of the malformed text
      // that follows, fails the check.
      webScreenPorts().frames.post(m_frameA.id(), R"({"ping":2})", "https://elsewhere.example");
      webScreenPorts().frames.post(m_frameA.id(), "{not json", origin);
      // An unwanted message can only be shown absent by waiting, so the verdict comes 800 ms after
      // the greeting.
      after(800, [this, origin] {
        bool sawEcho = false, sawElsewhere = false, sawB = false;
        for (const std::string& json : m_fromA) {
          nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
          if (!message.is_object()) continue;
          sawEcho |= message == nlohmann::json{{"from", "a"}, {"echo", {{"ping", 1}}}};
          sawElsewhere |= message.contains("echo") && message["echo"] != nlohmann::json{{"ping", 1}};
          sawB |= message.value("from", "") == "b";
        }
        report("frame-messages", sawEcho && !sawElsewhere && !sawB && m_originA == origin,
               "heard " + std::to_string(m_fromA.size()) + " from " + m_originA);
      });
    }));
    // The second threshold lies just above one half, so the observer calls again once more than
    // half of the frame shows, which agrees with the test for a ratio over 0.5 below.
    own(frames.observeIntersection(m_frameA.id(), {0, 0.500001}, [this](double ratio) {
      m_inView = ratio;
      reportIntersection();
    }));
    own(frames.observeIntersection(m_outOfView.id(), {0, 0.500001}, [this](double ratio) {
      m_outOfViewRatio = ratio;
      reportIntersection();
    }));
    m_checks.append(m_frameA);
    m_checks.append(m_frameB);
    m_checks.append(m_outOfView);
  }
  void reportIntersection() {
    // Either observer may answer first; a negative value means not heard yet. The flag keeps later
    // calls, for instance after scrolling, from adding a second entry.
    if (m_inView < 0 || m_outOfViewRatio < 0 || m_intersectionReported) return;
    m_intersectionReported = true;
    report("intersection", m_inView > 0.5 && m_outOfViewRatio == 0,
           "in view " + std::to_string(m_inView) + ", out of view " + std::to_string(m_outOfViewRatio));
  }

  void checkSizeObserver() {
    Element box = el("div", {{"class", "size-probe"}});
    box.setStyle("width", "10px").setStyle("height", "10px");
    m_checks.append(box);
    m_sizeProbe = box;
    m_sizeObserver = m_dom.watchSize(box.id(), [this](DomEvent& event) {
      // The width is measured afresh, because the event only says that the box changed. The 10
      // pixels it starts with are skipped and the 40 set by the timer are the change waited for.
      double width = m_dom.clientSize(m_sizeProbe.id()).width;
      if (width != 40) return;  // the observer's first call, for the size it started with
      bool ok = event.type == kSizeChangedEvent && event.target == m_sizeProbe.id();
      // Ends the observation from inside its own callback, so a further resize cannot report
      // again.
      m_sizeObserver.reset();
      report("size-observer", ok, event.type);
    });
    // The delay lets the observer make its call for the starting size first; changing the width at
    // once could merge both into one call.
    after(50, [this] { m_sizeProbe.setStyle("width", "40px"); });
  }

  void checkIntl() {
    Intl& intl = m_platform.intl;
    auto zone = intl.resolvedTimeZone();
    // Time 0 is midnight in UTC, so the minute must be "00". The hour is only required to exist,
    // since a locale may write it as "12" or "00".
    auto parts = intl.hourMinuteParts("UTC", 0);
    bool hasHour = false, hasMinute = false;
    std::string joined;
    if (parts)
      for (const auto& part : *parts) {
        hasHour |= part.type == "hour";
        hasMinute |= part.type == "minute" && part.value == "00";
        joined += part.value;
      }
    // Unknown zones and unreadable dates must give an empty result. "DE" becomes "Germany" only in
    // an English browser. "apple" sorts before "Banana" by language rules, while byte order would
    // put the capital first. The date is noon UTC in milliseconds since 1970, and the capital form
    // of "straße" is one letter longer, which a letter-by-letter conversion would get wrong.
    bool ok = zone && !zone->empty() && hasHour && hasMinute && !intl.hourMinuteParts("Mars/Olympus", 0) &&
              intl.regionName("DE") == "Germany" && intl.compare("apple", "Banana") < 0 &&
              intl.parseDate("2026-03-04T12:00:00Z") == 1772625600000.0 && !intl.parseDate("not a date") &&
              intl.toLocaleUpperCase("straße") == "STRASSE";
    report(
        "intl", ok,
        "zone=" + zone.value_or("none") + " time=" + joined + " date=" + intl.formatDate(0, DateStyle::MonthYearLong));
  }

  // --- the page ---
  void checkPage() {
    Page& page = m_platform.page;
    PageLocation location = page.location();
    Size size = page.windowSize();
    // The address must carry a name that decodes to "a b" and a harness parameter. The two media
    // queries are opposites for any real window, so an adapter that always gives the same answer
    // fails one of them.
    bool ok = location.queryParam("name") == "a b" && location.hasQueryParam("harness") && size.width > 0 &&
              page.devicePixelRatio() > 0 && page.matchesMedia("(min-width: 1px)") &&
              !page.matchesMedia("(max-width: 1px)") && !page.languages().empty() && page.isOnline() &&
              page.visualViewport().has_value();
    report("page", ok,
           "path=" + location.pathname + " origin=" + location.origin +
               " width=" + std::to_string(static_cast<int>(size.width)));
    // Reaches the console only on a page whose address carries "diag" (the test reads the console).
    page.log("harness log line");
    own(page.watchMedia("(max-width: 600px)", [this](bool matches) {
      // The first change must report a match and the second must not, so comparing matches with
      // first covers both directions.
      bool first = m_mediaChanges++ == 0;  // narrow first, then wide again
      report(first ? "media-change" : "media-change-back", matches == first, matches ? "narrow" : "wide");
    }));
    listen(kWindowTarget, "resize",
           [this](DomEvent&) { m_dom.setAttribute(m_dom.documentElement(), "data-resized", "yes"); });
  }

  // --- audio elements: tone.wav, a two-second tone the test serves next to the page ---
  void checkMedia() {
    // The main element goes through its life in a chain of events: metadata, play, half a second
    // of progress, a seek, a pause, and finally the source taken away. Each handler starts the
    // next step, so a break in the chain shows as missing entries.
    Media& media = m_platform.media;
    m_audio = el("audio", {{"src", "tone.wav"}, {"preload", "auto"}, {"aria-hidden", "true"}});
    root().append(m_audio);
    // The callbacks use this id, while the member m_audio keeps the handle behind it.
    NodeId audio = m_audio.id();
    listen(m_audio, "loadedmetadata", [this, &media, audio](DomEvent&) {
      double duration = media.duration(audio);
      report("media-metadata", duration > 1.9 && duration < 2.1 && media.readyState(audio) >= 1,
             "duration=" + std::to_string(duration));
      // A muted element may play without a gesture; the volume and loop read back as written.
      media.setMuted(audio, true);
      media.setVolume(audio, 0.25);
      // The volume must now read 1, the top of the range. It is then set to 0.25 again to show
      // that the setter still works after an out-of-range value.
      media.setVolume(audio, 7);  // clamped, not thrown
      media.setLoop(audio, true);
      bool written = media.muted(audio) && media.volume(audio) == 1 && media.loops(audio);
      media.setVolume(audio, 0.25);
      written = written && std::abs(media.volume(audio) - 0.25) < 1e-6;
      own(media.play(audio, [this, &media, audio, written](PlayOutcome outcome) {
        bool playing = outcome == PlayOutcome::Playing && !media.paused(audio);
        report("media-play", playing && written, playing ? "playing" : "not playing");
        after(500, [this, &media, audio] {
          double at = media.currentTime(audio);
          // Asks for 0.2 seconds of progress after half a second, which leaves room for a slow
          // start.
          report("media-progress", at > 0.2, "at=" + std::to_string(at));
          // The return value only says that the seek was accepted; whether it arrived is judged in
          // the seeked handler.
          report("media-seek-start", media.setCurrentTime(audio, 1.5));
        });
      }));
    });
    listen(m_audio, "seeked", [this, &media, audio](DomEvent&) {
      double at = media.currentTime(audio);
      // The tone is still playing, so the position may have moved past 1.5 by now, but it must lie
      // before the end at two seconds.
      report("media-seek", at >= 1.5 && at < 2, "at=" + std::to_string(at));
      media.pause(audio);
    });
    listen(m_audio, "pause", [this, &media, audio](DomEvent&) {
      report("media-pause", media.paused(audio));
      // Taking the source away and calling load() makes the element drop its media and fire
      // "emptied". Its readyState is then 0 and its duration not a number.
      m_audio.removeAttr("src");
      media.load(audio);
    });
    listen(m_audio, "emptied", [this, &media, audio](DomEvent&) {
      if (m_audio.attr("src")) return;  // the first load of tone.wav empties it too
      report("media-unload", media.readyState(audio) == 0 && std::isnan(media.duration(audio)) && media.paused(audio));
    });

    // Failures reach the callback as failures: a missing file, an element that is not media.
    m_missing = el("audio", {{"src", "missing.wav"}, {"preload", "auto"}});
    root().append(m_missing);
    media.setMuted(m_missing.id(), true);  // muted, so that the autoplay rules do not answer first
    listen(m_missing, "error", [this, &media](DomEvent&) {
      // Play is called only once the load has failed, so the outcome must be Failed; Refused would
      // mean that the two causes were mixed up.
      own(media.play(m_missing.id(), [this](PlayOutcome outcome) {
        report("media-missing", outcome == PlayOutcome::Failed, outcome == PlayOutcome::Refused ? "refused" : "");
      }));
    });
    // The root is a plain section with no play method. The adapter must answer with a failure and
    // describe it as paused, not throw.
    own(media.play(root().id(), [this](PlayOutcome outcome) {
      report("media-not-media", outcome == PlayOutcome::Failed && m_platform.media.paused(root().id()));
    }));
    // Before any gesture, sound that would be heard is refused, and told apart from a failure.
    m_audible = el("audio", {{"src", "tone.wav"}, {"preload", "auto"}});
    root().append(m_audible);
    // This element is not muted, unlike the others, so the autoplay rules apply to it. The check
    // needs a page that nobody has clicked yet.
    own(media.play(m_audible.id(), [this](PlayOutcome outcome) {
      report("media-refused", outcome == PlayOutcome::Refused && m_platform.media.paused(m_audible.id()));
    }));
    // A dropped registration drops its callback.
    m_dropped = false;
    {
      // The registration dies at the closing brace, right after play was asked for, so the outcome
      // that arrives later must find no callback.
      Registration dropped = media.play(m_missing.id(), [this](PlayOutcome) { m_dropped = true; });
    }
    // Long enough for the outcome to have arrived if the callback were still connected.
    after(1500, [this] { report("media-dropped", !m_dropped); });
  }

  // --- the desktop host bridge (injected by the test, or absent) ---
  void checkHost() {
    HostBridge& host = m_platform.host;
    if (!host.isInHost()) {
      // Without a host the call must still answer, with an error, so that callers are not left
      // waiting.
      host.invoke(host_wire::kAppVersionCommand, "{}", [this](Result<std::string> result) {
        report("host", !result.ok() && !m_platform.host.hasBridgeObject(),
               result.ok() ? result.value() : result.error().code);
      });
      return;
    }
    std::string settings = host.settingsJson();
    // Compared as exact text: the settings must come through as the host gave them, not parsed and
    // written again.
    report("host-settings", settings == R"({"serviceOrigin":"http://127.0.0.1:9911"})", settings);
    host.invoke(host_wire::kAppVersionCommand, "{}", [this](Result<std::string> version) {
      // Answers arrive as JSON text, so the version is compared with its quotation marks included.
      report("host", version.ok() && version.value() == R"("0.1.10")",
             version.ok() ? version.value() : version.error().code);
    });
    host.invoke("harness_fail", "{}", [this](Result<std::string> result) {
      // The host's own failure text must come through as the error code.
      report("host-error", !result.ok() && result.error().code == "harness failure",
             result.ok() ? result.value() : result.error().code);
    });
    // Registered before the listen command is sent, because its id goes into the arguments as the
    // handler the host is to call.
    CallbackId callback = host.registerCallback([this](std::string_view payload) {
      auto message = nlohmann::json::parse(payload, nullptr, false);
      report(
          "host-event",
          message.is_object() && message["event"] == "lanternby-open-settings" && message["payload"]["from"] == "tray",
          std::string(payload));
    });
    nlohmann::json args = {{"event", "lanternby-open-settings"}, {"target", nullptr}, {"handler", callback}};
    host.invoke(host_wire::kListenCommand, args.dump(), [this](Result<std::string> eventId) {
      report("host-listen", eventId.ok(), eventId.ok() ? eventId.value() : eventId.error().code);
    });
  }

  // --- randomness ---
  void checkRandom() {
    Random& random = m_platform.random;
    std::string uuid = random.canUuid() ? random.uuidV4() : "";
    std::vector<std::uint8_t> bytes(64, 0);
    random.fill(bytes);
    // Of 64 random bytes about one in four runs would hold a single zero, so more than 32 nonzero
    // ones is practically certain. A fill that did nothing would leave 0.
    int nonzero = 0;
    for (auto b : bytes) nonzero += b != 0;
    double x = random.next01();
    // A version 4 UUID has 36 characters with its hyphens, and the version digit stands at index
    // 14, after the 8 and 4 digits of the first two groups. The random number may be 0 but must
    // stay below 1.
    bool ok = uuid.size() == 36 && uuid[14] == '4' && nonzero > 32 && x >= 0 && x < 1;
    report("random", ok, uuid);
  }

  // --- Web Animations ---
  void checkAnimation() {
    Element box = el("div", {{"id", "animated"}}, {"~"});
    byId("stage").append(box);
    double started = m_platform.clock.monotonicMs();
    AnimationOptions options;
    options.durationMs = 60;
    options.fill = "forwards";
    // A 60 ms animation may report from 50 ms on, to allow for coarse clocks; a callback that came
    // at once would fail.
    m_dom.animate(box.id(), R"([{"opacity":0},{"opacity":1}])", options,
                  [this, started] { report("animation", m_platform.clock.monotonicMs() - started >= 50, "finished"); });
    AnimationId cancelled = m_dom.animate(box.id(), R"([{"opacity":1},{"opacity":0}])", options,
                                          [this] { report("animation-cancelled", false, "finished anyway"); });
    // Passing means silence: the cancelled animation's callback would only write a failure.
    m_dom.cancelAnimation(cancelled);
  }

  // --- rows that come and go leave nothing in the adapters' tables ---
  void checkRows() {
    Element list = el("ul", {{"id", "rows"}});
    byId("stage").append(list);
    // Baselines are taken after the list itself exists, so its own handle is in both counts and
    // cancels out. The method runs without a break, so no other callback can change the tables in
    // between.
    int nodes = harness_strong_node_count(), listeners = harness_listener_count(), timers = harness_timer_count();
    double started = m_platform.clock.monotonicMs();
    bool built = false;
    {
      ui::KeyedList<int, HarnessRow> rows(
          list, [this](const int& index) { return std::make_unique<HarnessRow>(m_platform, index); });
      for (int i = 0; i < 500; ++i) rows.put(i);
      // Counted while the rows are alive: if nothing had been registered, finding nothing left
      // afterwards would prove nothing.
      built = m_dom.childrenOf(list.id()).size() == 500 && harness_listener_count() == listeners + 500 &&
              harness_timer_count() == timers + 500;
      for (int i = 0; i < 500; i += 2) rows.erase(i);  // half one by one, the rest with the list
    }
    // Measured outside the block, once the list object and its remaining 250 rows have been
    // destroyed.
    int nodesLeft = harness_strong_node_count() - nodes, listenersLeft = harness_listener_count() - listeners,
        timersLeft = harness_timer_count() - timers;
    report("rows",
           built && nodesLeft == 0 && listenersLeft == 0 && timersLeft == 0 && m_dom.childrenOf(list.id()).empty(),
           "built=" + std::string(built ? "500" : "wrong") +
               " ms=" + std::to_string(static_cast<int>(m_platform.clock.monotonicMs() - started)) +
               " left: nodes=" + std::to_string(nodesLeft) + " listeners=" + std::to_string(listenersLeft) +
               " timers=" + std::to_string(timersLeft));
  }

  Platform& m_platform;
  Dom& m_dom;
  Element m_checks;
  // Members, because their event handlers and the play callbacks refer to them long after
  // checkMedia() has returned.
  Element m_audio, m_missing, m_audible;
  bool m_dropped = false;
  Element m_sizeProbe;
  Registration m_sizeObserver;
  Element m_frameA, m_frameB, m_outOfView;
  std::vector<std::string> m_fromA;
  std::string m_originA;
  // Ratios run from 0 to 1, so -1 can stand for an observer that has not called yet.
  double m_inView = -1, m_outOfViewRatio = -1;
  bool m_intersectionReported = false;
  int m_clicks = 0, m_panelClicks = 0, m_ticks = 0, m_mediaChanges = 0;
  bool m_taskRan = false;
  ui::Timers::Key m_interval = 0;
  std::unique_ptr<WebSocketConnection> m_socket;
  std::string m_echo;
  // Declared after m_checks, so it is destroyed first; its report callback appends to that
  // element.
  std::unique_ptr<GraphicsChecks> m_graphics;
  KeyDatabaseId m_db = 0;
};

}  // namespace
}  // namespace lanternby

int main() {
  static auto* harness = new lanternby::Harness(lanternby::webPlatform());
  harness->start();
  return 0;
}
