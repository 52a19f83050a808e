// The asynchronous runtime of the commands: each task gets a thread of its own, so a caller waiting
// for a running exchange never holds up another command. The destructor joins every thread.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace lanternby::auth {

class TaskRunner {
 public:
  TaskRunner() = default;
  ~TaskRunner();

  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void post(std::function<void()> task);

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void joinFinished();

  std::mutex m_lock;
  std::list<Worker> m_workers;
};

}  // namespace lanternby::auth
