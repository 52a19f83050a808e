/*
 * Shows a panel on a scrim over the stage and copies the visual viewport into CSS variables there
 * while it is open. Escape or a click on the scrim goes through dismiss(), which closes and then
 * calls m_onClosed. close() alone, as in the destructor, reports nothing.
 */
#include "room_dialog.h"

#include "css_number.h"

namespace lanternby::room {

namespace {
constexpr const char* kViewportVariables[] = {"--room-visual-left", "--room-visual-top", "--room-visual-width",
                                              "--room-visual-height"};
}  // namespace

RoomDialog::RoomDialog(Platform& platform, NodeId stage, UpdateReadiness* readiness)
    : Region(platform), m_platform(platform), m_stage(platform.dom, stage), m_readiness(readiness) {}

RoomDialog::~RoomDialog() { close(); }

void RoomDialog::present(ui::Element panel, bool light) {
  if (m_readiness) m_blocker = m_readiness->holdUpdateBlocker(update_blocker::kRoomDialog);
  // Clicks inside the panel do not reach the scrim.
  listen(panel, "click", [](DomEvent& event) { event.stopPropagation(); });
  m_scrim =
      el("div",
         {{"class", ui::classes({kAskScrimClass, {"ask-scrim--light", light}})}, {"onclick", [this] { dismiss(); }}},
         {panel});
  setRoot(m_scrim);
  mount(m_stage);
  m_open = true;
  applyViewport();
  m_viewportWatch = m_platform.page.onVisualViewportChange([this] { applyViewport(); });
  nextFrame([this](double) { m_scrim.addClass("ask-scrim--in"); });
  listen(kDocumentTarget, "keydown", [this](DomEvent& event) {
    if (!m_open) return;
    // onKey may end this dialog, so the token is asked before m_open is read again.
    Liveness::Token alive = m_liveness.token();  // the question may be replaced by its own answer
    onKey(event);
    if (alive.isAlive() && event.key == "Escape" && m_open) dismiss();
  });
}

void RoomDialog::applyViewport() {
  std::optional<VisualViewport> viewport = m_platform.page.visualViewport();
  if (!viewport) return;
  m_stage.setStyle("--room-visual-left", cssPx(viewport->offsetLeft))
      .setStyle("--room-visual-top", cssPx(viewport->offsetTop))
      .setStyle("--room-visual-width", cssPx(viewport->width))
      .setStyle("--room-visual-height", cssPx(viewport->height));
}

void RoomDialog::clearViewport() {
  // An empty value removes the variable from the stage, which outlasts the dialog.
  for (const char* name : kViewportVariables) m_stage.setStyle(name, "");
}

void RoomDialog::close() {
  if (!m_open) return;
  m_open = false;
  m_viewportWatch = {};
  clearViewport();
  reset();
  m_blocker = {};
}

void RoomDialog::dismiss() {
  if (!m_open) return;
  // Copied first, since the callback may destroy this dialog; after close() no member is touched.
  std::function<void()> closed = m_onClosed;
  close();
  if (closed) closed();
}

}  // namespace lanternby::room
