/*
 * Wraps one Boost.Asio io_context so that callers can queue work, timers and signal handlers.
 * Whatever they queue runs on the thread inside run() or runUntil(), one handler after another.
 * Both restart the context first, so a loop that was stopped can be driven again.
 */
#include "service/bots/client_loop.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

namespace lanternby::bots {

namespace asio = boost::asio;

struct ClientLoop::State {
  asio::io_context context;
  // Keeps run() from returning when nothing is queued, so an idle loop waits for more work.
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  std::unique_ptr<asio::signal_set> signals;
};

ClientLoop::ClientLoop() : m_state(std::make_unique<State>()) {}
ClientLoop::~ClientLoop() = default;

void ClientLoop::post(std::function<void()> work) { asio::post(m_state->context, std::move(work)); }

void ClientLoop::after(std::chrono::milliseconds delay, std::function<void()> work) {
  auto timer = std::make_shared<asio::steady_timer>(m_state->context, delay);
  // The handler owns its timer: without that copy the timer would be destroyed on return and its
  // wait cancelled.
  timer->async_wait([timer, work = std::move(work)](const boost::system::error_code& error) {
    if (!error) work();
  });
}

void ClientLoop::onSignal(std::function<void(int)> handler) {
  m_state->signals = std::make_unique<asio::signal_set>(m_state->context, SIGINT, SIGTERM);
  m_state->signals->async_wait([handler = std::move(handler)](const boost::system::error_code& error, int signal) {
    if (!error) handler(signal);
  });
}

void ClientLoop::run() {
  m_state->context.restart();
  m_state->context.run();
}

bool ClientLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  m_state->context.restart();
  m_state->context.poll();
  while (!done()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    m_state->context.run_one_for(deadline - now);
    // A handler that calls stop() does not end this wait; only done() or the deadline does.
    if (m_state->context.stopped()) m_state->context.restart();
  }
  return true;
}

void ClientLoop::stop() { m_state->context.stop(); }

asio::io_context& ClientLoop::context() { return m_state->context; }

}  // namespace lanternby::bots
