// Lamp and flame flicker: one seamless track of samples per light, seeded by the light's id so
// that every window (and the porthole's shader and the room's glows) flickers the same way.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "anima_manifest.h"

namespace lanternby::room {

inline constexpr int kFlickerSamples = 96;

struct LightProfile {
  const char* name;
  double lampBase, flameBase, lampAmp, flameAmp;
  double lampTrackS, flameTrackS;  // loop length of the room's glows, seconds
  double lampAlpha, flameAlpha;    // noise exponent: larger is smoother
  int gusts;                       // dips of a flame blown by a draught, per loop
};

inline constexpr LightProfile kHonestLight{"honest", 0.2, 0.13, 0.015, 0.045, 12, 7, 1.2, 0.75, 0};
inline constexpr LightProfile kTheatricalLight{"theatrical", 0.2, 0.13, 0.05, 0.115, 6.5, 3.4, 0.85, 0.5, 3};

// By name; anything else is the theatrical profile.
const LightProfile& lightProfile(std::string_view name);

// FNV-1a over the UTF-16 units of the id.
std::uint32_t lightHash(std::string_view id);

// The linear congruential sequence every track is drawn from (values in 0…1).
class FlickerRandom {
 public:
  explicit FlickerRandom(std::uint32_t seed) : m_state(seed == 0 ? 1 : seed) {}
  double next();

 private:
  std::uint32_t m_state;
};

// Five octaves of smoothed knots, normalised by the sum of their weights; wraps seamlessly.
std::vector<double> noiseTrack(int samples, double alpha, std::uint32_t seed);

// The light's track under a profile (flames get the profile's gusts), in −1…1.
std::vector<double> flickerTrack(const AnimaLight& light, const LightProfile& profile);

struct LitLamp {
  double x = 0, y = 0, r = 0, amp = 0;
};

// Every light's track, evaluated over the light's own period.
class LampTracks {
 public:
  LampTracks() = default;
  LampTracks(const std::vector<AnimaLight>& lights, const LightProfile& profile);
  std::vector<LitLamp> at(double seconds) const;

 private:
  struct Track {
    AnimaLight light;
    std::vector<double> samples;
    double base = 0, amplitude = 0;
  };
  std::vector<Track> m_tracks;
};

}  // namespace lanternby::room
