/*
 * Passes messages through a mutex-guarded queue to one thread, which takes all that is waiting and
 * stores it as a single batch.
 */
#include "service/storage/room_message_writer.h"

#include <cstdio>
#include <vector>

namespace lanternby {

// The thread starts using the other members at once, so m_thread must stay declared last.
RoomMessageWriter::RoomMessageWriter(RoomMessageStore& store) : m_store(store), m_thread([this] { run(); }) {}

RoomMessageWriter::~RoomMessageWriter() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

void RoomMessageWriter::enqueue(StoredRoomMessage message) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(message));
  }
  m_wake.notify_one();
}

void RoomMessageWriter::flush() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

void RoomMessageWriter::run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    // Stopping ends the loop only once the queue is empty.
    if (m_queue.empty() && m_stopping) return;
    std::vector<StoredRoomMessage> batch(std::make_move_iterator(m_queue.begin()),
                                         std::make_move_iterator(m_queue.end()));
    m_queue.clear();
    // Set before unlocking, so flush() cannot take the emptied queue for finished work while the
    // batch is being stored.
    m_writing = true;
    lock.unlock();
    if (auto stored = m_store.recordAll(batch); !stored)
      std::fprintf(stderr, "lanternby-service: %zu room messages not kept: %s\n", batch.size(),
                   stored.error().code.c_str());
    lock.lock();
    m_writing = false;
    if (m_queue.empty()) m_idle.notify_all();
  }
}

}  // namespace lanternby
