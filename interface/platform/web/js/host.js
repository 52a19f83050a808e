// The desktop host's bridge object and flag (common/host_wire.h).
var LibraryLanternbyHost = {
  lb_host_flag: function () { return window.__LANTERNBY_HOST__ === true ? 1 : 0; },
  lb_host_has_bridge: function () {
    var bridge = window.__lanternbyBridge;
    return bridge && typeof bridge.invoke === 'function' ? 1 : 0;
  },
  // Completes with status 1 (a = the JSON result) or 0 (a = the host's error text).
  lb_host_invoke: function (id, command, commandLength, args, argsLength) {
    var bridge = window.__lanternbyBridge;
    var name = LB.str(command, commandLength);
    var value;
    try { value = JSON.parse(LB.str(args, argsLength) || '{}'); } catch (e) { value = undefined; }
    Promise.resolve().then(function () {
      if (!bridge || typeof bridge.invoke !== 'function') throw 'host-bridge-unavailable';
      if (value === undefined) throw 'invalid command arguments';
      return bridge.invoke(name, value);
    }).then(function (result) {
      LB.fire(id, 1, 0, JSON.stringify(result === undefined ? null : result));
    }, function (error) {
      LB.fire(id, 0, 0, typeof error === 'string' ? error : LB.errorText(error));
    });
  },
  // Returns the bridge's callback id; payloads complete id with status 1 and a = JSON.
  lb_host_register: function (id) {
    var bridge = window.__lanternbyBridge;
    if (!bridge || typeof bridge.registerCallback !== 'function') return 0;
    return bridge.registerCallback(function (payload) {
      var text;
      try { text = JSON.stringify(payload === undefined ? null : payload); } catch (e) { text = 'null'; }
      LB.fire(id, 1, 0, text);
    });
  },
  lb_host_settings: function () {
    var bridge = window.__lanternbyBridge;
    var text = '{}';
    try { if (bridge && bridge.settings) text = JSON.stringify(bridge.settings); } catch (e) { text = '{}'; }
    return LB.out(text);
  },
  lb_host_unregister: function (callback) {
    var bridge = window.__lanternbyBridge;
    if (bridge && typeof bridge.unregisterCallback === 'function') bridge.unregisterCallback(callback);
  },
};

autoAddDeps(LibraryLanternbyHost, '$LB');
mergeInto(LibraryManager.library, LibraryLanternbyHost);
