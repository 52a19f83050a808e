/*
 * Starts one thread per posted task and keeps it in a list until it is joined, either by a later
 * post that finds its finished flag set or by the destructor.
 */
#include "task_runner.h"

#include <atomic>

namespace lanternby::auth {

TaskRunner::~TaskRunner() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(m_lock);
    workers.swap(m_workers);
  }
  for (Worker& worker : workers) worker.thread.join();
}

void TaskRunner::post(std::function<void()> task) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([task = std::move(task), finished] {
    task();
    finished->store(true);
  });
  std::lock_guard lock(m_lock);
  // Joining here keeps finished threads from piling up; a flagged thread has already returned from
  // its task, so the join under the lock is brief.
  joinFinished();
  m_workers.push_back({std::move(thread), std::move(finished)});
}

void TaskRunner::joinFinished() {
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = m_workers.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace lanternby::auth
