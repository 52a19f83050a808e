// ListenerList: the listeners of one kind of news, each added with a Registration that removes it.
//
//   ListenerList<const StageRect&> m_resized;
//   Registration off = m_resized.add([](const StageRect& rect) { ... });
//   m_resized.notify(rect);
//
// notify() calls the listeners in the order they were added. A listener may add or remove
// listeners, or destroy the owner of the list: one removed meanwhile is not called, one added
// meanwhile hears the next notification, and nothing is touched after the list is gone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "registration.h"

namespace lanternby {

template <class... Args>
class ListenerList {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerList() = default;
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;

  [[nodiscard]] Registration add(Listener listener) {
    std::uint64_t id = m_state->nextId++;
    m_state->entries.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
    std::weak_ptr<State> weak = m_state;
    return Registration([weak, id] {
      if (auto state = weak.lock()) state->remove(id);
    });
  }

  void notify(Args... args) {
    auto snapshot = m_state->entries;
    std::weak_ptr<State> weak = m_state;
    for (const auto& [id, listener] : snapshot) {
      auto state = weak.lock();
      if (!state) return;
      if (state->contains(id)) (*listener)(args...);
    }
  }

  void clear() { m_state->entries.clear(); }
  bool empty() const { return m_state->entries.empty(); }
  std::size_t size() const { return m_state->entries.size(); }

 private:
  struct State {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> entries;
    std::uint64_t nextId = 1;
    bool contains(std::uint64_t id) const {
      return std::any_of(entries.begin(), entries.end(), [id](const auto& entry) { return entry.first == id; });
    }
    void remove(std::uint64_t id) {
      std::erase_if(entries, [id](const auto& entry) { return entry.first == id; });
    }
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace lanternby
