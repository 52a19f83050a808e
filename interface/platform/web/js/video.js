// Video elements: the playback rate and per-frame callbacks.
var LibraryLanternbyVideo = {
  $lbVideo: function (id) {
    var node = LB.nodeOf(id);
    return typeof HTMLVideoElement === 'function' && node instanceof HTMLVideoElement ? node : null;
  },
  lb_video_rate: function (id, rate) {
    var v = lbVideo(id);
    if (v) try { v.playbackRate = rate; v.defaultPlaybackRate = rate; } catch (e) {}
  },
  lb_video_frame_supported: function () {
    return typeof HTMLVideoElement === 'function' && 'requestVideoFrameCallback' in HTMLVideoElement.prototype ? 1 : 0;
  },
  // Fires `callback` for every presented frame until lb_page_unwatch(callback).
  lb_video_frames: function (id, callback) {
    var video = lbVideo(id);
    if (!video || !video.requestVideoFrameCallback) return 0;
    var handle = 0, active = true;
    var next = function (now, metadata) {
      if (!active) return;
      handle = video.requestVideoFrameCallback(next);
      LB.fire(callback, metadata.presentedFrames | 0, metadata.mediaTime);
    };
    handle = video.requestVideoFrameCallback(next);
    LB.watchers.set(callback, function () {
      active = false;
      video.cancelVideoFrameCallback(handle);
    });
    return 1;
  },
};

autoAddDeps(LibraryLanternbyVideo, '$LB');
LibraryLanternbyVideo.lb_video_rate__deps.push('$lbVideo');
LibraryLanternbyVideo.lb_video_frames__deps.push('$lbVideo');
mergeInto(LibraryManager.library, LibraryLanternbyVideo);
