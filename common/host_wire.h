// The wire form between the desktop host and the pages it shows.
//
// Both sides include this header: the host (src/main, native) to inject the bridge and answer
// commands, the interface (interface/core/host, WebAssembly) to know the names it calls.
//
//   page -> host   window.webkit.messageHandlers.<kMessageHandler>.postMessage(<text>)
//                  where <text> is JSON {"id": <n>, "command": "<name>", "args": {...},
//                  "secret": "<the page load's secret>"}
//   host -> page   <kBridgeGlobal>._resolve(<id>, <json value>)        a command succeeded
//                  <kBridgeGlobal>._reject(<id>, "<error text>")       a command failed
//                  <kBridgeGlobal>._callback(<callback id>, <json>)    an event or a channel message
//
// Native events: a page subscribes with the command kListenCommand {event, target, handler}, where
// handler is a callback id from registerCallback and target is null (any window) or a window label;
// the host answers with an event id. When the host emits an event it calls
// _callback(handler, {"event": <name>, "id": <event id>, "payload": <json>}) in every window whose
// subscription matches. kUnlistenCommand {event, eventId} ends a subscription.
//
// Progress channels: a channel is passed as the text kChannelPrefix + <callback id>. The host calls
// _callback(id, {"index": n, "message": <json>}) for n = 0, 1, 2 ... and finally
// _callback(id, {"index": <count>, "end": true}).
#pragma once

namespace lanternby::host_wire {

inline constexpr char kMessageHandler[] = "lanternby";
inline constexpr char kHostFlagGlobal[] = "__LANTERNBY_HOST__";  // true inside the host
inline constexpr char kBridgeGlobal[] = "__lanternbyBridge";     // the bridge object
inline constexpr char kChannelPrefix[] = "__CHANNEL__:";

inline constexpr char kListenCommand[] = "event_listen";
inline constexpr char kUnlistenCommand[] = "event_unlisten";

// The commands the interface calls by role (the host's window platform provides them).
inline constexpr char kAppVersionCommand[] = "app_version";
inline constexpr char kOpenExternalUrlCommand[] = "open_external_url";
inline constexpr char kResolveResourcePathCommand[] = "resolve_resource_path";
inline constexpr char kRestartAppCommand[] = "restart_app";
inline constexpr char kCloseResourceCommand[] = "close_resource";

// The updater. kUpdateCheckCommand {timeoutMs} answers null (no newer release) or an update handle
// {rid, currentVersion, version, date, body, rawJson}. kUpdateDownloadCommand {rid, onEvent: <channel>}
// sends {"event": "Started", "data": {"contentLength": n}} (n absent when unknown), then
// {"event": "Progress", "data": {"chunkLength": n}} per piece, then {"event": "Finished"}, and answers
// the rid of the downloaded bytes. kUpdateInstallCommand {rid, bytesRid} checks the signature and
// installs; restart_app then starts the new version. Both resources end with close_resource. The
// combined download-and-install is not granted.
inline constexpr char kUpdateCheckCommand[] = "update_check";
inline constexpr char kUpdateDownloadCommand[] = "update_download";
inline constexpr char kUpdateInstallCommand[] = "update_install";
inline constexpr char kUpdateDownloadAndInstallCommand[] = "update_download_and_install";
inline constexpr char kInstallBeforeDownloadError[] = "Update.install called before Update.download";

// Injected by the host at document start, before any page script, in the top frame of its windows
// only, and only into its own pages. The host fills in three placeholders for each page load:
//   kPageOriginPlaceholder    the origin of the application's pages; the bridge stays out of others
//   kPageSecretPlaceholder    a fresh random text that every message of this page carries as
//                             "secret"; the host drops any message without the current one (a frame
//                             of another origin cannot read it)
//   kPageSettingsPlaceholder  a JSON object the page reads as bridge.settings (see HostPageSettings)
inline constexpr char kPageOriginPlaceholder[] = "@LANTERNBY_PAGE_ORIGIN@";
inline constexpr char kPageSecretPlaceholder[] = "@LANTERNBY_PAGE_SECRET@";
inline constexpr char kPageSettingsPlaceholder[] = "@LANTERNBY_PAGE_SETTINGS@";
inline constexpr char kBridgeScript[] = R"JS((function () {
  if (window !== window.top || window.__lanternbyBridge) return;
  if (location.protocol + "//" + location.host !== "@LANTERNBY_PAGE_ORIGIN@") return;
  var secret = "@LANTERNBY_PAGE_SECRET@";
  var settings = Object.freeze(@LANTERNBY_PAGE_SETTINGS@);
  var pending = new Map(), callbacks = new Map(), nextId = 1;
  function post(message) {
    message.secret = secret;
    window.webkit.messageHandlers.lanternby.postMessage(JSON.stringify(message));
  }
  Object.defineProperty(window, "__LANTERNBY_HOST__", { value: true });
  var bridge = {
    settings: settings,
    invoke: function (command, args) {
      return new Promise(function (resolve, reject) {
        var id = nextId++;
        pending.set(id, { resolve: resolve, reject: reject });
        try { post({ id: id, command: String(command), args: args == null ? {} : args }); }
        catch (error) { pending.delete(id); reject(String(error)); }
      });
    },
    registerCallback: function (handler) { var id = nextId++; callbacks.set(id, handler); return id; },
    unregisterCallback: function (id) { callbacks.delete(id); },
    _resolve: function (id, value) { var p = pending.get(id); if (p) { pending.delete(id); p.resolve(value); } },
    _reject: function (id, error) { var p = pending.get(id); if (p) { pending.delete(id); p.reject(error); } },
    _callback: function (id, payload) { var handler = callbacks.get(id); if (handler) handler(payload); }
  };
  Object.defineProperty(window, "__lanternbyBridge", { value: Object.freeze(bridge) });
})();)JS";

}  // namespace lanternby::host_wire

// Added with the interface's host module.
namespace lanternby::host_wire {

// Files the host lets pages read (its local-file area) are addressed as
//   kLocalFileScheme "://" kLocalFileHost "/" encodeURIComponent(<absolute path>)
// e.g. asset://localhost/%2Fopt%2Flanternby%2Fmedia%2Freading-room%2Fwater-loop.mp4
inline constexpr char kLocalFileScheme[] = "asset";
inline constexpr char kLocalFileHost[] = "localhost";
// The same files in the local HTTP form, kLocalFileHttpOrigin "/" encodeURIComponent(<path>), for
// media elements of webviews that stream no custom scheme (WebKitGTK's media player).
inline constexpr char kLocalFileHttpOrigin[] = "http://asset.localhost";

// No arguments. Sent on a primary-button pointerdown inside a drag region (an element carrying
// kDragRegionAttribute and not inside a control): the host starts moving the sending page's
// window with the pointer, as a title bar would. Answers null.
inline constexpr char kStartWindowDragCommand[] = "start_window_drag";
inline constexpr char kDragRegionAttribute[] = "data-drag-region";

}  // namespace lanternby::host_wire
