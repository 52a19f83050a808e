// Injected by the desktop update test (LANTERNBY_TEST_PROBE_SCRIPT) into the room page: runs the
// updater's commands as the update card will (check, download with progress, install, restart) and
// reports each step through "test_probe". It runs once at start and again on every
// "lanternby-check-update" (the tray's "Check for updates…").
(function () {
  if (window.top !== window || location.pathname !== "/index.html") return;
  var bridge = window.__lanternbyBridge;
  if (!bridge) return;
  function report(kind, details) {
    var message = { kind: kind, pageStartedAt: performance.timeOrigin };
    for (var key in details) message[key] = details[key];
    return bridge.invoke("test_probe", message).catch(function () {});
  }
  function text(error) { return String(error); }

  var attempt = 0;
  function cycle() {
    var n = ++attempt;
    return bridge.invoke("update_check", { timeoutMs: 15000 }).then(function (handle) {
      report("checked", { attempt: n, handle: handle });
      if (!handle) return;
      var events = [];
      var callback = bridge.registerCallback(function (payload) { events.push(payload); });
      return bridge.invoke("update_download", { rid: handle.rid, onEvent: "__CHANNEL__:" + callback })
        .then(function (bytesRid) {
          bridge.unregisterCallback(callback);
          report("downloaded", { attempt: n, events: events });
          return bridge.invoke("update_install", { rid: handle.rid, bytesRid: bytesRid }).then(function () {
            return report("installed", { attempt: n }).then(function () { return bridge.invoke("restart_app"); });
          }, function (error) {
            report("install-failed", { attempt: n, error: text(error) });
            bridge.invoke("close_resource", { rid: bytesRid });
            bridge.invoke("close_resource", { rid: handle.rid });
          });
        }, function (error) { report("download-failed", { attempt: n, error: text(error) }); });
    }, function (error) { report("check-failed", { attempt: n, error: text(error) }); });
  }

  var handler = bridge.registerCallback(function () { cycle(); });
  bridge.invoke("event_listen", { event: "lanternby-check-update", target: null, handler: handler })
    .then(function () { report("subscribed", {}); cycle(); });
})();
