// One thread's event loop for presence clients (bots, the benchmark, protocol tests): timers,
// posted work and signals. Asio stays in client_loop.cpp and presence_socket.cpp.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace lanternby::bots {

class ClientLoop {
 public:
  ClientLoop();
  ~ClientLoop();
  ClientLoop(const ClientLoop&) = delete;
  ClientLoop& operator=(const ClientLoop&) = delete;

  void post(std::function<void()> work);
  void after(std::chrono::milliseconds delay, std::function<void()> work);
  // SIGINT and SIGTERM call onSignal once, on the loop.
  void onSignal(std::function<void(int)> handler);

  // Runs until stop().
  void run();
  // Runs until done() holds (checked after every handler) or the time is up; returns done().
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  void stop();

  boost::asio::io_context& context();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace lanternby::bots
