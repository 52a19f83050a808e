// What every window of the interface sets up before its first screen: the page title, the
// platform classes on the document root and the drag-region listener. It checks that the page
// holds its container ("stage" in the room window, "pill" in the pill window).
#pragma once

#include <memory>
#include <string_view>

#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr char kProductName[] = "Lanternby";
inline constexpr char kStageId[] = "stage";
inline constexpr char kPillId[] = "pill";
inline constexpr char kStageMissingError[] = "stage markup missing";

class WindowShell {
 public:
  // Fails with kStageMissingError when the page lacks the container.
  static Result<std::unique_ptr<WindowShell>> mount(Platform& platform, std::string_view containerId);

  NodeId container() const { return m_container; }

 private:
  WindowShell(NodeId container, Registration dragRegions)
      : m_container(container), m_dragRegions(std::move(dragRegions)) {}

  NodeId m_container;
  Registration m_dragRegions;
};

}  // namespace lanternby
