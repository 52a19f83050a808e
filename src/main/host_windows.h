// The host's windows by label, with a generation per window that moves on whenever its page is
// replaced, so that late answers meant for an old page are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../platform/shell.h"

namespace lanternby::host {

class HostWindows {
 public:
  void add(platform::Window& window) { m_entries.push_back({&window, 1}); }
  platform::Window* find(std::string_view label) const {
    for (auto& entry : m_entries) {
      if (entry.window->label() == label) return entry.window;
    }
    return nullptr;
  }
  std::uint64_t generation(std::string_view label) const {
    for (auto& entry : m_entries) {
      if (entry.window->label() == label) return entry.generation;
    }
    return 0;
  }
  void pageReplaced(std::string_view label) {
    for (auto& entry : m_entries) {
      if (entry.window->label() == label) ++entry.generation;
    }
  }
  std::vector<platform::Window*> all() const {
    std::vector<platform::Window*> windows;
    for (auto& entry : m_entries) windows.push_back(entry.window);
    return windows;
  }

 private:
  struct Entry {
    platform::Window* window;
    std::uint64_t generation;
  };
  std::vector<Entry> m_entries;
};

}  // namespace lanternby::host
