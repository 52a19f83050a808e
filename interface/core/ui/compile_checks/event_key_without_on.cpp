// Must not compile: an event handler under a key without "on" (it would listen for "ick").
#include "interface/core/ui/view.h"

void build(lanternby::ui::View& view) {
  view.el("button", {{"click", [] {}}});
}
