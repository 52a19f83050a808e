// Files the user chooses in a file input (<input type="file">): what the first one is, and its
// picture decoded into an image element that a canvas can draw.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/result.h"
#include "dom.h"

namespace lanternby {

struct ChosenFile {
  std::string type;  // the MIME type the browser gives, "" when unknown
  double size = 0;   // bytes
};

struct OpenedImage {
  NodeId image = 0;  // a new <img>, not in the document; the caller releases it
  int width = 0, height = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  // The first file chosen in the input, or nothing.
  virtual std::optional<ChosenFile> chosenFile(NodeId input) = 0;
  // Decodes the first chosen file as a picture, through a temporary object address that is
  // released whatever the outcome. Fails when the file cannot be decoded.
  virtual void openImage(NodeId input, std::function<void(Result<OpenedImage>)> done) = 0;
};

}  // namespace lanternby
