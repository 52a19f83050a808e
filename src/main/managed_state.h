// Shared state registered once at start and reached by type from every command and handler.
#pragma once

#include <cassert>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace lanternby::host {

class ManagedState {
 public:
  // Registers the one object of its type; a second registration of the same type is refused.
  template <typename T>
  bool manage(std::unique_ptr<T> object) {
    auto [it, inserted] = m_objects.try_emplace(std::type_index(typeid(T)), nullptr);
    if (!inserted) return false;
    it->second = std::shared_ptr<void>(std::move(object));
    m_order.push_back(it->first);
    return true;
  }

  // Destroys every object, the last registered first. The host calls it when the run loop has
  // ended, while the windows and the command router still exist: state that runs threads of its own
  // (the authentication workers) is stopped before anything those threads might still call.
  void clear() {
    while (!m_order.empty()) {
      m_objects.erase(m_order.back());
      m_order.pop_back();
    }
  }

  ~ManagedState() { clear(); }

  template <typename T>
  T* tryGet() const {
    auto found = m_objects.find(std::type_index(typeid(T)));
    return found == m_objects.end() ? nullptr : static_cast<T*>(found->second.get());
  }

  template <typename T>
  T& get() const {
    T* object = tryGet<T>();
    assert(object);
    return *object;
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> m_objects;
  std::vector<std::type_index> m_order;
};

}  // namespace lanternby::host
