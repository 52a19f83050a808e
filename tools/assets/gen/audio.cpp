/*
 * Synthesises plucked and bell notes into a stereo buffer, treats the mix and writes it as a
 * 16-bit WAV file. The note functions add to what the buffer already holds, so notes can overlap
 * in any order; reverb returns a new buffer, and the other treatments change theirs in place. For
 * music that repeats, wrapped notes, the looped reverb and the low-pass filter's double run carry
 * the end over into the start. Set the peak after the steps that change the level, because the
 * writer clips whatever goes beyond full scale.
 */
#include "audio.h"

#include "random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lanternby::assets {

// Note 69 is 440 Hz and twelve steps double it, so note 57 gives 220 Hz.
static double midiToHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

void addPluck(Stereo& out, const Pluck& note, bool wrap) {
  const double f0 = midiToHz(note.midi);
  const double pluckAt = 0.13;  // where the string is plucked: shapes the partials
  // Higher notes die away sooner: the factor is 1 at 220 Hz and about 0.56 at 880 Hz.
  const double ringSeconds = note.ring * 3.2 * std::pow(220.0 / f0, 0.42);
  // Keeps the partials to about 9000 Hz: 12 of them at 440 Hz, but only 5 at 1760 Hz.
  const int partials = std::min(12, int(9000 / f0));
  const size_t length = size_t(std::min(9.0, ringSeconds * 5) * kSampleRate);
  const size_t start = size_t(std::llround(note.start * kSampleRate));
  // Equal-power panning: -1 is fully left, 1 fully right, and 0 gives both sides 0.707, so the
  // loudness stays level across the range.
  const double gainL = std::cos((note.pan + 1) * M_PI / 4), gainR = std::sin((note.pan + 1) * M_PI / 4);
  std::vector<double> amp(static_cast<size_t>(partials), 0.0), freq(amp), decay(amp);
  double total = 0;
  for (int k = 1; k <= partials; ++k) {
    // Partials with a still point near the plucking place come out weak, such as the eighth, as 8
    // * 0.13 is close to 1. A softer note has a steeper fall, with an exponent of 1.5 at velocity
    // 0 against 1.15 at 1.
    double shape = std::fabs(std::sin(M_PI * k * pluckAt)) / std::pow(k, 1.15 + 0.35 * (1 - note.velocity));
    amp[size_t(k - 1)] = shape;
    total += shape;
    // Stiff strings sound their upper partials slightly sharp; the tenth is raised by about 0.6
    // percent.
    freq[size_t(k - 1)] = k * f0 * std::sqrt(1 + 0.00012 * k * k);
    decay[size_t(k - 1)] = ringSeconds / (1 + 0.75 * (k - 1));
  }
  // Scales the partials to add up to velocity * 0.3, whatever their number.
  for (auto& a : amp) a *= note.velocity * 0.3 / total;
  // Slightly detuned second voice per partial for a living, chorused tone.
  for (size_t i = 0; i < length; ++i) {
    double t = double(i) / kSampleRate;
    // A rise over 4 ms avoids a click at the start.
    double attack = std::min(1.0, t / 0.004);
    double v = 0;
    for (int k = 0; k < partials; ++k) {
      double env = std::exp(-t / decay[size_t(k)]);
      if (env < 1e-5) continue;
      v += amp[size_t(k)] * env *
           (std::sin(2 * M_PI * freq[size_t(k)] * t) * 0.8 +
            std::sin(2 * M_PI * freq[size_t(k)] * 1.0009 * t + 0.7) * 0.2);
    }
    // A short, soft finger noise at the start of the pluck.
    if (t < 0.012) v += std::sin(2 * M_PI * f0 * 7.1 * t) * 0.02 * note.velocity * (1 - t / 0.012);
    v *= attack;
    size_t at = start + i;
    if (at >= out.size()) {
      // Without wrap the note is cut at the end of the buffer. With it, the tail is added from the
      // beginning again, for several rounds if need be, so the buffer must not be empty.
      if (!wrap) break;
      at %= out.size();
    }
    out.left[at] += v * gainL;
    out.right[at] += v * gainR;
  }
}

void addBell(Stereo& out, double start, double frequency, double amplitude, double decay, double pan) {
  const double gainL = std::cos((pan + 1) * M_PI / 4), gainR = std::sin((pan + 1) * M_PI / 4);
  size_t first = size_t(start * kSampleRate);
  for (size_t i = 0; first + i < out.size(); ++i) {
    double t = double(i) / kSampleRate;
    double env = std::min(1.0, t / 0.005) * std::exp(-t / decay);
    double v =
        amplitude * env * (std::sin(2 * M_PI * frequency * t) + 0.18 * std::sin(2 * M_PI * frequency * 2.01 * t));
    out.left[first + i] += v * gainL;
    out.right[first + i] += v * gainR;
  }
}

namespace {

class Comb {
 public:
  explicit Comb(size_t size) : m_buffer(size, 0) {}
  double process(double input, double feedback, double damp) {
    // Read before the slot is overwritten, which makes the delay exactly the buffer's length. That
    // length must be above 0.
    double output = m_buffer[m_index];
    // Smooths the echo before it is fed back, so treble fades faster than bass; a damp of 0 turns
    // this off.
    m_store = output * (1 - damp) + m_store * damp;
    m_buffer[m_index] = input + m_store * feedback;
    m_index = (m_index + 1) % m_buffer.size();
    return output;
  }

 private:
  std::vector<double> m_buffer;
  size_t m_index = 0;
  double m_store = 0;
};

class Allpass {
 public:
  explicit Allpass(size_t size) : m_buffer(size, 0) {}
  // Thickens the echoes by mixing the input, inverted, with a delayed copy that feeds back at half
  // strength.
  double process(double input) {
    double buffered = m_buffer[m_index];
    double output = -input + buffered;
    m_buffer[m_index] = input + buffered * 0.5;
    m_index = (m_index + 1) % m_buffer.size();
    return output;
  }

 private:
  std::vector<double> m_buffer;
  size_t m_index = 0;
};

}  // namespace

Stereo reverb(const Stereo& dry, double roomSize, double damping, double wet, bool loop) {
  static const int combTuning[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static const int allpassTuning[] = {556, 441, 341, 225};
  // The right channel's delays are 23 samples longer, so the two tails differ and sound wide.
  const int spread = 23;
  std::vector<Comb> combsL, combsR;
  std::vector<Allpass> passL, passR;
  for (int t : combTuning) {
    combsL.emplace_back(size_t(t));
    combsR.emplace_back(size_t(t + spread));
  }
  for (int t : allpassTuning) {
    passL.emplace_back(size_t(t));
    passR.emplace_back(size_t(t + spread));
  }
  // A roomSize of 0 gives 0.7 and 1 gives 0.98. Feedback must stay below 1, or the tail would grow
  // instead of fading.
  const double feedback = 0.28 * roomSize + 0.7;
  const size_t n = dry.size();
  Stereo out(n);
  // For a loop, the first pass only fills the delay lines, and the second, which is kept, starts
  // with the tail of the end still ringing.
  int passes = loop ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (size_t i = 0; i < n; ++i) {
      double input = (dry.left[i] + dry.right[i]) * 0.015;
      double l = 0, r = 0;
      for (size_t c = 0; c < combsL.size(); ++c) {
        l += combsL[c].process(input, feedback, damping);
        r += combsR[c].process(input, feedback, damping);
      }
      for (size_t a = 0; a < passL.size(); ++a) {
        l = passL[a].process(l);
        r = passR[a].process(r);
      }
      if (pass == passes - 1) {
        out.left[i] = dry.left[i] * (1 - wet * 0.5) + l * wet;
        out.right[i] = dry.right[i] * (1 - wet * 0.5) + r * wet;
      }
    }
  }
  return out;
}

void lowPass(Stereo& s, double cutoffHz) {
  double a = std::exp(-2 * M_PI * cutoffHz / kSampleRate);
  for (auto* channel : {&s.left, &s.right}) {
    double state = 0;
    // Two runs so the filter's state at the start is the state at the end.
    for (int pass = 0; pass < 2; ++pass) {
      for (auto& v : *channel) {
        state = v * (1 - a) + state * a;
        // The first run must leave the samples alone, or the second would filter them twice.
        if (pass == 1) v = state;
      }
    }
  }
}

void normalise(Stereo& s, double peakDb) {
  // The tiny starting value keeps silence from causing a division by zero.
  double peak = 1e-9;
  for (size_t i = 0; i < s.size(); ++i) peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
  double gain = std::pow(10.0, peakDb / 20) / peak;
  for (size_t i = 0; i < s.size(); ++i) {
    s.left[i] *= gain;
    s.right[i] *= gain;
  }
}

void fadeOut(Stereo& s, double seconds) {
  size_t n = std::min(s.size(), size_t(seconds * kSampleRate));
  for (size_t i = 0; i < n; ++i) {
    // Counting from i + 1 brings the last sample to exactly 0.
    double g = 0.5 + 0.5 * std::cos(M_PI * double(i + 1) / double(n));
    size_t at = s.size() - n + i;
    s.left[at] *= g;
    s.right[at] *= g;
  }
}

// Writes the low byte first, as WAV requires, whatever the machine's own byte order.
static void put16(FILE* f, uint16_t v) { std::fputc(v & 0xff, f), std::fputc(v >> 8, f); }
static void put32(FILE* f, uint32_t v) { put16(f, uint16_t(v & 0xffff)), put16(f, uint16_t(v >> 16)); }

bool writeWav(const std::string& path, const Stereo& s, bool mono, uint64_t ditherSeed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint16_t channels = mono ? 1 : 2;
  uint32_t bytes = uint32_t(s.size() * channels * 2);
  std::fputs("RIFF", f);
  // 36 is the header that follows this field: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's own head.
  put32(f, 36 + bytes);
  std::fputs("WAVEfmt ", f);
  put32(f, 16);
  put16(f, 1);
  put16(f, channels);
  put32(f, kSampleRate);
  put32(f, kSampleRate * channels * 2);
  put16(f, uint16_t(channels * 2));
  put16(f, 16);
  std::fputs("data", f);
  put32(f, bytes);
  // The same seed gives the same noise, so a repeated run writes the same samples.
  Random random(ditherSeed);
  auto sample = [&](double v) {
    double dither = (random.next() - random.next()) / 32768.0;
    // Clamped after the dither is added, so the result stays within -32767 to 32767 and fits 16
    // bits.
    long q = std::lround(std::clamp(v + dither, -1.0, 1.0) * 32767);
    put16(f, uint16_t(int16_t(q)));
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (mono) {
      sample((s.left[i] + s.right[i]) * 0.5);
    } else {
      sample(s.left[i]);
      sample(s.right[i]);
    }
  }
  return std::fclose(f) == 0;
}

}  // namespace lanternby::assets
