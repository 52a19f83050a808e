#include "service/net/server.h"
#include "service/net/delivery_batch.h"
#include "service/net/repeating_timer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <thread>
#include <vector>

namespace lanternby::net {

namespace asio = boost::asio;

struct EventLoop::State {
  asio::io_context context{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  std::vector<std::shared_ptr<asio::steady_timer>> timers;
  std::thread thread;
  std::thread::id threadId;
};

EventLoop::EventLoop() : m_state(std::make_unique<State>()) {}

EventLoop::~EventLoop() { stop(); }

// Each task's frames reach the I/O threads in one hand-over per thread, when the task ends.
void EventLoop::post(std::function<void()> fn) {
  asio::post(m_state->context, [fn = std::move(fn)] {
    DeliveryBatch batch;
    fn();
  });
}

void EventLoop::every(std::chrono::milliseconds period, std::function<void()> fn) {
  auto timer = std::make_shared<asio::steady_timer>(m_state->context);
  m_state->timers.push_back(timer);
  post(repeatOn(timer, period, [fn = std::move(fn)] {
    DeliveryBatch batch;
    fn();
  }));
}

void EventLoop::start() {
  m_state->thread = std::thread([this] {
    m_state->threadId = std::this_thread::get_id();
    m_state->context.run();
  });
}

void EventLoop::stop() {
  if (!m_state->thread.joinable()) return;
  // Work posted before this point still runs; the timers and the loop end after it.
  asio::post(m_state->context, [this] {
    for (auto& timer : m_state->timers) timer->cancel();
    m_state->context.stop();
  });
  m_state->thread.join();
}

bool EventLoop::runningInLoop() const { return std::this_thread::get_id() == m_state->threadId; }

}  // namespace lanternby::net
