/*
 * Turns a light's id into a repeatable brightness curve. The id is hashed, the hash seeds a small
 * random generator, and the generator's numbers become smoothed noise, with gust dips cut into it
 * for flames whose profile has gusts. LampTracks does that work once per light when built, then
 * only interpolates the stored samples at a given time. Since nothing but id and profile feeds a
 * track, the order and number of random draws are part of the result.
 */
#include "flicker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lanternby::room {
namespace {

// UTF-8 to UTF-16 units (ids are usually ASCII, but the hash is defined over UTF-16).
std::vector<std::uint16_t> utf16(std::string_view text) {
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::uint32_t code = byte;
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte: 0xC3 & 0x1F is 3, and with 0xA9 following, 3 << 6 |
    // 0x29 gives 0xE9. A sequence cut off by the end of the text uses the bits read so far.
    if (extra) code = byte & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i)
      code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    if (code >= 0x10000) {
      // Above 0xFFFF a surrogate pair is needed: 0x1F600 becomes 0xD83D, 0xDE00.
      code -= 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(code));
    }
  }
  return units;
}

// The track must not be empty, because indices are taken modulo its length. Each gust takes three
// draws, in the order centre, half width, depth.
void applyGusts(std::vector<double>& track, int gusts, std::uint32_t seed) {
  int n = static_cast<int>(track.size());
  FlickerRandom random(seed);
  for (int g = 0; g < gusts; ++g) {
    int centre = static_cast<int>(std::floor(random.next() * n));
    int half = std::max(3, static_cast<int>(std::lround(n * (0.02 + random.next() * 0.03))));
    double depth = 0.9 + random.next() * 0.8;
    for (int r = -half; r <= half; ++r) {
      // The second modulo wraps negative positions: centre 1 with r = -3 gives -2, then 94 of 96,
      // so a dip may straddle the loop's seam.
      int at = ((centre + r) % n + n) % n;
      track[static_cast<std::size_t>(at)] -= depth * 0.5 * (1 + std::cos(std::numbers::pi * r / half));
    }
  }
  double largest = 0;
  for (double v : track) largest = std::max(largest, std::abs(v));
  // Scales down only when overlapping dips pass 1; a calmer track keeps its level.
  double divisor = std::max(1.0, largest);
  for (double& v : track) v /= divisor;
}

}  // namespace

const LightProfile& lightProfile(std::string_view name) {
  return name == kHonestLight.name ? kHonestLight : kTheatricalLight;
}

std::uint32_t lightHash(std::string_view id) {
  std::uint32_t h = 2166136261u;
  for (std::uint16_t unit : utf16(id)) h = (h ^ unit) * 16777619u;
  return h;
}

double FlickerRandom::next() {
  m_state = m_state * 1664525u + 1013904223u;
  return m_state / 4294967296.0;
}

std::vector<double> noiseTrack(int samples, double alpha, std::uint32_t seed) {
  std::vector<double> track(static_cast<std::size_t>(std::max(0, samples)), 0.0);
  FlickerRandom random(seed);
  double weights = 0;
  for (int e = 0; e < 5; ++e) {
    int k = 3 << e;
    double w = std::pow(2.0, -e * alpha);
    weights += w;
    std::vector<double> knots(static_cast<std::size_t>(k));
    for (double& knot : knots) knot = random.next() * 2 - 1;
    for (int i = 0; i < samples; ++i) {
      double x = static_cast<double>(i) / samples * k;
      // The last knot blends back into the first, which closes the loop: with 96 samples and 3
      // knots, i = 80 gives x = 2.5, halfway between knots 2 and 0.
      int j = static_cast<int>(std::floor(x)) % k;
      double f = x - std::floor(x), s = f * f * (3 - 2 * f);
      track[static_cast<std::size_t>(i)] +=
          (knots[static_cast<std::size_t>(j)] * (1 - s) + knots[static_cast<std::size_t>((j + 1) % k)] * s) * w;
    }
  }
  for (double& v : track) v /= weights;
  return track;
}

std::vector<double> flickerTrack(const AnimaLight& light, const LightProfile& profile) {
  bool flame = light.kind == LightKind::Flame;
  std::uint32_t hash = lightHash(light.id);
  std::vector<double> track = noiseTrack(kFlickerSamples, flame ? profile.flameAlpha : profile.lampAlpha, hash);
  if (flame && profile.gusts > 0) applyGusts(track, profile.gusts, hash ^ 40503u);
  return track;
}

LampTracks::LampTracks(const std::vector<AnimaLight>& lights, const LightProfile& profile) {
  for (const AnimaLight& light : lights) {
    bool flame = light.kind == LightKind::Flame;
    m_tracks.push_back({light, flickerTrack(light, profile), flame ? profile.flameBase : profile.lampBase,
                        flame ? profile.flameAmp : profile.lampAmp});
  }
}

std::vector<LitLamp> LampTracks::at(double seconds) const {
  std::vector<LitLamp> lit;
  for (const Track& track : m_tracks) {
    double cycle = seconds / track.light.period;
    double x = (cycle - std::floor(cycle)) * kFlickerSamples;
    // Rounding can make x exactly 96 for a time just below a period boundary; the modulo brings
    // that back to sample 0.
    int i = static_cast<int>(std::floor(x)) % kFlickerSamples;
    double f = x - std::floor(x);
    double value = track.samples[static_cast<std::size_t>(i)] * (1 - f) +
                   track.samples[static_cast<std::size_t>((i + 1) % kFlickerSamples)] * f;
    lit.push_back({track.light.x, track.light.y, track.light.r, std::max(0.0, track.base + value * track.amplitude)});
  }
  return lit;
}

}  // namespace lanternby::room
