// The desktop app's video bridge: runs the video service's player inside this page and speaks
// to the app's page (our parent) through window messages on one channel, named by the fragment.
(function () {
  "use strict";
  var SOURCE = "lanternby-youtube-bridge";
  var channel = location.hash.slice(1);
  var app = window.parent;
  if (!/^[0-9a-f]{32}$/.test(channel) || !app || app === window) return;

  var player = null;
  var ready = false;
  var loading = false;
  var lastState = null;
  var metricsTimer = 0;

  function post(type, fields) {
    var message = { source: SOURCE, channel: channel, type: type };
    for (var key in fields) if (Object.prototype.hasOwnProperty.call(fields, key)) message[key] = fields[key];
    app.postMessage(message, "*");  // nothing secret travels: figures and states only
  }
  function finite(value, fallback) { return typeof value === "number" && isFinite(value) ? value : fallback; }
  function unit(value) { return Math.min(1, Math.max(0, value)); }

  function sendMetrics() {
    if (!player || !ready) return;
    post("metrics", {
      currentTime: finite(player.getCurrentTime(), 0),
      duration: finite(player.getDuration(), 0),
      state: finite(player.getPlayerState(), -1),
      playbackRate: finite(player.getPlaybackRate(), 1),
      volume: unit(finite(player.getVolume(), 100) / 100),
      muted: !!player.isMuted(),
    });
  }

  function withPlayerApi(then) {
    if (window.YT && window.YT.Player) return then();
    window.onYouTubeIframeAPIReady = then;
    var script = document.createElement("script");
    script.src = document.documentElement.getAttribute("data-player-api");
    script.onerror = function () { post("error", { code: 2 }); };
    document.head.appendChild(script);
  }

  function init(videoId) {
    if (loading || typeof videoId !== "string" || !/^[A-Za-z0-9_-]{11}$/.test(videoId)) return;
    loading = true;
    withPlayerApi(function () {
      player = new window.YT.Player("player", {
        videoId: videoId,
        width: "100%",
        height: "100%",
        playerVars: { autoplay: 0, controls: 0, disablekb: 1, enablejsapi: 1, fs: 0, iv_load_policy: 3, playsinline: 1,
                      rel: 0 },
        events: {
          onReady: function () {
            if (ready) return;  // "ready" is said exactly once
            ready = true;
            post("ready", {});
            metricsTimer = setInterval(sendMetrics, 250);
          },
          onStateChange: function (event) {
            if (event.data === lastState) return;
            lastState = event.data;
            post("state", { state: event.data });
          },
          onError: function (event) { post("error", { code: event.data }); },
          onAutoplayBlocked: function () { post("autoplay-blocked", {}); },
        },
      });
    });
  }

  function setVolume(value) {
    if (typeof value === "number" && isFinite(value)) player.setVolume(Math.round(unit(value) * 100));
  }
  function setMuted(muted) {
    if (muted === true) player.mute();
    else if (muted === false) player.unMute();
  }

  function handle(message) {
    if (message.type === "init") return init(message.videoId);
    if (message.type === "destroy") {
      clearInterval(metricsTimer);
      if (player) player.destroy();
      player = null;
      ready = false;
      return;
    }
    if (!player || !ready) return;
    switch (message.type) {
      case "play": player.playVideo(); break;
      case "pause": player.pauseVideo(); break;
      case "stop": player.stopVideo(); break;
      case "seek":
        if (typeof message.seconds === "number" && isFinite(message.seconds)) player.seekTo(Math.max(0, message.seconds), true);
        break;
      case "volume": setVolume(message.value); break;
      case "mute": setMuted(message.muted); break;
      case "audio": setVolume(message.value); setMuted(message.muted); break;
    }
  }

  window.addEventListener("message", function (event) {
    var message = event.data;
    if (event.source !== app || !message || typeof message !== "object") return;
    if (message.source !== SOURCE || message.channel !== channel) return;
    handle(message);
  });
  post("bridge-ready", { protocol: 3, capabilities: ["atomic-audio"] });
})();
