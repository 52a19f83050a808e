// Shared state of the web adapters: the handle tables and the string and array conversions
// between JS and the module's memory. Every other library file depends on $LB.
//
// Handles: a node created through the adapters is held strongly under its id until release();
// every other node the module sees (a query result, an event target) is held weakly, so its id
// stays the same for as long as the node lives and the page can still collect it. The window
// and the document have fixed ids (kWindowTarget, kDocumentTarget in dom.h).
//
// Strings to C++ are allocated with lb_web_alloc as [u32 byte length][UTF-8 bytes][0] and freed
// by the C++ side. Completions of asynchronous work go through lb_web_complete(id, status,
// number, text a, text b).
var LibraryLanternbyCore = {
  $LB__deps: ['lb_web_alloc', 'lb_web_complete', 'lb_web_dom_event'],
  $LB__postset: 'LB.start();',
  $LB: {
    WINDOW: 0xFFFFFFFF,
    DOCUMENT: 0xFFFFFFFE,
    start: function () {
      LB.nodes = new Map();
      LB.ids = new WeakMap();
      LB.nextNode = 1;
      LB.hasWeakRef = typeof WeakRef === 'function';
      LB.finalizer = typeof FinalizationRegistry === 'function'
        ? new FinalizationRegistry(function (id) {
            var entry = LB.nodes.get(id);
            if (entry && LB.hasWeakRef && entry instanceof WeakRef && !entry.deref()) LB.nodes.delete(id);
          })
        : null;
      LB.encoder = new TextEncoder();
      LB.decoder = new TextDecoder();
      LB.listeners = new Map();
      LB.timers = new Map();
      LB.frames = new Map();
      LB.idle = new Map();
      LB.fetches = new Map();
      LB.sockets = new Map();
      LB.watchers = new Map();
      LB.animations = new Map();
      LB.databases = new Map();
      LB.pairs = new Map();
      LB.nextKeyHandle = 1;
      LB.scratch = 0;
    },

    // --- strings and arrays ---
    str: function (ptr, length) {
      return length ? LB.decoder.decode(HEAPU8.subarray(ptr, ptr + length)) : '';
    },
    bytesOut: function (bytes) {
      var ptr = _lb_web_alloc(bytes.length + 5);
      HEAPU32[ptr >> 2] = bytes.length;  // the views are read after the allocation (memory may grow)
      HEAPU8.set(bytes, ptr + 4);
      HEAPU8[ptr + 4 + bytes.length] = 0;
      return ptr;
    },
    out: function (text) {
      if (text === null || text === undefined) return 0;
      return LB.bytesOut(LB.encoder.encode(String(text)));
    },
    idsOut: function (nodes) {
      var ptr = _lb_web_alloc(4 * (nodes.length + 1));
      var at = ptr >> 2;
      HEAPU32[at] = nodes.length;
      for (var i = 0; i < nodes.length; ++i) HEAPU32[at + 1 + i] = LB.idOf(nodes[i]);
      return ptr;
    },
    errorText: function (error) {
      if (error === null || error === undefined) return 'unknown error';
      if (typeof error === 'string') return error;
      return error.name && error.message ? error.name + ': ' + error.message : String(error.name || error.message || error);
    },
    // A stored key record that can sign: two Web Crypto Ed25519 keys, public and private.
    isUsablePair: function (record) {
      var isKey = function (k, type) {
        return k && (typeof CryptoKey !== 'function' || k instanceof CryptoKey) && k.type === type &&
               k.algorithm && k.algorithm.name === 'Ed25519';
      };
      return !!record && isKey(record.publicKey, 'public') && isKey(record.privateKey, 'private');
    },
    // Completes asynchronous work: a and b are JS strings (or null), bytes a Uint8Array.
    fire: function (id, status, number, a, b) {
      var pa = LB.out(a), pb = LB.out(b);
      _lb_web_complete(id, status, number, pa, pb);
    },
    fireBytes: function (id, status, number, bytes) {
      _lb_web_complete(id, status, number, LB.bytesOut(bytes), 0);
    },

    // --- node handles ---
    weak: function (node) { return LB.hasWeakRef ? new WeakRef(node) : node; },
    track: function (node) {
      var id = LB.nextNode++;
      LB.ids.set(node, id);
      LB.nodes.set(id, node);
      if (LB.finalizer) LB.finalizer.register(node, id);
      return id;
    },
    idOf: function (node) {
      if (!node) return 0;
      if (node === window) return LB.WINDOW;
      if (node === document) return LB.DOCUMENT;
      if (typeof node.nodeType !== 'number') return 0;
      var id = LB.ids.get(node);
      if (id === undefined) {
        id = LB.nextNode++;
        LB.ids.set(node, id);
        LB.nodes.set(id, LB.weak(node));
        if (LB.finalizer) LB.finalizer.register(node, id);
      } else if (!LB.nodes.has(id)) {
        LB.nodes.set(id, LB.weak(node));
      }
      return id;
    },
    nodeOf: function (id) {
      id = id >>> 0;  // handles arrive as signed 32-bit numbers
      if (id === LB.WINDOW) return window;
      if (id === LB.DOCUMENT) return document;
      var entry = LB.nodes.get(id);
      if (!entry) return null;
      return LB.hasWeakRef && entry instanceof WeakRef ? entry.deref() || null : entry;
    },
    // Hands one event to the C++ listener and applies what it asked for. The field order is
    // EventSlot in web_dom.cpp.
    deliver: function (listener, e, once) {
      if (once) LB.listeners.delete(listener);
      var isKey = typeof e.key === 'string';
      var type = LB.out(e.type);
      var key = isKey ? LB.out(e.key) : 0;
      var code = isKey && e.code ? LB.out(e.code) : 0;
      var pointerType = typeof e.pointerType === 'string' && e.pointerType ? LB.out(e.pointerType) : 0;
      var detail = 0;
      if (typeof CustomEvent === 'function' && e instanceof CustomEvent) {
        try { detail = LB.out(JSON.stringify(e.detail === undefined ? null : e.detail)); } catch (err) { detail = LB.out('null'); }
      }
      var at = LB.scratch >> 3, f = HEAPF64;  // after the allocations above: memory may have grown
      f[at] = LB.idOf(e.target);
      f[at + 1] = LB.idOf(e.currentTarget);
      f[at + 2] = LB.idOf(e.relatedTarget || null);
      f[at + 3] = e.eventPhase || 0;
      f[at + 4] = e.cancelable ? 1 : 0;
      f[at + 5] = e.shiftKey ? 1 : 0;
      f[at + 6] = e.altKey ? 1 : 0;
      f[at + 7] = e.ctrlKey ? 1 : 0;
      f[at + 8] = e.metaKey ? 1 : 0;
      f[at + 9] = e.isComposing ? 1 : 0;
      f[at + 10] = e.repeat ? 1 : 0;
      f[at + 11] = e.button || 0;
      f[at + 12] = e.buttons || 0;
      f[at + 13] = e.pointerId || 0;
      f[at + 14] = e.isPrimary === false ? 0 : 1;
      f[at + 15] = e.clientX || 0;
      f[at + 16] = e.clientY || 0;
      f[at + 17] = e.deltaX || 0;
      f[at + 18] = e.deltaY || 0;
      f[at + 19] = e.deltaMode || 0;
      f[at + 20] = e.timeStamp || 0;
      f[at + 21] = e.persisted ? 1 : 0;
      f[at + 22] = e.defaultPrevented ? 1 : 0;
      var flags = _lb_web_dom_event(listener, type, key, code, pointerType, detail);
      if (flags & 1) e.preventDefault();
      if (flags & 4) e.stopImmediatePropagation(); else if (flags & 2) e.stopPropagation();
    },
    release: function (id) {
      id = id >>> 0;
      var entry = LB.nodes.get(id);
      if (entry && !(LB.hasWeakRef && entry instanceof WeakRef)) LB.nodes.set(id, LB.weak(entry));
    },
  },

  // Called from C++ with nothing to do but make sure $LB is linked in first.
  lb_web_start__deps: ['$LB'],
  lb_web_start: function () {},
};

mergeInto(LibraryManager.library, LibraryLanternbyCore);
