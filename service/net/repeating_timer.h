#pragma once

// A timer that runs a function every period until it is cancelled or destroyed. Holders keep
// the timer; the chain of waits holds it only weakly, so dropping or cancelling it ends it.

#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace lanternby::net {

// Returns the step that arms the first wait; the caller runs it at once or posts it onto the
// timer's loop.
inline std::function<void()> repeatOn(const std::shared_ptr<boost::asio::steady_timer>& timer,
                                      std::chrono::milliseconds period, std::function<void()> fn) {
  auto tick = std::make_shared<std::function<void()>>();
  std::weak_ptr<boost::asio::steady_timer> weakTimer = timer;
  *tick = [weakTimer, period, fn = std::move(fn), weakTick = std::weak_ptr(tick)] {
    auto timer = weakTimer.lock();
    auto tick = weakTick.lock();
    if (!timer || !tick) return;
    timer->expires_after(period);
    timer->async_wait([tick, fn](const boost::system::error_code& error) {
      if (error) return;
      fn();
      (*tick)();
    });
  };
  return [tick] { (*tick)(); };
}

}  // namespace lanternby::net
