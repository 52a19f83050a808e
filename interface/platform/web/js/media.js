// HTMLMediaElement: play() with its promise, pause(), load() and the playback properties. A
// handle that is not a media element reads as a paused, empty element and ignores writes.
var LibraryLanternbyMedia = {
  $LBMedia__deps: ['$LB'],
  $LBMedia: {
    // The order of MediaProperty in web_media.cpp.
    properties: ['paused', 'seeking', 'readyState', 'duration', 'currentTime', 'volume', 'muted', 'loop'],
    element: function (id) {
      var node = LB.nodeOf(id);
      return node && typeof node.play === 'function' ? node : null;
    },
  },
  // Completes with 1 when playback started, 2 when the autoplay rules refused it, 0 otherwise.
  lb_media_play__deps: ['$LB', '$LBMedia'],
  lb_media_play: function (id, completion) {
    var media = LBMedia.element(id);
    if (!media) { setTimeout(function () { LB.fire(completion, 0, 0, 'not a media element', null); }, 0); return; }
    var settled = function (status, reason) { LB.fire(completion, status, 0, reason, null); };
    try {
      var promise = media.play();
      if (!promise || typeof promise.then !== 'function') { setTimeout(function () { settled(1, null); }, 0); return; }
      promise.then(function () { settled(1, null); }, function (e) {
        settled(e && e.name === 'NotAllowedError' ? 2 : 0, e && e.name ? e.name : 'play failed');
      });
    } catch (e) {
      setTimeout(function () { settled(0, e && e.name ? e.name : 'play failed'); }, 0);
    }
  },
  // which: 0 pause, 1 load
  lb_media_call__deps: ['$LBMedia'],
  lb_media_call: function (id, which) {
    var media = LBMedia.element(id);
    if (!media) return;
    if (which === 0) media.pause(); else media.load();
  },
  lb_media_get__deps: ['$LBMedia'],
  lb_media_get: function (id, property) {
    var media = LBMedia.element(id), name = LBMedia.properties[property];
    if (!media || !name) return name === 'paused' ? 1 : name === 'duration' ? NaN : 0;
    var value = media[name];
    return typeof value === 'boolean' ? (value ? 1 : 0) : Number(value);
  },
  // Returns 0 when the element threw (an out-of-range volume, a seek it cannot take).
  lb_media_set__deps: ['$LBMedia'],
  lb_media_set: function (id, property, value) {
    var media = LBMedia.element(id), name = LBMedia.properties[property];
    if (!media || !name) return 0;
    try {
      media[name] = name === 'muted' || name === 'loop' ? value !== 0 : value;
      return 1;
    } catch (e) {
      return 0;
    }
  },
};

mergeInto(LibraryManager.library, LibraryLanternbyMedia);
