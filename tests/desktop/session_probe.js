// Injected by the desktop session test (LANTERNBY_TEST_PROBE_SCRIPT) after the host's bridge and
// before the page's own scripts. Through the same bridge commands the interface uses, the room page
// obtains a session, asks again (the cached copy), forgets it, obtains a new one and has a moderation
// text signed; the pill page obtains its own session. Both then report what the interface shows. Every outcome goes to the test through the
// host command "test_probe", which appends it to the test's log.
(function () {
  if (window.top !== window) return;
  var bridge = window.__lanternbyBridge;
  if (!bridge) return;
  function report(kind, details) {
    var message = { kind: kind, href: String(location.href), pageStartedAt: performance.timeOrigin };
    for (var key in details) message[key] = details[key];
    return bridge.invoke("test_probe", message).catch(function () {});
  }
  // The value goes to the test as JSON text too: the report itself loses its members' order on the
  // way, and the order in which the host writes a record is part of what is checked.
  function outcome(promise) {
    return promise.then(function (value) { return { ok: true, value: value, text: JSON.stringify(value) }; },
                        function (error) { return { ok: false, error: String(error) }; });
  }
  function call(command, args) {
    return outcome(bridge.invoke(command, args));
  }

  // The colour the page paints behind everything: the body's, else the root's.
  function pageBackground() {
    var transparent = /^(transparent|rgba\(0, 0, 0, 0\))$/;
    var body = document.body ? getComputedStyle(document.body).backgroundColor : "transparent";
    return transparent.test(body) ? getComputedStyle(document.documentElement).backgroundColor : body;
  }
  function firstPaint() {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        report("painted", { title: document.title, inHost: window.__LANTERNBY_HOST__ === true, background: pageBackground() });
      });
    });
  }

  // A moderation text as the service would give one, with a fresh part and a character outside
  // ASCII, so that only a signature of exactly these UTF-8 bytes verifies.
  function moderationText() {
    var nonce = new Uint8Array(12);
    crypto.getRandomValues(nonce);
    return "lanternby-moderation-v1:desktop-test \u2713 " +
           Array.prototype.map.call(nonce, function (b) { return (b + 256).toString(16).slice(1); }).join("");
  }

  async function roomSession() {
    var first = await call("auth_session", { force: false });
    var cached = await call("auth_session", { force: false });
    var forgotten = await call("auth_forget_session", {});
    var renewed = await call("auth_session", { force: false });
    var message = moderationText();
    var signed = await call("auth_sign_moderation_challenge", { message: message });
    var refused = await call("auth_sign_moderation_challenge", { message: "lanternby-auth-v1:c1:xyz" });
    report("session", { first: first, cached: cached, forgotten: forgotten, renewed: renewed, message: message,
                        signed: signed, refused: refused });
  }

  // What the interface itself shows once it started: the lobby's portals with their live counts in
  // the room window, the badge's count in the pill. Reported when it first reads as live.
  function watchScreen(read, isLive, kind, patienceMs) {
    var deadline = Date.now() + (patienceMs || 60000);
    (function look() {
      var seen = read();
      if (isLive(seen)) return report(kind, { seen: seen });
      if (Date.now() < deadline) setTimeout(look, 200);
    })();
  }
  function lobbyCounts() {
    return Array.prototype.map.call(document.querySelectorAll(".portal"), function (portal) {
      var count = portal.querySelector(".portal__count");
      return { place: portal.getAttribute("data-place-id"), count: count ? count.textContent : "" };
    });
  }

  var countLine = /^(Quiet for now|1 person here|\d+ people here|Full for now)$/;
  // The place the room window entered last time, as the pill finds it at its start.
  if (location.pathname === "/mini.html") localStorage.setItem("quor.lastRoom", "reading-room");

  // A new installation's room window shows onboarding: the probe reports it, then goes through it as
  // a person would (a name, initials, no place) and reports the lobby that follows.
  function goThroughOnboarding() {
    var deadline = Date.now() + 60000;
    var typed = false;
    (function look() {
      var input = document.querySelector(".onboarding:not(.onboarding--welcoming) .onboarding-name__input");
      if (!typed && input) {
        typed = true;
        report("onboarding", { title: document.querySelector(".onboarding__title").textContent });
        setTimeout(function () {
          input.value = "Desk";
          input.dispatchEvent(new Event("input", { bubbles: true }));
          document.querySelector(".onboarding-name__continue").click();
          document.querySelector(".onboarding-photo__continue").click();
          document.querySelector(".onboarding-place__enter").click();
        }, 5000);  // time for the test to take its screenshot
      }
      if (typed && !document.querySelector(".onboarding") && document.querySelector(".lobby__heading"))
        return report("onboarded", {});
      if (Date.now() < deadline) setTimeout(look, 200);
    })();
  }

  // An active account's room window enters the place it remembers. The probe first leaves it as a
  // person would (Leave, then "Just go") for the lobby; once the lobby reads live and the pill has
  // reported the people already there, it enters the lobby's first place again, takes an empty seat
  // ("Just here") and reports the seated room. The two windows share the page storage; the pill's
  // flag says when.
  var pillReported = "lanternby-test:pill-reported";
  function lobbyIsLive() {
    var heading = document.querySelector(".lobby__heading");
    var portals = lobbyCounts();
    return Boolean(heading) && heading.textContent === "Places" && portals.length > 1 &&
           portals.every(function (p) { return countLine.test(p.count); });
  }
  function leaveThenSitDown() {
    var deadline = Date.now() + 150000;
    var step = "start";
    (function look() {
      var stay = document.querySelector(".confirm__stay");
      var go = document.querySelector(".confirm__go");
      if (step === "start") {
        var leave = document.querySelector('button[aria-label="Leave the room"]');
        if (document.querySelector(".lobby__heading")) {
          step = "lobby";
        } else if (leave && document.querySelector("#plate") && !document.querySelector(".seat--you")) {
          step = "leaving";
          leave.click();
        }
      } else if (step === "leaving") {
        if (go && go.textContent === "Leave") go.click();
        else if (stay && stay.textContent === "Just go") stay.click();
        else if (document.querySelector(".lobby__heading")) step = "lobby";
      } else if (step === "lobby") {
        if (localStorage.getItem(pillReported) === "1" && lobbyIsLive()) {
          step = "enter";
          document.querySelector('.portal[data-place-id="reading-room"]').click();
        }
      } else if (step === "enter") {
        var slot = document.querySelector(".slot:not([hidden])");
        if (slot) {
          step = "ask";
          slot.click();
        }
      } else if (step === "ask") {
        var here = document.querySelector('.ask__choice[data-kind="here"]');
        if (here) {
          step = "sitting";
          here.click();
        }
      } else if (step === "sitting") {
        var mine = document.querySelector(".seat--you");
        if (mine) {
          return report("seated", { seen: { seat: mine.getAttribute("data-seat"), people: document.querySelectorAll(".seat").length,
                                            plate: Boolean(document.querySelector("#plate")) } });
        }
      }
      if (Date.now() < deadline) setTimeout(look, 200);
    })();
  }

  function pillSeen() {
    var here = document.querySelector(".pill.glass .pill__here");
    var mine = document.querySelector(".pill.glass .pill__mine");
    return { here: here ? here.textContent : "", mine: mine ? mine.textContent : "" };
  }

  function start() {
    firstPaint();
    if (location.pathname === "/index.html") {
      localStorage.removeItem(pillReported);
      roomSession();
      goThroughOnboarding();
      watchScreen(function () {
        var heading = document.querySelector(".lobby__heading");
        return { heading: heading ? heading.textContent : "", portals: lobbyCounts() };
      }, function (seen) {
        return seen.heading === "Places" && seen.portals.length > 1 &&
               seen.portals.every(function (p) { return countLine.test(p.count); });
      }, "lobby");
      leaveThenSitDown();
      // The settings panel, once the tray's "Settings…" has opened it.
      watchScreen(function () {
        var panel = document.getElementById("profile-panel");
        var title = panel && panel.querySelector(".profile-panel__title");
        return { open: Boolean(panel && !panel.hidden), label: panel ? panel.getAttribute("aria-label") : "",
                 title: title ? title.textContent : "", focused: document.activeElement ? document.activeElement.className : "" };
      }, function (seen) { return seen.open && seen.title === "Settings"; }, "settings-open", 240000);
    } else {
      call("auth_session", { force: false }).then(function (session) { report("session", { first: session }); });
      watchScreen(pillSeen, function (seen) { return /^[1-9]\d* here$/.test(seen.here); }, "pill-badge");
      // Then, a few seconds later (the test's screenshot of the lobby), the room window may sit down;
      // the pill reports once it shows the user's own sitting time.
      (function afterBadge() {
        if (!/^[1-9]\d* here$/.test(pillSeen().here)) return setTimeout(afterBadge, 200);
        setTimeout(function () { localStorage.setItem(pillReported, "1"); }, 4000);
        watchScreen(pillSeen, function (seen) {
          return /^[1-9]\d* here$/.test(seen.here) && seen.mine !== "not sitting" && seen.mine !== "";
        }, "pill-seated");
      })();
    }
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
