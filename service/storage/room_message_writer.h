// Writes room messages in the background, many per transaction, so the presence hub never waits
// for the disk when someone speaks. What is queued is written before the writer goes away.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "service/storage/room_message_store.h"

namespace lanternby {

class RoomMessageWriter {
 public:
  explicit RoomMessageWriter(RoomMessageStore&);
  ~RoomMessageWriter();
  RoomMessageWriter(const RoomMessageWriter&) = delete;
  RoomMessageWriter& operator=(const RoomMessageWriter&) = delete;

  void enqueue(StoredRoomMessage);
  // Blocks until everything queued so far is stored (for tests and shutdown).
  void flush();

 private:
  void run();

  RoomMessageStore& m_store;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<StoredRoomMessage> m_queue;
  bool m_writing = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace lanternby
