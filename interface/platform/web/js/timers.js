// Clocks and the event loop. Ids come from C++ (the completion registry); each callback
// completes with status 0 and, for frames and idle callbacks, a number (the frame time,
// whether the idle deadline timed out).
var LibraryLanternbyTimers = {
  lb_clock_now: function () { return Date.now(); },
  lb_clock_monotonic: function () { return performance.now(); },

  lb_timer_set: function (id, ms, repeat) {
    var run = function () {
      if (!repeat) LB.timers.delete(id);
      LB.fire(id, 0, 0);
    };
    LB.timers.set(id, repeat ? setInterval(run, ms) : setTimeout(run, ms));
  },
  lb_timer_clear: function (id, repeat) {
    var handle = LB.timers.get(id);
    if (handle === undefined) return;
    LB.timers.delete(id);
    if (repeat) clearInterval(handle); else clearTimeout(handle);
  },
  lb_frame_request: function (id) {
    LB.frames.set(id, requestAnimationFrame(function (time) {
      LB.frames.delete(id);
      LB.fire(id, 0, time);
    }));
  },
  lb_frame_cancel: function (id) {
    var handle = LB.frames.get(id);
    if (handle === undefined) return;
    LB.frames.delete(id);
    cancelAnimationFrame(handle);
  },
  lb_idle_supported: function () { return typeof requestIdleCallback === 'function' ? 1 : 0; },
  lb_idle_request: function (id, timeoutMs) {
    LB.idle.set(id, requestIdleCallback(function (deadline) {
      LB.idle.delete(id);
      LB.fire(id, 0, deadline.didTimeout ? 1 : 0);
    }, timeoutMs > 0 ? { timeout: timeoutMs } : undefined));
  },
  lb_idle_cancel: function (id) {
    var handle = LB.idle.get(id);
    if (handle === undefined) return;
    LB.idle.delete(id);
    cancelIdleCallback(handle);
  },
};

autoAddDeps(LibraryLanternbyTimers, '$LB');
mergeInto(LibraryManager.library, LibraryLanternbyTimers);
