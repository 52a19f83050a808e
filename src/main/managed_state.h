// Shared state registered once at start and reached by type from every command and handler.
#pragma once

#include <cassert>
#include <map>
#include <memory>
#include <typeindex>

namespace lanternby::host {

class ManagedState {
 public:
  // Registers the one object of its type; a second registration of the same type is refused.
  template <typename T>
  bool manage(std::unique_ptr<T> object) {
    auto [it, inserted] = m_objects.try_emplace(std::type_index(typeid(T)), nullptr);
    if (!inserted)
      return false;
    it->second = std::shared_ptr<void>(std::move(object));
    return true;
  }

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
};

}  // namespace lanternby::host
