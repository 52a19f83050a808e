// FakeFiles: the files a test puts into file inputs, and how their pictures decode.
//
//   fake.files.choose(input, {"image/jpeg", 2'000'000}, {4000, 3000});  // then dispatch "change"
//   fake.files.choose(input, {"image/png", 10}, std::nullopt);           // a picture that cannot be decoded
//
// Decoding answers as a task on the loop, as the browser does. Every opened image is an <img>
// made in the fake DOM; the count of object addresses still open is kept for tests.
#pragma once

#include <map>
#include <optional>

#include "fake_dom.h"
#include "fake_loop.h"
#include "interface/platform/files.h"

namespace lanternby {

class FakeFiles final : public Files {
 public:
  struct Picture {
    int width = 0, height = 0;
  };
  FakeFiles(FakeDom& dom, FakeLoop& loop) : m_dom(dom), m_loop(loop) {}

  std::optional<ChosenFile> chosenFile(NodeId input) override;
  void openImage(NodeId input, std::function<void(Result<OpenedImage>)> done) override;

  // --- test controls ---
  void choose(NodeId input, ChosenFile file, std::optional<Picture> picture);
  void clear(NodeId input) { m_chosen.erase(input); }
  int openObjectAddresses() const { return m_openAddresses; }

 private:
  struct Chosen {
    ChosenFile file;
    std::optional<Picture> picture;
  };
  FakeDom& m_dom;
  FakeLoop& m_loop;
  std::map<NodeId, Chosen> m_chosen;
  int m_openAddresses = 0;
};

}  // namespace lanternby
