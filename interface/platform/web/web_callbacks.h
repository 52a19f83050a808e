// The completion registry: every piece of asynchronous JS work (a timer, a fetch, a socket's
// events, a key operation) completes through one exported entry point, lb_web_complete(id, ...),
// which finds the C++ callback registered under that id. One-shot callbacks are removed before
// they run; a callback may remove itself or others while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace lanternby::web {

struct Completion {
  int status = 0;
  double number = 0;
  std::optional<std::string> a, b;
};

class Callbacks {
 public:
  using Callback = std::function<void(Completion&)>;

  static Callbacks& instance();

  std::uint32_t add(Callback callback, bool once);
  void remove(std::uint32_t id);
  bool has(std::uint32_t id) const { return m_entries.count(id) != 0; }
  void complete(std::uint32_t id, Completion& completion);

 private:
  struct Entry {
    std::shared_ptr<Callback> callback;
    bool once;
  };
  std::unordered_map<std::uint32_t, Entry> m_entries;
  std::uint32_t m_next = 1;
};

}  // namespace lanternby::web
