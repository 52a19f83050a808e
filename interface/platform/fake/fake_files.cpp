/*
 * Keeps the file and picture size a test assigns to each input in one map, read both by the direct
 * lookup and by the image opening that answers from a posted task.
 */
#include "fake_files.h"

namespace lanternby {

std::optional<ChosenFile> FakeFiles::chosenFile(NodeId input) {
  auto found = m_chosen.find(input);
  if (found == m_chosen.end()) return std::nullopt;
  return found->second.file;
}

void FakeFiles::choose(NodeId input, ChosenFile file, std::optional<Picture> picture) {
  m_chosen[input] = Chosen{std::move(file), picture};
}

void FakeFiles::openImage(NodeId input, std::function<void(Result<OpenedImage>)> done) {
  auto found = m_chosen.find(input);
  // Copied before the task is posted, so choosing or clearing afterwards does not change this
  // answer.
  std::optional<Picture> picture = found == m_chosen.end() ? std::nullopt : found->second.picture;
  ++m_openAddresses;
  m_loop.postTask([this, picture, done = std::move(done)] {
    --m_openAddresses;  // released whatever the outcome
    if (!picture) return done(makeError("image-decode-failed"));
    NodeId image = m_dom.createElement("img");
    done(OpenedImage{image, picture->width, picture->height});
  });
}

}  // namespace lanternby
