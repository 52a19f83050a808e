// fetch with AbortController and keep-alive, and WebSocket text connections.
var LibraryLanternbyNet = {
  // flags: 1 cache no-store, 2 keepalive, 4 same-origin credentials.
  // Completes with status 1 (number = HTTP status, a = body, b = content type), 0 (no
  // response) or 2 (aborted).
  lb_http_fetch: function (id, method, methodLength, url, urlLength, headers, headersLength, body, bodyLength, hasBody, flags) {
    var entry = { controller: typeof AbortController === 'function' ? new AbortController() : null, done: false };
    entry.finish = function (status, number, a, b) {
      if (entry.done) return;
      entry.done = true;
      LB.fetches.delete(id);
      LB.fire(id, status, number, a, b);
    };
    LB.fetches.set(id, entry);
    var init = { method: LB.str(method, methodLength) };
    try { init.headers = JSON.parse(LB.str(headers, headersLength) || '[]'); } catch (e) { init.headers = []; }
    if (hasBody) init.body = LB.str(body, bodyLength);
    if (flags & 1) init.cache = 'no-store';
    if (flags & 2) init.keepalive = true;
    if (flags & 4) init.credentials = 'same-origin';
    if (entry.controller) init.signal = entry.controller.signal;
    var response = null;
    var failed = function (error) { entry.finish(error && error.name === 'AbortError' ? 2 : 0, 0, null, null); };
    try {
      fetch(LB.str(url, urlLength), init)
        .then(function (r) { response = r; return r.text(); })
        .then(function (text) { entry.finish(1, response.status, text, response.headers.get('content-type') || ''); }, failed);
    } catch (e) {
      setTimeout(function () { failed(e); }, 0);
    }
  },
  lb_http_abort: function (id) {
    var entry = LB.fetches.get(id);
    if (!entry) return;
    if (entry.controller) entry.controller.abort();
    else setTimeout(function () { entry.finish(2, 0, null, null); }, 0);
  },

  // Returns 0, or the error text when the browser refuses to create the socket.
  // Events complete with status 1 open, 2 message (a = text), 3 error, 4 close (number = code, a = reason).
  lb_ws_open: function (id, url, urlLength) {
    var socket;
    try { socket = new WebSocket(LB.str(url, urlLength)); } catch (e) { return LB.out(LB.errorText(e)); }
    socket.onopen = function () { LB.fire(id, 1, 0); };
    socket.onmessage = function (e) { if (typeof e.data === 'string') LB.fire(id, 2, 0, e.data); };
    socket.onerror = function () { LB.fire(id, 3, 0); };
    socket.onclose = function (e) {
      LB.sockets.delete(id);
      LB.fire(id, 4, e.code, e.reason || '');
    };
    LB.sockets.set(id, socket);
    return 0;
  },
  lb_ws_send: function (id, text, length) {
    var socket = LB.sockets.get(id);
    if (!socket || socket.readyState !== 1) return 0;
    try { socket.send(LB.str(text, length)); return 1; } catch (e) { return 0; }
  },
  lb_ws_close: function (id, code, reason, reasonLength) {
    var socket = LB.sockets.get(id);
    if (!socket) return;
    try { socket.close(code, LB.str(reason, reasonLength)); } catch (e) { try { socket.close(); } catch (ignored) {} }
  },
  lb_ws_state: function (id) {
    var socket = LB.sockets.get(id);
    return socket ? socket.readyState : 3;
  },
  // The C++ connection is gone: close quietly, no event afterwards.
  lb_ws_release: function (id) {
    var socket = LB.sockets.get(id);
    if (!socket) return;
    LB.sockets.delete(id);
    socket.onopen = socket.onmessage = socket.onerror = socket.onclose = null;
    if (socket.readyState < 2) try { socket.close(); } catch (e) {}
  },
};

autoAddDeps(LibraryLanternbyNet, '$LB');
mergeInto(LibraryManager.library, LibraryLanternbyNet);
