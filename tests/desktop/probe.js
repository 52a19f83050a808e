// Injected by the desktop smoke test (LANTERNBY_TEST_PROBE_SCRIPT) after the host's bridge and before
// the page's own scripts. It reports through the host command "test_probe" what the page sees: its
// load and first paint, the native events it receives, and a few checks of the host's schemes,
// policy and permissions that only a real page can make.
(function () {
  if (window.top !== window) return;
  var bridge = window.__lanternbyBridge;
  if (!bridge) return;
  function report(kind, details) {
    var message = { kind: kind, href: String(location.href), pageStartedAt: performance.timeOrigin };
    for (var key in details) message[key] = details[key];
    return bridge.invoke("test_probe", message).catch(function () {});
  }
  function outcome(promise) {
    return promise.then(function (value) { return { ok: true, value: value }; },
                        function (error) { return { ok: false, error: String(error) }; });
  }

  var events = ["quor-quit", "lanternby-open-settings", "lanternby-check-update",
                "lanternby-check-update-background", "lanternby-foreign-frame"];
  var subscriptions = events.map(function (name) {
    var handler = bridge.registerCallback(function (message) {
      report("event", { event: message && message.event, payload: message ? message.payload : undefined });
    });
    return bridge.invoke("event_listen", { event: name, target: null, handler: handler });
  });
  Promise.all(subscriptions).then(function () { report("subscribed", {}); },
                                  function (error) { report("subscribe-failed", { error: String(error) }); });

  // The colour the page paints behind everything: the body's, else the root's.
  function pageBackground() {
    var transparent = /^(transparent|rgba\(0, 0, 0, 0\))$/;
    var body = document.body ? getComputedStyle(document.body).backgroundColor : "transparent";
    return transparent.test(body) ? getComputedStyle(document.documentElement).backgroundColor : body;
  }

  function firstPaint() {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        report("painted", {
          sinceNavigationMs: performance.now(),
          title: document.title,
          bodyText: document.body ? document.body.innerText.slice(0, 200) : "",
          inHost: window.__LANTERNBY_HOST__ === true,
          background: pageBackground()
        });
      });
    });
  }

  function checks() {
    var evalBlocked;
    try { (0, eval)("1"); evalBlocked = false; } catch (error) { evalBlocked = true; }
    function status(url) {
      return fetch(url).then(function (response) { return response.status; },
                             function (error) { return "failed: " + error; });
    }
    return Promise.all([
      outcome(bridge.invoke("app_version")),
      outcome(bridge.invoke("exit_app", { code: 0 })),
      outcome(bridge.invoke("open_external_url", { url: "http://lanternby.app/" })),
      status(location.origin === "null" ? "/index.html" : "/index.html"),
      status("/no-such-file.js"),
      outcome(bridge.invoke("resolve_resource_path", { directory: "resource", path: "media/reading-room/water-loop.mp4" }))
    ]).then(function (results) {
      return report("checks", {
        evalBlocked: evalBlocked,
        appVersion: results[0],
        exitApp: results[1],
        openHttp: results[2],
        indexStatus: results[3],
        missingStatus: results[4],
        waterLoopPath: results[5],
        hasWebAssembly: typeof WebAssembly === "object",
        secureContext: window.isSecureContext === true
      });
    });
  }

  // Resource files in media elements (the policy lets media, not fetch, reach them), through the
  // local-file scheme and through its local HTTP form. A file plays when its first frame is decoded
  // and, once started (muted), its position moves on: { state: "playing" | "loaded" | "error ..." |
  // "timeout", size (a video's decoded size) }.
  function media(path, kind, form) {
    return bridge.invoke("resolve_resource_path", { directory: "resource", path: path }).then(function (file) {
      return new Promise(function (resolve) {
        var element = document.createElement(kind), done = false, loaded = false;
        function finish(state) {
          if (done) return;
          done = true;
          var size = kind === "video" && loaded ? element.videoWidth + "x" + element.videoHeight : undefined;
          element.pause();
          resolve({ state: state, size: size });
        }
        element.muted = true;
        element.preload = "auto";
        element.addEventListener("loadeddata", function () {
          loaded = true;
          element.play().catch(function (error) { finish("loaded; play() refused: " + error); });
        });
        element.addEventListener("timeupdate", function () { if (element.currentTime >= 0.3) finish("playing"); });
        element.addEventListener("error", function () {
          finish("error " + (element.error ? element.error.code + " " + element.error.message : ""));
        });
        setTimeout(function () { finish(loaded ? "loaded" : "timeout"); }, 20000);
        element.src = (form || "asset://localhost/") + encodeURIComponent(file);
        element.load();
      });
    }, function (error) { return { state: "resolve failed: " + error }; });
  }
  function mediaChecks() {
    return Promise.all([media("media/reading-room/dusk-harp-loop.mp3", "audio"),
                        media("media/reading-room/water-loop.mp4", "video"),
                        media("media/reading-room/dusk-harp-loop.mp3", "audio", "http://asset.localhost/"),
                        media("media/reading-room/water-loop.mp4", "video", "http://asset.localhost/"),
                        media("media/outside-the-room.mp3", "audio", "http://asset.localhost/")])
      .then(function (results) {
        return report("media", { harp: results[0], water: results[1], harpHttp: results[2], waterHttp: results[3],
                          outsideHttp: results[4] });
      });
  }

  // A frame of another origin (the test's stand-in service, which the policy lets pages frame) tries
  // to command the host: through a bridge of its own, and through the message handler directly, with
  // and without a made-up secret. It tells the page what it could reach; were any of its messages
  // taken, the page would receive "lanternby-foreign-frame" or the log would hold its "forged" report.
  function foreignFrame() {
    var origin = bridge.settings && bridge.settings.serviceOrigin;
    if (!origin) return report("foreign-frame", { error: "the bridge names no service origin" });
    return new Promise(function (resolve) {
      var frame = document.createElement("iframe");
      var timer = setTimeout(function () { done({ error: "the frame never answered" }); }, 15000);
      function done(result) {
        clearTimeout(timer);
        window.removeEventListener("message", onMessage);
        resolve(result);
      }
      function onMessage(event) {
        if (event.source === frame.contentWindow && event.data && event.data.foreignFrame) done(event.data);
      }
      window.addEventListener("message", onMessage);
      frame.src = origin + "/foreign-frame.html";
      document.body.appendChild(frame);
    }).then(function (result) {
      // Give any message it posted time to come back as an event, and the interface time to mount
      // its window shell (the root's classes), then say what the page holds.
      return new Promise(function (resolve) {
        var waited = 0;
        (function poll() {
          if ((waited >= 1500 && document.documentElement.className) || waited >= 15000) return resolve();
          waited += 250;
          setTimeout(poll, 250);
        })();
      }).then(function () {
        var root = document.documentElement;
        return report("foreign-frame", {
          frame: result,
          serviceOrigin: origin,
          settings: bridge.settings,
          rootClass: root.className,
          chromeLeft: getComputedStyle(root).getPropertyValue("--chrome-left").trim()
        });
      });
    });
  }

  // The room page of the first run restarts the application once its checks are in; the pages of
  // the second run carry on (the test's home directory starts empty, local storage persists).
  function start() {
    firstPaint();
    var isRoom = location.pathname === "/index.html";
    var first = isRoom && !localStorage.getItem("lanternby-test-restarted");
    if (isRoom) report("started", { first: first });
    report("settings", { settings: bridge.settings });
    Promise.all([checks(), mediaChecks(), first ? foreignFrame() : null]).then(function () {
      if (!first) return;
      localStorage.setItem("lanternby-test-restarted", "1");
      report("restarting", {}).then(function () { bridge.invoke("restart_app"); });
    });
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
