// A stand-in for the video service's IFrame Player API, for test runs only: the same YT.Player
// calls and events, playing one small local clip. The video id "errorVideo1" fails with 100 (not
// found), "blockedPlay" refuses to start as a browser's autoplay rule would.
(function () {
  "use strict";
  var CLIP = "/v1/youtube-player/stand-in/clip.mp4";
  var State = { UNSTARTED: -1, ENDED: 0, PLAYING: 1, PAUSED: 2, BUFFERING: 3, CUED: 5 };

  function Player(elementId, options) {
    var events = options.events || {};
    var target = document.getElementById(elementId);
    var video = document.createElement("video");
    var state = State.UNSTARTED;
    var volume = 100;
    video.src = CLIP;
    video.preload = "auto";
    video.playsInline = true;
    video.style.width = "100%";
    video.style.height = "100%";
    video.setAttribute("data-video-id", options.videoId);
    target.replaceWith(video);
    this.video = video;

    function emit(name, data) { if (typeof events[name] === "function") events[name]({ target: self, data: data }); }
    function setState(next) {
      if (next === state) return;
      state = next;
      emit("onStateChange", next);
    }
    var self = this;
    this.getPlayerState = function () { return state; };
    this.getCurrentTime = function () { return video.currentTime || 0; };
    this.getDuration = function () { return isFinite(video.duration) ? video.duration : 0; };
    this.getPlaybackRate = function () { return video.playbackRate; };
    this.getVolume = function () { return volume; };
    this.setVolume = function (value) { volume = Math.min(100, Math.max(0, value)); video.volume = volume / 100; };
    this.isMuted = function () { return video.muted; };
    this.mute = function () { video.muted = true; };
    this.unMute = function () { video.muted = false; };
    this.seekTo = function (seconds) { video.currentTime = seconds; };
    this.playVideo = function () {
      if (options.videoId === "blockedPlay") return emit("onAutoplayBlocked");
      var started = video.play();
      if (started && started.catch) started.catch(function (error) {
        if (error && error.name === "NotAllowedError") emit("onAutoplayBlocked");
      });
    };
    this.pauseVideo = function () { video.pause(); };
    this.stopVideo = function () { video.pause(); video.currentTime = 0; setState(State.CUED); };
    this.destroy = function () { video.pause(); video.removeAttribute("src"); video.load(); video.remove(); };

    video.addEventListener("playing", function () { setState(State.PLAYING); });
    video.addEventListener("pause", function () { if (!video.ended && state !== State.CUED) setState(State.PAUSED); });
    video.addEventListener("waiting", function () { setState(State.BUFFERING); });
    video.addEventListener("ended", function () { setState(State.ENDED); });
    video.addEventListener("loadedmetadata", function () {
      if (options.videoId === "errorVideo1") return emit("onError", 100);
      setState(State.CUED);
      emit("onReady");
    }, { once: true });
  }

  window.YT = { Player: Player, PlayerState: State };
  setTimeout(function () { if (typeof window.onYouTubeIframeAPIReady === "function") window.onYouTubeIframeAPIReady(); }, 0);
})();
