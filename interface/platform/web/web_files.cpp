/*
 * Reads the file chosen in an input element and opens it as an image through page functions. The
 * size comes back at once, while decoding ends later in a callback entry whose Completion becomes
 * an OpenedImage or an error.
 */
#include "web_files.h"

#include "web_bindings.h"
#include "web_callbacks.h"

namespace lanternby::web {

std::optional<ChosenFile> WebFiles::chosenFile(NodeId input) {
  double size = lb_files_size(input);
  if (size < 0) return std::nullopt;  // no file chosen
  return ChosenFile{takeText(lb_files_type(input)), size};
}

void WebFiles::openImage(NodeId input, std::function<void(Result<OpenedImage>)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        if (c.status == 0) return done(makeError("image-decode-failed", c.a.value_or("")));
        // status: the image's handle; number: width * 65536 + height
        auto packed = static_cast<long long>(c.number);
        // A 640 by 480 picture arrives as 41943520: divided by 65536 it gives 640, with remainder
        // 480. The height must therefore stay below 65536.
        done(OpenedImage{static_cast<NodeId>(c.status), static_cast<int>(packed / 65536),
                         static_cast<int>(packed % 65536)});
      },
      true);
  lb_files_open_image(input, id);
}

}  // namespace lanternby::web
