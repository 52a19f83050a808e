// Files over HTMLInputElement.files, with pictures decoded through URL.createObjectURL.
#pragma once

#include "interface/platform/files.h"

namespace lanternby::web {

class WebFiles final : public Files {
 public:
  std::optional<ChosenFile> chosenFile(NodeId input) override;
  void openImage(NodeId input, std::function<void(Result<OpenedImage>)> done) override;
};

}  // namespace lanternby::web
