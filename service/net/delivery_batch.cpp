/*
 * Gathers frames and closes in a thread-local list while a batch is open, grouped by executor, and
 * posts each group as one task when the outermost batch ends. Three frames for connections on two
 * I/O threads thus cost two posts.
 */
#include "service/net/delivery_batch.h"

#include <boost/asio/post.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace lanternby::net {

namespace asio = boost::asio;

namespace {

struct Delivery {
  std::shared_ptr<DeliveryTarget> target;
  presence::SharedText text;                 // a frame, or...
  std::optional<presence::CloseCode> close;  // ...a close after the frames before it

  // Runs once only, since it moves the text out.
  void run() {
    if (close)
      target->deliverClose(*close);
    else
      target->deliverText(std::move(text));
  }
};

// What the open batch of this thread gathered, per I/O thread (there are only a few).
struct Gathered {
  int depth = 0;
  std::vector<std::pair<asio::any_io_executor, std::vector<Delivery>>> perThread;
};

thread_local Gathered t_gathered;

void deliver(const asio::any_io_executor& executor, Delivery delivery) {
  if (t_gathered.depth == 0) {
    asio::post(executor, [delivery = std::move(delivery)]() mutable { delivery.run(); });
    return;
  }
  // A linear search will do for so few executors. Appending to the one list per executor keeps a
  // close behind the frames sent before it.
  for (auto& [where, deliveries] : t_gathered.perThread) {
    if (where == executor) {
      deliveries.push_back(std::move(delivery));
      return;
    }
  }
  t_gathered.perThread.emplace_back(executor, std::vector<Delivery>{}).second.push_back(std::move(delivery));
}

}  // namespace

DeliveryBatch::DeliveryBatch() { ++t_gathered.depth; }

DeliveryBatch::~DeliveryBatch() {
  // An inner batch leaves its deliveries for the outermost one.
  if (--t_gathered.depth > 0) return;
  // Taken out of the thread-local first, so the next batch on this thread starts empty.
  auto perThread = std::move(t_gathered.perThread);
  t_gathered.perThread.clear();
  for (auto& [executor, deliveries] : perThread) {
    asio::post(executor, [deliveries = std::move(deliveries)]() mutable {
      for (auto& delivery : deliveries) delivery.run();
    });
  }
}

void DeliveryBatch::send(const asio::any_io_executor& executor, std::shared_ptr<DeliveryTarget> target,
                         presence::SharedText text) {
  deliver(executor, {std::move(target), std::move(text), std::nullopt});
}

void DeliveryBatch::close(const asio::any_io_executor& executor, std::shared_ptr<DeliveryTarget> target,
                          presence::CloseCode code) {
  deliver(executor, {std::move(target), nullptr, code});
}

}  // namespace lanternby::net
