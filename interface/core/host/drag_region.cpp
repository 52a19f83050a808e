/*
 * Lets marked elements move the host's window. Marking only sets an attribute, and a single
 * listener on the document looks it up at each press, so elements marked or added after the
 * listener was installed work as well. The drag itself is left to the host, which is sent one
 * command per accepted press.
 */
#include "drag_region.h"

#include "interface/core/host/host.h"

namespace lanternby {

namespace {

// What a press may land on without moving the window: the controls inside a drag region.
constexpr char kControls[] =
    "button, a, input, textarea, select, label, [contenteditable], [role=button], [role=link], "
    "[role=slider], [role=switch], [role=tab], [role=menuitem], [role=option], [role=textbox]";

}  // namespace

void markDragRegion(ui::Element element) {
  if (element) element.setAttr(host_wire::kDragRegionAttribute, "");
}

bool isDragRegion(const ui::Element& element) {
  // The attribute is set with an empty value, so its presence is what counts, not its text.
  return element && element.attr(host_wire::kDragRegionAttribute).has_value();
}

Registration installDragRegions(Platform& platform) {
  if (!isInHost(platform)) return {};
  Dom& dom = platform.dom;
  return dom.listen(kDocumentTarget, "pointerdown", [&platform, &dom](DomEvent& event) {
    if (event.button != 0 || !event.isPrimary || event.defaultPrevented) return;
    if (event.pointerType == "touch") return;
    // These targets are not elements, so there is nothing to search upwards from.
    if (event.target == 0 || event.target == kDocumentTarget || event.target == kWindowTarget) return;
    std::string selector = std::string("[") + host_wire::kDragRegionAttribute + "], " + kControls;
    // Looks for a region or a control in one search, so whichever is nearer to the press decides.
    // A button inside a marked bar is found before the bar and has no drag attribute, so the press
    // stays with the button; a press on plain text finds the bar and starts the drag.
    NodeId nearest = dom.closest(event.target, selector);
    if (!nearest || !dom.getAttribute(nearest, host_wire::kDragRegionAttribute)) return;
    invokeCommand(platform, host_wire::kStartWindowDragCommand, [](Result<Json>) {});
  });
}

}  // namespace lanternby
