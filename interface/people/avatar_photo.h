// The one routine that turns a photo the user chose into their avatar: the largest centred
// square of it, drawn on a 512 by 512 canvas and encoded as JPEG. Failures come back as the
// sentence the caller shows.
#pragma once

#include <functional>
#include <string>

#include "interface/platform/platform.h"

namespace lanternby {

inline constexpr int kAvatarSide = 512;
inline constexpr double kAvatarQuality = 0.86;
inline constexpr double kAvatarPhotoMaxBytes = 20'971'520;

inline constexpr char kChooseAPhoto[] = "Choose a photo file.";
inline constexpr char kPhotoTooLarge[] = "Choose a photo under 20 MB.";
inline constexpr char kPhotoUnreadable[] = "That image could not be opened.";
inline constexpr char kPhotoEditingUnavailable[] = "Photo editing is unavailable.";

struct SquareCrop {
  double x = 0, y = 0, side = 0;
};
// The largest centred square of a width by height picture.
SquareCrop centredSquare(int width, int height);

// The data address of the avatar made from the file chosen in `input`, or the sentence to show.
// `done` runs later, never during the call.
void avatarFromPhoto(Platform& platform, NodeId input, std::function<void(Result<std::string>)> done);

}  // namespace lanternby
