#pragma once

// Frames the hub sends during one of its tasks go to the I/O threads in one hand-over each when
// the task ends, instead of one cross-thread post (and wake-up) per frame and connection.
// Internal to service/net.

#include "service/presence/hub.h"

#include <boost/asio/any_io_executor.hpp>

#include <memory>

namespace lanternby::net {

// A connection that takes frames on its own I/O thread.
class DeliveryTarget {
 public:
  virtual ~DeliveryTarget() = default;
  virtual void deliverText(presence::SharedText) = 0;
  virtual void deliverClose(presence::CloseCode) = 0;
};

// Open while a hub task runs (nested ones join the outermost). Without an open batch on the
// calling thread, send() and close() post at once.
class DeliveryBatch {
 public:
  DeliveryBatch();
  ~DeliveryBatch();  // hands what was gathered to each I/O thread, in order
  DeliveryBatch(const DeliveryBatch&) = delete;
  DeliveryBatch& operator=(const DeliveryBatch&) = delete;

  // Runs target->deliverText(text) on `executor` (the target's own I/O thread), after
  // everything sent to it before from this thread.
  static void send(const boost::asio::any_io_executor& executor, std::shared_ptr<DeliveryTarget> target,
                   presence::SharedText text);
  static void close(const boost::asio::any_io_executor& executor, std::shared_ptr<DeliveryTarget> target,
                    presence::CloseCode code);
};

}  // namespace lanternby::net
