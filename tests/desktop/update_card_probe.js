// Injected by the desktop update card test (LANTERNBY_TEST_PROBE_SCRIPT) into the room page. It goes
// through onboarding as a person would, enters Quiet Vale, and then acts on the update card the way a
// person does: it reports each card it sees, presses "Restart now" on the ready card a few seconds
// later, and "Try again" once the install failed, reporting the progress labels it saw on the way.
// Every outcome goes to the test through the host command "test_probe".
(function () {
  if (window.top !== window || location.pathname !== "/index.html") return;
  var bridge = window.__lanternbyBridge;
  if (!bridge) return;
  function report(kind, details) {
    var message = { kind: kind, pageStartedAt: performance.timeOrigin };
    for (var key in details) message[key] = details[key];
    return bridge.invoke("test_probe", message).catch(function () {});
  }
  function card() {
    var shown = document.querySelector(".update-card:not([hidden])");
    if (!shown) return null;
    return {
      title: shown.querySelector(".update-card__title").textContent,
      copy: shown.querySelector(".update-card__copy").textContent,
      buttons: Array.prototype.map.call(shown.querySelectorAll("button"), function (b) { return b.textContent; }),
      element: shown,
    };
  }
  function press(shown, label) {
    Array.prototype.forEach.call(shown.element.querySelectorAll("button"), function (b) {
      if (b.textContent === label) b.click();
    });
  }
  function seen(shown) { return { title: shown.title, copy: shown.copy, buttons: shown.buttons }; }

  var step = "start";
  var labels = [];
  var deadline = Date.now() + 170000;
  function look() {
    if (step === "start") {
      var input = document.querySelector(".onboarding:not(.onboarding--welcoming) .onboarding-name__input");
      if (input) {
        step = "onboarding";
        input.value = "Desk";
        input.dispatchEvent(new Event("input", { bubbles: true }));
        document.querySelector(".onboarding-name__continue").click();
        document.querySelector(".onboarding-photo__continue").click();
        document.querySelector(".onboarding-place__enter").click();
      } else if (document.querySelector(".lobby__heading")) {
        step = "onboarding";
      }
    } else if (step === "onboarding") {
      var portal = document.querySelector('.portal--active[data-place-id="reading-room"]');
      if (!document.querySelector(".onboarding") && portal) {
        step = "entering";
        portal.click();
      }
    } else if (step === "entering") {
      if (document.querySelector("#plate")) {
        step = "in-room";
        report("in-room", {});
      }
    } else if (step === "in-room") {
      var ready = card();
      if (ready && ready.title === "An update is ready") {
        step = "waiting";
        report("ready", { card: seen(ready) });
        // The archive is already downloaded; the test publishes the real one meanwhile, which the
        // try after the refusal downloads afresh. The card's own first check (12 s after the page
        // started) is over by then, so nothing but the probe's presses moves the card from here.
        setTimeout(function () {
          step = "restarting";
          var shown = card();
          if (shown) press(shown, "Restart now");
        }, Math.max(4000, 13500 - performance.now()));
      }
    } else if (step === "restarting") {
      var failed = card();
      if (failed && failed.title === "Couldn’t finish the update.") {
        step = "failed";
        report("install-failed", { card: seen(failed) });
        setTimeout(function () {
          var again = card();
          if (!again) return report("no-card", {});
          step = "retrying";
          // Every label the bar shows, however briefly: a local download is quick.
          var label = again.element.querySelector(".update-card__progress-label");
          new MutationObserver(function () {
            var text = label.hidden ? "" : label.textContent;
            if (text && labels[labels.length - 1] !== text) labels.push(text);
            if (text === "Opening the new version…" && step === "retrying") {
              step = "installing";
              report("installing", { labels: labels });
            }
          }).observe(again.element, { subtree: true, childList: true, characterData: true, attributes: true });
          press(again, "Try again");
        }, 2000);  // time for the test to look at the running version and the screen
      }
    } else if (step === "retrying") {
      var broke = card();
      if (broke && broke.title === "Couldn’t finish the update." && labels.length) {
        step = "installing";
        report("install-failed-again", { card: seen(broke), labels: labels });
      }
    }
    if (step !== "installing" && Date.now() < deadline) setTimeout(look, 100);
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", look);
  else look();
})();
