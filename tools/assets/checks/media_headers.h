// Reads what the validation needs from the headers of our JPEG, WebP, ICO,
// ICNS, MP4 and MP3 files, without decoding them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanternby::assets {

struct Size {
  int width = 0;
  int height = 0;
  int components = 0;  // JPEG: colour components
  bool ok = false;
};

Size jpegSize(const std::vector<uint8_t>&);
Size webpSize(const std::vector<uint8_t>&);

struct IcoEntry {
  int width, height;
};
std::vector<IcoEntry> icoEntries(const std::vector<uint8_t>&);

struct IcnsEntry {
  std::string type;
  std::vector<uint8_t> data;
};
// Empty when the container is malformed.
std::vector<IcnsEntry> icnsEntries(const std::vector<uint8_t>&);

struct VideoTrack {
  bool found = false;
  std::string codec;  // sample entry, e.g. "avc1"
  int width = 0, height = 0;
  int profile = 0;  // AVC profile_idc (100 = High)
  uint32_t timescale = 0;
  uint64_t duration = 0;  // in timescale units
  uint64_t samples = 0;
  std::vector<uint32_t> deltas;                    // distinct sample durations
  bool allSync = false;                            // no stss box, or every sample listed
  int primaries = -1, transfer = -1, matrix = -1;  // from a 'nclx' colr box
};

struct Movie {
  std::string error;
  bool moovBeforeMdat = false;
  int audioTracks = 0;
  VideoTrack video;
};
Movie readMp4(const std::vector<uint8_t>&);

struct Mp3 {
  std::string error;
  int sampleRate = 0;
  int channels = 0;
  int frames = 0;             // audio frames, the Info/Xing frame not counted
  std::vector<int> bitrates;  // distinct bitrates (kbit/s) of the audio frames
  bool infoTag = false;       // a Xing/Info header with a frame count
  int infoFrames = 0;
  int encoderDelay = 0, padding = 0;  // from the LAME extension
  double seconds() const { return sampleRate ? (double(frames) * 1152 - encoderDelay - padding) / sampleRate : 0; }
};
Mp3 readMp3(const std::vector<uint8_t>&);

}  // namespace lanternby::assets
