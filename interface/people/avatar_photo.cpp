/*
 * Checks the chosen file, opens it as an image and draws its centred square on a temporary canvas
 * to get the encoded avatar. The early refusals go through failLater(), so that they too are
 * answered after the call has returned. Once an image is open, each path releases it before
 * answering.
 */
#include "avatar_photo.h"

#include <algorithm>

namespace lanternby {

namespace {

// The failure as the sentence the caller shows, on a later task like every other outcome.
void failLater(Platform& platform, std::function<void(Result<std::string>)> done, const char* sentence) {
  // Keeps the pointer, not a copy of the text, so the sentence must have static storage, as the
  // header's constants do.
  platform.scheduler.postTask([done = std::move(done), sentence] { done(makeError(sentence)); });
}

}  // namespace

// 4000 by 3000 gives a side of 3000 at (500, 0). An odd difference keeps its half pixel: 3 by 2
// starts at x 0.5.
SquareCrop centredSquare(int width, int height) {
  double side = std::min(width, height);
  return SquareCrop{(width - side) / 2, (height - side) / 2, side};
}

void avatarFromPhoto(Platform& platform, NodeId input, std::function<void(Result<std::string>)> done) {
  auto file = platform.files.chosenFile(input);
  if (!file || !file->type.starts_with("image/")) return failLater(platform, std::move(done), kChooseAPhoto);
  // A file of exactly the limit, 20 * 1024 * 1024 bytes, is accepted.
  if (file->size > kAvatarPhotoMaxBytes) return failLater(platform, std::move(done), kPhotoTooLarge);
  platform.files.openImage(input, [&platform, done = std::move(done)](Result<OpenedImage> opened) {
    if (!opened || opened->width <= 0 || opened->height <= 0) {
      if (opened) platform.dom.release(opened->image);
      return done(makeError(kPhotoUnreadable));
    }
    NodeId canvas = platform.dom.createElement("canvas");
    platform.dom.setAttribute(canvas, "width", std::to_string(kAvatarSide));
    platform.dom.setAttribute(canvas, "height", std::to_string(kAvatarSide));
    // Stays empty when there is no 2D context, which becomes the "unavailable" answer.
    std::optional<std::string> encoded;
    if (auto context = platform.graphics.canvas2d(canvas)) {
      SquareCrop crop = centredSquare(opened->width, opened->height);
      context->drawElementPart(opened->image, crop.x, crop.y, crop.side, crop.side, 0, 0, kAvatarSide, kAvatarSide);
      encoded = context->encode("image/jpeg", kAvatarQuality);
    }
    platform.dom.release(canvas);
    platform.dom.release(opened->image);
    if (!encoded) return done(makeError(kPhotoEditingUnavailable));
    done(std::move(*encoded));
  });
}

}  // namespace lanternby
