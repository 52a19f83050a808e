// harp <out.wav>: "dusk harp", a slow arpeggiated piece in D major that loops.
// cues <dir>: settle.wav, message.wav, for-you.wav.
#include "audio.h"
#include "random.h"
#include "steps_common.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace lanternby::assets {

// One MP3 frame holds 1152 samples; a whole number of frames keeps the
// encoded loop's length exactly the composed length.
constexpr size_t kLoopFrames = 2297;
constexpr size_t kLoopSamples = kLoopFrames * 1152;  // 60.003 s
constexpr int kBars = 16, kBeatsPerBar = 4;

namespace {

struct Chord {
  int root;                // bass note (MIDI)
  std::vector<int> tones;  // arpeggio tones, low to high
};

struct Note {
  double beat;  // within the bar
  int midi;
};

}  // namespace

int harpStep(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  const double beat = double(kLoopSamples) / kSampleRate / (kBars * kBeatsPerBar);
  // D  A/C#  Bm  F#m/A  G  D/F#  Em7  A  |  D  Bm  G  A  Bm  G  Em  A
  const Chord chords[kBars] = {
      {38, {50, 57, 62, 66, 69}}, {37, {49, 57, 61, 64, 69}}, {35, {47, 54, 59, 62, 66}}, {33, {45, 54, 57, 61, 66}},
      {31, {43, 50, 55, 59, 62}}, {42, {42, 50, 57, 62, 66}}, {40, {40, 50, 55, 59, 62}}, {33, {45, 52, 57, 61, 64}},
      {38, {50, 57, 62, 66, 69}}, {35, {47, 54, 59, 62, 66}}, {31, {43, 50, 55, 59, 62}}, {33, {45, 52, 57, 61, 64}},
      {35, {47, 54, 59, 62, 66}}, {31, {43, 50, 55, 59, 62}}, {40, {40, 52, 55, 59, 64}}, {33, {45, 52, 57, 61, 64}},
  };
  // A quiet melody over the arpeggios; bar 16 leans back into bar 1.
  const std::vector<Note> melody[kBars] = {
      {{0, 78}, {2, 76}, {3, 74}}, {{0, 76}, {3, 73}},
      {{0, 74}, {2, 78}},          {{0, 76}, {2, 73}},
      {{0, 71}, {1, 74}, {2, 79}}, {{0, 78}, {2, 81}, {3, 78}},
      {{0, 79}, {2, 76}, {3, 74}}, {{0, 76}},
      {{0, 81}, {2, 78}},          {{0, 78}, {1.5, 76}, {2, 74}},
      {{0, 74}, {2, 71}, {3, 74}}, {{0, 73}, {2, 76}},
      {{0, 74}, {1, 78}, {2, 83}}, {{0, 81}, {2, 79}, {3, 78}},
      {{0, 76}, {2, 79}, {3, 78}}, {{0, 76}, {2, 73}, {3, 69}},
  };
  // Arpeggio order over eight eighth-notes: up and gently back.
  const int pattern[8] = {0, 1, 2, 3, 4, 3, 2, 1};

  Random human(0xda5c4a12ull);
  Stereo dry(kLoopSamples);
  for (int bar = 0; bar < kBars; ++bar) {
    double barStart = bar * kBeatsPerBar * beat;
    auto& chord = chords[bar];
    addPluck(dry, {barStart + human.range(0, 0.01), chord.root, 0.62, -0.35, 1.6}, true);
    for (int step = 0; step < 8; ++step) {
      double t = barStart + step * beat / 2 + human.range(-0.008, 0.012);
      int midi = chord.tones[size_t(pattern[step])];
      double velocity = (step == 0 ? 0.5 : 0.38) + human.range(-0.05, 0.05);
      double pan = -0.25 + (midi - 40) / 40.0 * 0.6;
      addPluck(dry, {t, midi, velocity, pan, 1.0}, true);
    }
    for (auto& note : melody[bar]) {
      double t = barStart + note.beat * beat + human.range(0, 0.015);
      addPluck(dry, {t, note.midi, 0.66 + human.range(-0.04, 0.04), 0.3, 1.25}, true);
    }
  }
  lowPass(dry, 6800);
  Stereo wet = reverb(dry, 0.82, 0.42, 0.34, true);
  normalise(wet, -4.5);
  return writeWav(args[0], wet, false, 0x5eedd1ull) ? 0 : 1;
}

int cuesStep(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  const std::string dir = args[0];
  // settle: someone sits down. A low, soft pluck under a warm fifth.
  Stereo settle(size_t(1.0 * kSampleRate));
  addPluck(settle, {0.0, 45, 0.75, 0, 0.7}, false);
  addPluck(settle, {0.012, 52, 0.45, 0, 0.6}, false);
  addPluck(settle, {0.03, 57, 0.3, 0, 0.5}, false);
  lowPass(settle, 1800);
  settle = reverb(settle, 0.5, 0.5, 0.22, false);
  fadeOut(settle, 0.55);
  normalise(settle, -6);
  // message: someone speaks to the room. A short, soft two-tone blip.
  Stereo message(size_t(0.22 * kSampleRate));
  addBell(message, 0, 1046.5, 0.5, 0.06, 0);
  addBell(message, 0.004, 1568.0, 0.28, 0.045, 0);
  fadeOut(message, 0.06);
  normalise(message, -8);
  // for-you: a greeting. Two rising harp notes, E5 then B5.
  Stereo forYou(size_t(1.0 * kSampleRate));
  addPluck(forYou, {0.0, 76, 0.7, 0, 0.45}, false);
  addPluck(forYou, {0.15, 83, 0.62, 0, 0.45}, false);
  lowPass(forYou, 7000);
  forYou = reverb(forYou, 0.6, 0.45, 0.3, false);
  fadeOut(forYou, 0.45);
  normalise(forYou, -5);
  bool ok = writeWav(dir + "/settle.wav", settle, true, 1) && writeWav(dir + "/message.wav", message, true, 2) &&
            writeWav(dir + "/for-you.wav", forYou, true, 3);
  return ok ? 0 : 1;
}

}  // namespace lanternby::assets
