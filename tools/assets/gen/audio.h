// A small plucked-harp synthesiser, a reverb and a WAV writer, for the music
// loop and the sound cues. Everything is computed in doubles from seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanternby::assets {

constexpr int kSampleRate = 44100;

struct Stereo {
  std::vector<double> left, right;
  explicit Stereo(size_t n = 0) : left(n, 0), right(n, 0) {}
  size_t size() const { return left.size(); }
};

struct Pluck {
  double start;     // seconds
  int midi;         // pitch
  double velocity;  // 0…1
  double pan;       // -1 left … 1 right
  double ring = 1;  // decay length multiplier
};

// Adds a plucked string. With `wrap`, the tail continues from the buffer's
// start, which makes a loop whose end flows into its beginning.
void addPluck(Stereo&, const Pluck&, bool wrap);
// A soft sine bell (for the message cue).
void addBell(Stereo&, double start, double frequency, double amplitude, double decay, double pan);
// Freeverb-style reverb; with `loop` the input is run twice and the second
// pass kept, so the reverb tail of the end is present at the start.
Stereo reverb(const Stereo&, double roomSize, double damping, double wet, bool loop);
void lowPass(Stereo&, double cutoffHz);
void normalise(Stereo&, double peakDb);
void fadeOut(Stereo&, double seconds);
bool writeWav(const std::string& path, const Stereo&, bool mono, uint64_t ditherSeed);

}  // namespace lanternby::assets
