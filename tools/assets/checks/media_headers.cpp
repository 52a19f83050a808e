/*
 * Picks header fields out of files already loaded into memory, without decoding any picture or
 * sound. The readers share no state, only the byte-order helpers. JPEG and WebP report failure
 * through ok, ICO and ICNS through an empty list, MP4 and MP3 through error, where fields filled
 * before the failure stay set. MP4 is read by nesting: boxes() steps through siblings, and the
 * callbacks of readMp4 call it again for the children.
 */
#include "media_headers.h"

#include <algorithm>
#include <functional>

namespace lanternby::assets {

// Big-endian readers, built byte by byte so the host's byte order and alignment do not matter.
// They check no bounds: the caller must know that two or four bytes are there.
static uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
static uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Little-endian counterparts for WebP and ICO: bytes 01 02 give 513 here and 258 in be16.
static uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
static uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// Hops from segment to segment by their lengths until a frame header turns up; ok stays false if
// none does.
Size jpegSize(const std::vector<uint8_t>& b) {
  Size size;
  if (b.size() < 4 || b[0] != 0xff || b[1] != 0xd8) return size;
  for (size_t p = 2; p + 4 <= b.size();) {
    if (b[p] != 0xff) return size;
    uint8_t marker = b[p + 1];
    // End of image or start of scan. Compressed data follows a scan header, so segment hopping
    // cannot go on past it.
    if (marker == 0xd9 || marker == 0xda) return size;
    size_t length = be16(&b[p + 2]);
    // C4, C8 and CC lie inside the frame range but are not frame headers.
    bool frame = (marker >= 0xc0 && marker <= 0xcf) && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame && p + 10 <= b.size()) {
      // The sample precision sits at p + 4, and the height comes before the width.
      size.height = int(be16(&b[p + 5]));
      size.width = int(be16(&b[p + 7]));
      size.components = b[p + 9];
      size.ok = true;
      return size;
    }
    // The length counts its own two bytes but not the marker's: a length of 16 moves p by 18.
    p += 2 + length;
  }
  return size;
}

Size webpSize(const std::vector<uint8_t>& b) {
  Size size;
  // 30 bytes cover the furthest read below, d[9], which is b[29].
  if (b.size() < 30 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WEBP")
    return size;
  // The RIFF size leaves out its first 8 bytes, so a 1000-byte file must store 992; cut or padded
  // files fail.
  if (le32(&b[4]) + 8 != b.size()) return size;
  std::string chunk(b.begin() + 12, b.begin() + 16);
  const uint8_t* d = &b[20];
  if (chunk == "VP8 " && d[3] == 0x9d && d[4] == 0x01 && d[5] == 0x2a) {
    // The low 14 bits hold the size; the upper two are a scaling hint and are masked off.
    size.width = int(le16(d + 6) & 0x3fff);
    size.height = int(le16(d + 8) & 0x3fff);
    size.ok = true;
  } else if (chunk == "VP8L" && d[0] == 0x2f) {
    uint32_t bits = le32(d + 1);
    // Two 14-bit fields packed together, each stored minus one: 799 means 800 pixels.
    size.width = int((bits & 0x3fff) + 1);
    size.height = int(((bits >> 14) & 0x3fff) + 1);
    size.ok = true;
  } else if (chunk == "VP8X") {
    size.width = int((d[4] | d[5] << 8 | d[6] << 16) + 1);
    size.height = int((d[7] | d[8] << 8 | d[9] << 16) + 1);
    size.ok = true;
  }
  return size;
}

// Reads sizes from the directory, not from the images. One entry that does not fit empties the
// whole list.
std::vector<IcoEntry> icoEntries(const std::vector<uint8_t>& b) {
  std::vector<IcoEntry> out;
  if (b.size() < 6 || le16(&b[0]) != 0 || le16(&b[2]) != 1) return out;
  size_t count = le16(&b[4]);
  for (size_t i = 0; i < count; ++i) {
    size_t p = 6 + i * 16;
    if (p + 16 > b.size()) return {};
    uint32_t bytes = le32(&b[p + 8]), offset = le32(&b[p + 12]);
    if (size_t(offset) + bytes > b.size()) return {};
    // A dimension has one byte, so 256 is stored as 0.
    out.push_back({b[p] ? b[p] : 256, b[p + 1] ? b[p + 1] : 256});
  }
  return out;
}

std::vector<IcnsEntry> icnsEntries(const std::vector<uint8_t>& b) {
  if (b.size() < 8 || std::string(b.begin(), b.begin() + 4) != "icns" || be32(&b[4]) != b.size()) return {};
  std::vector<IcnsEntry> out;
  for (size_t p = 8; p < b.size();) {
    if (p + 8 > b.size()) return {};
    uint32_t length = be32(&b[p + 4]);
    // The length includes the 8-byte header. A smaller one would give a negative data range, and 0
    // would also keep p in place forever.
    if (length < 8 || p + length > b.size()) return {};
    out.push_back({std::string(b.begin() + long(p), b.begin() + long(p + 4)),
                   std::vector<uint8_t>(b.begin() + long(p + 8), b.begin() + long(p + length))});
    p += length;
  }
  return out;
}

// --- MP4 -----------------------------------------------------------------

namespace {

// Offsets into the whole file: body is just past the header, end just past the last byte.
struct Box {
  std::string type;
  size_t body, end;
};

// Visits the boxes lying side by side in [from, to). False means a box does not fit or the visitor
// refused one; an empty range is true.
bool boxes(const std::vector<uint8_t>& b, size_t from, size_t to, const std::function<bool(const Box&)>& visit) {
  for (size_t p = from; p < to;) {
    if (p + 8 > to) return false;
    uint64_t size = be32(&b[p]);
    size_t header = 8;
    // Size 1 announces a 64-bit size after the type; size 0 means the box runs to the end of the
    // enclosing range.
    if (size == 1) {
      if (p + 16 > to) return false;
      size = uint64_t(be32(&b[p + 8])) << 32 | be32(&b[p + 12]);
      header = 16;
    } else if (size == 0) {
      size = to - p;
    }
    if (size < header || p + size > to) return false;
    Box box{std::string(b.begin() + long(p + 4), b.begin() + long(p + 8)), p + header, size_t(p + size)};
    if (!visit(box)) return false;
    p += size_t(size);
  }
  return true;
}

}  // namespace

Movie readMp4(const std::vector<uint8_t>& b) {
  Movie movie;
  bool sawMoov = false, sawMdat = false;
  std::function<bool(const Box&)> track;
  bool ok = boxes(b, 0, b.size(), [&](const Box& top) {
    if (top.type == "mdat") {
      sawMdat = true;
      if (!sawMoov) movie.moovBeforeMdat = false;
    }
    if (top.type != "moov") return true;
    sawMoov = true;
    // Lets a player start before the whole file has arrived. Also true when no mdat exists.
    movie.moovBeforeMdat = !sawMdat;
    return boxes(b, top.body, top.end, [&](const Box& trak) {
      if (trak.type != "trak") return true;
      std::string handler;
      VideoTrack t;
      uint64_t syncCount = 0;
      bool hasStss = false;
      // A named std::function, because the lambda must call itself for the container boxes.
      std::function<bool(const Box&)> walk = [&](const Box& box) -> bool {
        const uint8_t* d = &b[box.body];
        size_t n = box.end - box.body;
        if (box.type == "mdia" || box.type == "minf" || box.type == "stbl") return boxes(b, box.body, box.end, walk);
        if (box.type == "hdlr" && n >= 12) {
          handler = std::string(b.begin() + long(box.body + 8), b.begin() + long(box.body + 12));
        } else if (box.type == "mdhd" && n >= 24) {
          // Version 1 stores the times before the timescale and the duration in 64 bits, which
          // shifts the offsets.
          if (d[0] == 1 && n >= 36) {
            t.timescale = be32(d + 20);
            t.duration = uint64_t(be32(d + 24)) << 32 | be32(d + 28);
          } else {
            t.timescale = be32(d + 12);
            t.duration = be32(d + 16);
          }
        } else if (box.type == "stsd" && n >= 16) {
          // Skips version, flags and entry count; only the first sample entry is read. Its child
          // boxes start after 86 fixed bytes.
          size_t entry = box.body + 8;
          if (entry + 86 > box.end) return false;
          t.codec = std::string(b.begin() + long(entry + 4), b.begin() + long(entry + 8));
          t.width = int(be16(&b[entry + 32]));
          t.height = int(be16(&b[entry + 34]));
          uint32_t entrySize = be32(&b[entry]);
          if (entry + entrySize > box.end) return false;
          return boxes(b, entry + 86, entry + entrySize, [&](const Box& inner) {
            if (inner.type == "avcC" && inner.end - inner.body >= 4) t.profile = b[inner.body + 1];
            if (inner.type == "colr" && inner.end - inner.body >= 10 &&
                std::string(b.begin() + long(inner.body), b.begin() + long(inner.body + 4)) == "nclx") {
              t.primaries = int(be16(&b[inner.body + 4]));
              t.transfer = int(be16(&b[inner.body + 6]));
              t.matrix = int(be16(&b[inner.body + 8]));
            }
            return true;
          });
        } else if (box.type == "stts" && n >= 8) {
          uint32_t entries = be32(d + 4);
          // Checks the whole table once, so the loop can read without further tests.
          if (8 + size_t(entries) * 8 > n) return false;
          for (uint32_t i = 0; i < entries; ++i) {
            // Each entry is a run: (100, 512) and (1, 256) give 101 samples and the deltas 512 and
            // 256.
            uint32_t count = be32(d + 8 + i * 8), delta = be32(d + 12 + i * 8);
            t.samples += count;
            if (std::find(t.deltas.begin(), t.deltas.end(), delta) == t.deltas.end()) t.deltas.push_back(delta);
          }
        } else if (box.type == "stss" && n >= 8) {
          hasStss = true;
          syncCount = be32(d + 4);
        }
        return true;
      };
      if (!boxes(b, trak.body, trak.end, walk)) return false;
      // Decided after the walk, so hdlr may come before or after the sample tables. A later video
      // track replaces an earlier one.
      if (handler == "soun") ++movie.audioTracks;
      if (handler == "vide") {
        t.found = true;
        t.allSync = !hasStss || syncCount == t.samples;
        movie.video = t;
      }
      return true;
    });
  });
  if (!ok)
    movie.error = "malformed box structure";
  else if (!sawMoov)
    movie.error = "no moov box";
  return movie;
}

// --- MP3 -----------------------------------------------------------------

Mp3 readMp3(const std::vector<uint8_t>& b) {
  // Steps from frame to frame by computed length. Every frame must start exactly where the last
  // one ended; there is no search for the next sync.
  Mp3 mp3;
  size_t p = 0;
  // The ID3v2 size has 7 bits per byte and leaves out the 10-byte header: size bytes 0 0 2 1 mean
  // 257, so audio starts at 267.
  if (b.size() > 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
    p = 10 + (size_t(b[6] & 0x7f) << 21 | size_t(b[7] & 0x7f) << 14 | size_t(b[8] & 0x7f) << 7 | size_t(b[9] & 0x7f));
  static const int bitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int rates[4] = {44100, 48000, 32000, 0};
  bool first = true;
  while (p + 4 <= b.size()) {
    if (b[p] != 0xff || (b[p + 1] & 0xe0) != 0xe0) {
      if (b.size() - p == 128 && b[p] == 'T' && b[p + 1] == 'A' && b[p + 2] == 'G') break;  // an ID3v1 tag at the end
      mp3.error = "lost frame sync";
      return mp3;
    }
    int version = (b[p + 1] >> 3) & 3, layer = (b[p + 1] >> 1) & 3;
    if (version != 3 || layer != 1) {
      mp3.error = "not MPEG-1 Layer III";
      return mp3;
    }
    // Zero in either table marks an index with no usable value, refused below before rate becomes
    // a divisor.
    int bitrate = bitrates[(b[p + 2] >> 4) & 15], rate = rates[(b[p + 2] >> 2) & 3], padding = (b[p + 2] >> 1) & 1;
    int channels = ((b[p + 3] >> 6) & 3) == 3 ? 1 : 2;
    if (!bitrate || !rate) {
      mp3.error = "bad frame header";
      return mp3;
    }
    // Integer division drops the fraction: 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with
    // padding.
    size_t length = size_t(144 * bitrate * 1000 / rate + padding);
    if (p + length > b.size()) {
      mp3.error = "truncated frame";
      return mp3;
    }
    if (first) {
      mp3.sampleRate = rate;
      mp3.channels = channels;
      // The Xing or Info tag follows the 4-byte header and the side information, which is shorter
      // for mono.
      size_t side = channels == 1 ? 17 : 32;
      size_t tag = p + 4 + side;
      if (tag + 12 <= b.size()) {
        std::string id(b.begin() + long(tag), b.begin() + long(tag + 4));
        if (id == "Xing" || id == "Info") {
          uint32_t flags = be32(&b[tag + 4]);
          if (flags & 1) {
            mp3.infoTag = true;
            mp3.infoFrames = int(be32(&b[tag + 8]));
          }
          // Each flag adds an optional field before the LAME part; with all four set it starts at
          // tag + 120.
          size_t lame =
              tag + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
          if (lame + 24 <= b.size() && std::string(b.begin() + long(lame), b.begin() + long(lame + 4)) == "LAME") {
            const uint8_t* d = &b[lame + 21];
            // Two 12-bit numbers share three bytes: 24 05 10 in hex give a delay of 576 and a
            // padding of 1296.
            mp3.encoderDelay = int(d[0]) << 4 | d[1] >> 4;
            mp3.padding = (d[1] & 0x0f) << 8 | d[2];
          }
          // The tag frame holds no audio, so it is skipped before the frame count and the bitrate
          // list.
          first = false;
          p += length;
          continue;
        }
      }
    }
    first = false;
    if (rate != mp3.sampleRate || channels != mp3.channels) {
      mp3.error = "frames disagree on rate or channels";
      return mp3;
    }
    if (std::find(mp3.bitrates.begin(), mp3.bitrates.end(), bitrate) == mp3.bitrates.end())
      mp3.bitrates.push_back(bitrate);
    ++mp3.frames;
    p += length;
  }
  if (!mp3.frames && mp3.error.empty()) mp3.error = "no audio frames";
  return mp3;
}

}  // namespace lanternby::assets
