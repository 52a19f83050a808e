// The page and window (location, navigation, viewport, media queries, console), the key-value
// store, randomness and Intl.
var LibraryLanternbyPage = {
  // --- page ---
  lb_page_location: function () {
    var l = window.location;
    var query = [];
    try { new URLSearchParams(l.search).forEach(function (value, key) { query.push([key, value]); }); } catch (e) {}
    return LB.out(JSON.stringify({
      href: l.href, origin: l.origin, protocol: l.protocol, host: l.host, hostname: l.hostname, port: l.port,
      pathname: l.pathname, search: l.search, hash: l.hash, query: query,
    }));
  },
  lb_page_reload: function () { window.location.reload(); },
  lb_page_open: function (url, length) { window.open(LB.str(url, length), '_blank', 'noopener,noreferrer'); },
  lb_page_online: function () { return navigator.onLine === false ? 0 : 1; },
  lb_page_user_agent: function () { return LB.out(navigator.userAgent || ''); },
  lb_page_languages: function () {
    var list = navigator.languages && navigator.languages.length ? Array.prototype.slice.call(navigator.languages)
                                                                 : [navigator.language || 'en'];
    return LB.out(JSON.stringify(list));
  },
  lb_page_window: function (out) {
    var at = out >> 3;
    HEAPF64[at] = window.innerWidth;
    HEAPF64[at + 1] = window.innerHeight;
    HEAPF64[at + 2] = window.devicePixelRatio || 1;
  },
  lb_page_visual_viewport: function (out) {
    var v = window.visualViewport, at = out >> 3;
    if (!v) return 0;
    HEAPF64[at] = v.offsetLeft;
    HEAPF64[at + 1] = v.offsetTop;
    HEAPF64[at + 2] = v.width;
    HEAPF64[at + 3] = v.height;
    HEAPF64[at + 4] = v.scale;
    return 1;
  },
  lb_page_watch_visual_viewport: function (id) {
    var v = window.visualViewport;
    if (!v) return 0;
    var changed = function () { LB.fire(id, 1, 0); };
    v.addEventListener('resize', changed);
    v.addEventListener('scroll', changed);
    LB.watchers.set(id, function () {
      v.removeEventListener('resize', changed);
      v.removeEventListener('scroll', changed);
    });
    return 1;
  },
  lb_page_matches_media: function (query, length) {
    try { return window.matchMedia(LB.str(query, length)).matches ? 1 : 0; } catch (e) { return 0; }
  },
  lb_page_watch_media: function (id, query, length) {
    var list;
    try { list = window.matchMedia(LB.str(query, length)); } catch (e) { return 0; }
    var changed = function (e) { LB.fire(id, 1, e.matches ? 1 : 0); };
    if (list.addEventListener) list.addEventListener('change', changed); else list.addListener(changed);
    LB.watchers.set(id, function () {
      if (list.removeEventListener) list.removeEventListener('change', changed); else list.removeListener(changed);
    });
    return 1;
  },
  lb_page_unwatch: function (id) {
    var stop = LB.watchers.get(id);
    if (!stop) return;
    LB.watchers.delete(id);
    stop();
  },
  // The console is written only when the page address carries "diag", whoever asks.
  lb_page_log: function (text, length) {
    var diag = false;
    try { diag = new URLSearchParams(location.search).has('diag'); } catch (e) { diag = false; }
    if (diag) console.log(LB.str(text, length));
  },

  // --- key-value store (localStorage throws where storage is blocked) ---
  lb_storage_available: function () {
    try { return window.localStorage && window.localStorage.length >= 0 ? 1 : 0; } catch (e) { return 0; }
  },
  lb_storage_get: function (key, length) {
    try { return LB.out(window.localStorage.getItem(LB.str(key, length))); } catch (e) { return 0; }
  },
  lb_storage_set: function (key, keyLength, value, valueLength) {
    try { window.localStorage.setItem(LB.str(key, keyLength), LB.str(value, valueLength)); return 1; } catch (e) { return 0; }
  },
  lb_storage_remove: function (key, length) {
    try { window.localStorage.removeItem(LB.str(key, length)); } catch (e) {}
  },

  // --- randomness ---
  lb_random: function () { return Math.random(); },
  lb_random_fill: function (ptr, length) {
    var secure = typeof crypto !== 'undefined' && crypto.getRandomValues;
    for (var at = 0; at < length; at += 65536) {
      var n = Math.min(65536, length - at);
      if (secure) crypto.getRandomValues(HEAPU8.subarray(ptr + at, ptr + at + n));
      else for (var i = 0; i < n; ++i) HEAPU8[ptr + at + i] = Math.floor(Math.random() * 256);
    }
  },
  lb_random_has_uuid: function () { return typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function' ? 1 : 0; },
  lb_random_uuid: function () { return LB.out(crypto.randomUUID()); },

  // --- Intl (formatters are cached: making one is slow) ---
  lb_intl_time_zone: function () {
    try { return LB.out(Intl.DateTimeFormat().resolvedOptions().timeZone || null); } catch (e) { return 0; }
  },
  lb_intl_hour_minute: function (zone, length, epochMs) {
    var name = LB.str(zone, length);
    try {
      if (!LB.hourMinute) LB.hourMinute = new Map();
      var format = LB.hourMinute.get(name);
      if (!format) {
        format = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit', timeZone: name });
        LB.hourMinute.set(name, format);
      }
      return LB.out(JSON.stringify(format.formatToParts(new Date(epochMs)).map(function (p) { return [p.type, p.value]; })));
    } catch (e) {
      return 0;  // RangeError: a zone the platform does not know
    }
  },
  lb_intl_region_name: function (code, length) {
    try {
      if (!Intl.DisplayNames) return 0;
      if (!LB.regions) LB.regions = new Intl.DisplayNames([navigator.language || 'en', 'en'], { type: 'region', fallback: 'none' });
      return LB.out(LB.regions.of(LB.str(code, length)) || null);
    } catch (e) {
      return 0;
    }
  },
  lb_intl_compare: function (a, aLength, b, bLength) {
    if (LB.collator === undefined) LB.collator = typeof Intl !== 'undefined' && Intl.Collator ? new Intl.Collator() : null;
    var x = LB.str(a, aLength), y = LB.str(b, bLength);
    var order = LB.collator ? LB.collator.compare(x, y) : (x < y ? -1 : x > y ? 1 : 0);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  },
  // style: the order of DateStyle in intl.h.
  lb_intl_format_date: function (epochMs, style) {
    if (!LB.dateFormats) LB.dateFormats = [];
    var options = [
      { year: 'numeric', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' },
      { year: 'numeric', month: 'long' },
      { month: 'short', day: 'numeric' },
      { weekday: 'short', month: 'short', day: 'numeric' },
      { weekday: 'long', year: 'numeric', month: 'long', day: 'numeric' },
      { hour: 'numeric', minute: '2-digit' },
    ][style];
    if (!options) return LB.out('');
    if (!LB.dateFormats[style]) LB.dateFormats[style] = new Intl.DateTimeFormat(undefined, options);
    try { return LB.out(LB.dateFormats[style].format(new Date(epochMs))); } catch (e) { return LB.out('Invalid Date'); }
  },
  lb_intl_parse_date: function (text, length) { return Date.parse(LB.str(text, length)); },
  lb_intl_upper: function (text, length) { return LB.out(LB.str(text, length).toLocaleUpperCase()); },
};

autoAddDeps(LibraryLanternbyPage, '$LB');
mergeInto(LibraryManager.library, LibraryLanternbyPage);
