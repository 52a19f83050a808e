// Window messages to and from embedded frames, intersection observers, and the video service's
// player API (its script loaded once per page, players created in host elements).
var LibraryLanternbyFrames = {
  $LBFrames__deps: ['$LB'],
  $LBFrames: {
    // Made on first use: a library object's members are written out as source, which a Map
    // does not survive.
    watcherMap: null,  // callback id -> { stop: function }
    playerMap: null,   // player id -> { player, container }
    watchers: function () { return LBFrames.watcherMap || (LBFrames.watcherMap = new Map()); },
    players: function () { return LBFrames.playerMap || (LBFrames.playerMap = new Map()); },
    nextPlayer: 1,
    lastError: '',
    apiWaiters: [],
    apiMark: 'youtube-api',
    settleApi: function (status) {
      var waiters = LBFrames.apiWaiters;
      LBFrames.apiWaiters = [];
      waiters.forEach(function (id) { LB.fire(id, status, 0, null, null); });
    },
    markedScript: function () {
      return document.querySelector('script[data-immersive-screen="' + LBFrames.apiMark + '"]');
    },
  },

  lb_frame_post__deps: ['$LB'],
  lb_frame_post: function (frame, json, jsonLength, origin, originLength) {
    var node = LB.nodeOf(frame);
    if (!node || !node.contentWindow) return;
    var value;
    try { value = JSON.parse(LB.str(json, jsonLength)); } catch (e) { return; }
    try { node.contentWindow.postMessage(value, LB.str(origin, originLength)); } catch (e) {}
  },
  // Only messages whose source is this frame's window reach the callback.
  lb_frame_listen__deps: ['$LB', '$LBFrames'],
  lb_frame_listen: function (frame, callback) {
    var node = LB.nodeOf(frame);
    if (!node) return;
    var handler = function (event) {
      if (!node.contentWindow || event.source !== node.contentWindow) return;
      var json = 'null';
      try { json = JSON.stringify(event.data === undefined ? null : event.data); } catch (e) {}
      LB.fire(callback, 1, 0, String(event.origin), json);
    };
    window.addEventListener('message', handler);
    LBFrames.watchers().set(callback, { stop: function () { window.removeEventListener('message', handler); } });
  },
  lb_frame_unlisten__deps: ['$LBFrames'],
  lb_frame_unlisten: function (callback) {
    var watcher = LBFrames.watchers().get(callback);
    if (!watcher) return;
    LBFrames.watchers().delete(callback);
    watcher.stop();
  },
  lb_intersection_observe__deps: ['$LB', '$LBFrames'],
  lb_intersection_observe: function (target, thresholds, length, callback) {
    var node = LB.nodeOf(target);
    if (!node) return;
    if (typeof IntersectionObserver !== 'function') {  // nothing to observe with: report it in view
      setTimeout(function () { if (LBFrames.watchers().has(callback)) LB.fire(callback, 1, 1, null, null); }, 0);
      LBFrames.watchers().set(callback, { stop: function () {} });
      return;
    }
    var list = [0];
    try { list = JSON.parse(LB.str(thresholds, length)); } catch (e) {}
    var observer = new IntersectionObserver(function (entries) {
      var last = entries[entries.length - 1];
      if (last) LB.fire(callback, 1, last.isIntersecting || last.intersectionRatio > 0 ? last.intersectionRatio : 0, null, null);
    }, { threshold: list });
    observer.observe(node);
    LBFrames.watchers().set(callback, { stop: function () { observer.disconnect(); } });
  },

  // Completes with 1 loaded, 2 loaded without a player constructor, 0 script failed.
  lb_vs_load_api__deps: ['$LB', '$LBFrames'],
  lb_vs_load_api: function (url, length, callback) {
    var yt = window.YT;
    if (yt && typeof yt.Player === 'function') {
      setTimeout(function () { LB.fire(callback, 1, 0, null, null); }, 0);
      return;
    }
    LBFrames.apiWaiters.push(callback);
    if (LBFrames.apiWaiters.length > 1 && LBFrames.markedScript()) return;
    var previous = window.onYouTubeIframeAPIReady;
    window.onYouTubeIframeAPIReady = function () {
      if (typeof previous === 'function') { try { previous(); } catch (e) {} }
      LBFrames.settleApi(window.YT && typeof window.YT.Player === 'function' ? 1 : 2);
    };
    var script = LBFrames.markedScript();
    if (script) return;  // someone else added it: wait for its ready callback
    script = document.createElement('script');
    script.dataset.immersiveScreen = LBFrames.apiMark;
    script.async = true;
    script.src = LB.str(url, length);
    script.onerror = function () {
      script.remove();
      LBFrames.settleApi(0);
    };
    document.head.appendChild(script);
  },
  lb_vs_forget_api__deps: ['$LBFrames'],
  lb_vs_forget_api: function () {
    var script = LBFrames.markedScript();
    if (script && !(window.YT && typeof window.YT.Player === 'function')) script.remove();
    LBFrames.apiWaiters = [];
  },
  // Event kinds: 1 ready, 2 state, 3 error, 4 autoplay blocked. Returns 0 when the constructor threw.
  lb_vs_create__deps: ['$LB', '$LBFrames'],
  lb_vs_create: function (hostId, hostLength, videoId, videoLength, vars, varsLength, callback) {
    var id = LBFrames.nextPlayer++;
    var host = document.getElementById(LB.str(hostId, hostLength));
    var container = host ? host.parentNode : null;
    var playerVars = {};
    try { playerVars = JSON.parse(LB.str(vars, varsLength)); } catch (e) {}
    var live = function () { return LBFrames.players().has(id); };
    try {
      var player = new window.YT.Player(LB.str(hostId, hostLength), {
        videoId: LB.str(videoId, videoLength),
        width: '100%',
        height: '100%',
        playerVars: playerVars,
        events: {
          onReady: function () { if (live()) LB.fire(callback, 1, 0, null, null); },
          onStateChange: function (e) { if (live()) LB.fire(callback, 2, Number(e && e.data), null, null); },
          onError: function (e) { if (live()) LB.fire(callback, 3, Number(e && e.data) || 0, null, null); },
          onAutoplayBlocked: function () { if (live()) LB.fire(callback, 4, 0, null, null); },
        },
      });
      LBFrames.players().set(id, { player: player, container: container });
      return id;
    } catch (e) {
      LBFrames.lastError = e && e.message ? String(e.message) : '';
      return 0;
    }
  },
  lb_vs_last_error__deps: ['$LB', '$LBFrames'],
  lb_vs_last_error: function () { return LB.out(LBFrames.lastError); },
  // Commands in the order of VideoCommand.
  lb_vs_command__deps: ['$LBFrames'],
  lb_vs_command: function (id, command, value) {
    var entry = LBFrames.players().get(id);
    if (!entry) return;
    var p = entry.player;
    var call = function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      if (typeof p[name] === 'function') { try { return p[name].apply(p, args); } catch (e) {} }
    };
    switch (command) {
      case 0: call('playVideo'); break;
      case 1: call('pauseVideo'); break;
      case 2: call('stopVideo'); break;
      case 3: call('seekTo', value, true); break;
      case 4: call('setVolume', value); break;
      case 5: call('mute'); break;
      case 6: call('unMute'); break;
      case 7: call('unloadModule', 'captions'); call('unloadModule', 'cc'); break;
    }
  },
  // Readings in the order of VideoReading.
  lb_vs_read__deps: ['$LBFrames'],
  lb_vs_read: function (id, reading) {
    var entry = LBFrames.players().get(id);
    if (!entry) return NaN;
    var names = ['getCurrentTime', 'getDuration', 'getPlayerState', 'getPlaybackRate', 'getVolume', 'isMuted'];
    var p = entry.player, name = names[reading];
    if (!name || typeof p[name] !== 'function') return NaN;
    try {
      var value = p[name]();
      return typeof value === 'boolean' ? (value ? 1 : 0) : Number(value);
    } catch (e) {
      return NaN;
    }
  },
  // The player's frame, or what the player put in its container in the host element's place.
  lb_vs_frame__deps: ['$LB', '$LBFrames'],
  lb_vs_frame: function (id) {
    var entry = LBFrames.players().get(id);
    if (!entry) return 0;
    var frame = null;
    if (typeof entry.player.getIframe === 'function') { try { frame = entry.player.getIframe(); } catch (e) {} }
    if (!frame && entry.container) frame = entry.container.firstElementChild;
    return LB.idOf(frame);
  },
  lb_vs_destroy__deps: ['$LBFrames'],
  lb_vs_destroy: function (id) {
    var entry = LBFrames.players().get(id);
    if (!entry) return;
    LBFrames.players().delete(id);
    if (typeof entry.player.destroy === 'function') { try { entry.player.destroy(); } catch (e) {} }
  },
};

mergeInto(LibraryManager.library, LibraryLanternbyFrames);
