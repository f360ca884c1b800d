/*
 * Renders notes into float samples and mixes them into a track that becomes an audio clip. A note
 * starts as an oscillator shaped by envelope, glide and vibrato, then passes through its optional
 * low-pass and high-pass filters. Track::add() pans the result and sums it into interleaved
 * samples through mix(), which also serves the echo and decides whether sound past the end wraps
 * or is dropped. Mixing does not limit levels, so normalize() belongs after the notes, echo and
 * filters, and before toClip().
 */
#include "core/sound/SoundSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zarvello::sound {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// A sine table with linear interpolation: the music loops render millions of samples, and a
// table is several times faster than std::sin at an error far below 16-bit resolution.
class SineTable {
  public:
    static constexpr int size = 4096;
    // One entry more than size repeats the start of the cycle, so interpolation from index 4095
    // can read at[1] without a wrap test.
    SineTable() {
        for (int i = 0; i <= size; ++i)
            m_values[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(twoPi * i / size));
    }
    // phase in cycles; any value, only its fraction counts.
    float operator()(double phase) const { return wrapped(phase - std::floor(phase)); }
    // phase already in [0, 1): the fast path of the oscillators.
    float wrapped(double phase) const {
        double position = phase * size;
        // A signed conversion: double to unsigned is a slow, branching sequence on x86-64.
        int index = static_cast<int>(position);
        auto fraction = static_cast<float>(position - index);
        const float* at = &m_values[static_cast<std::size_t>(index)];
        return at[0] + (at[1] - at[0]) * fraction;
    }

  private:
    std::array<float, size + 1> m_values{};
};

// Built at load time rather than on first use, so the per-sample calls carry no guard check.
const SineTable s_sine;
const SineTable& sine() {
    return s_sine;
}

// The PolyBLEP correction that removes the aliasing of a hard edge at phase 0.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// A xorshift generator: the same seed repeats the same noise, so a recipe sounds alike on each
// run. State 0 would stay 0 forever, hence the replacement seed.
class NoiseSource {
  public:
    explicit NoiseSource(std::uint32_t seed) : m_state(seed ? seed : 0x9e3779b9u) {}
    float next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // Dividing the 32-bit state by 2^31 gives 0 to 2, and the subtraction centres that on
        // zero.
        return static_cast<float>(m_state) / 2147483648.0f - 1.0f;
    }

  private:
    std::uint32_t m_state;
};

// Truncates toward zero, so it equals the wrapped phase only for non-negative x, which is all the
// oscillators pass.
double fraction(double x) {
    return x - static_cast<double>(static_cast<long long>(x));
}

// The oscillators. Each is called per sample with the phase in [0, 1), dt = cycles per sample
// and the note time t; the bell also keeps its own inharmonic partial's phase.
struct SineOsc {
    float operator()(double phase, double, double) const { return sine().wrapped(phase); }
};
struct TriangleOsc {
    float operator()(double phase, double, double) const {
        // Runs from -1 at phase 0 through 0 at 0.25 to 1 at 0.5 and back. It has no jumps, so it
        // goes without the edge correction.
        return static_cast<float>(1.0 - 4.0 * std::fabs(phase - 0.5));
    }
};
struct SquareOsc {
    float operator()(double phase, double dt, double) const {
        double value = phase < 0.5 ? 1.0 : -1.0;
        // The rising edge is at phase 0 and the falling one at 0.5; shifting the phase by half a
        // cycle brings the second edge to where polyBlep() expects it.
        return static_cast<float>(value + polyBlep(phase, dt) - polyBlep(fraction(phase + 0.5), dt));
    }
};
struct SawOsc {
    float operator()(double phase, double dt, double) const {
        return static_cast<float>(2.0 * phase - 1.0 - polyBlep(phase, dt));
    }
};
struct SoftOsc {
    float operator()(double phase, double, double) const {
        const auto& s = sine();
        // Whole multiples of the phase stay continuous when it wraps, so the harmonics need no
        // phase of their own. Dividing by the sum of the weights, 1 + 0.25 + 0.08, keeps the
        // result within -1 to 1.
        return (s.wrapped(phase) + 0.25f * s.wrapped(fraction(2.0 * phase)) +
                0.08f * s.wrapped(fraction(3.0 * phase))) /
               1.33f;
    }
};
struct BellOsc {
    double partial = 0.0;
    float operator()(double phase, double dt, double t) {
        // 2.76 is not a whole number, so deriving this from the main phase would jump at each
        // wrap. It is accumulated instead, which makes the oscillator stateful: a note needs a
        // fresh one.
        partial = fraction(partial + 2.76 * dt);
        // The partial fades about nine times faster than the note: e^(-9t), cheaply as a rational fit.
        double x = 9.0 * t;
        auto fade = static_cast<float>(1.0 / (1.0 + x + 0.5 * x * x + x * x * x / 6.0));
        return (sine().wrapped(phase) + 0.45f * fade * sine().wrapped(partial)) / 1.45f;
    }
};
struct NoiseOsc {
    NoiseSource* source;
    float operator()(double, double, double) const { return source->next(); }
};

} // namespace

double pitch(int midiNote) {
    // Note 69 is 440 Hz and 12 notes double the frequency, so note 60 gives about 261.6 Hz.
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

// Accepts a capital letter, an optional # or b, and one octave digit from 0 to 8; anything else
// returns 0. "F#4" becomes 5 + 1 + 5 * 12 = 66, about 370 Hz.
double pitch(std::string_view name) {
    static constexpr int semitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        return 0.0;
    int note = semitones[name[0] - 'A'];
    std::size_t i = 1;
    if (name[i] == '#' || name[i] == 'b') {
        note += name[i] == '#' ? 1 : -1;
        ++i;
    }
    // The length test comes first, so a name such as "F#" is rejected before name[i] would read
    // past its end.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8')
        return 0.0;
    int octave = name[i] - '0';
    return pitch((octave + 1) * 12 + note);
}

double envelopeAt(const Envelope& e, double t, double hold) {
    // The decay is exponential: after `decay` seconds 95 % of the way from full to sustain.
    auto held = [&e](double time) {
        // With a zero attack this branch is never taken for time >= 0, which avoids dividing by
        // zero and starts the note at full level.
        if (time < e.attack)
            return time / e.attack;
        double x = e.decay > 0.0 ? (time - e.attack) / e.decay : 1e9;
        return e.sustain + (1.0 - e.sustain) * std::exp(-3.0 * x);
    };
    if (t < 0.0)
        return 0.0;
    if (t < hold)
        return held(t);
    if (e.release <= 0.0)
        return 0.0;
    double x = (t - hold) / e.release;
    if (x >= 1.0)
        return 0.0;
    // Exponential fall, pulled to exactly zero at the end so no note stops on a step.
    return held(hold) * std::exp(-3.0 * x) * (1.0 - x);
}

Biquad Biquad::lowPass(double cutoff, int rate, double q) {
    // Capping the cutoff at 0.45 of the rate keeps it below half the rate, beyond which the design
    // breaks down. Dividing the coefficients by a0 here spares process() a division per sample.
    double w = twoPi * std::min(cutoff, rate * 0.45) / rate, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    double a0 = 1.0 + alpha;
    Biquad f;
    f.m_b0 = (1.0 - c) / 2.0 / a0;
    f.m_b1 = (1.0 - c) / a0;
    f.m_b2 = f.m_b0;
    f.m_a1 = -2.0 * c / a0;
    f.m_a2 = (1.0 - alpha) / a0;
    return f;
}

Biquad Biquad::highPass(double cutoff, int rate, double q) {
    double w = twoPi * std::min(cutoff, rate * 0.45) / rate, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    double a0 = 1.0 + alpha;
    Biquad f;
    // These three coefficients sum to zero, so a constant offset is removed, while the low-pass
    // passes it at gain 1.
    f.m_b0 = (1.0 + c) / 2.0 / a0;
    f.m_b1 = -(1.0 + c) / a0;
    f.m_b2 = f.m_b0;
    f.m_a1 = -2.0 * c / a0;
    f.m_a2 = (1.0 - alpha) / a0;
    return f;
}

float Biquad::process(float x) {
    double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    // Older history must move before the newer value replaces it. The filter carries this history
    // between calls, so one instance serves one continuous signal.
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return static_cast<float>(y);
}

std::vector<float> renderNote(const Note& note, int rate) {
    // Attack and decay take place inside the hold; only the release extends the note. The start
    // time is left to Track::add().
    double length = note.hold + note.envelope.release;
    auto frames = static_cast<std::size_t>(std::max(0.0, std::ceil(length * rate)));
    std::vector<float> out(frames);
    NoiseSource noise(note.seed);
    // The logarithm of the ratio makes the glide cover equal musical intervals in equal times.
    // From 1100 to 700 Hz, the midpoint is about 877 Hz, not 900. An endFrequency of 0 means no
    // glide.
    double glide = note.endFrequency > 0.0 ? std::log(note.endFrequency / note.frequency) : 0.0;
    // Envelope, glide and vibrato change slowly: they are computed every `block` samples and
    // interpolated in between, which keeps exp() out of the per-sample loop.
    constexpr std::size_t block = 16;
    auto control = [&](std::size_t i, double& gain, double& frequency) {
        double t = static_cast<double>(i) / rate;
        gain = note.gain * envelopeAt(note.envelope, t, note.hold);
        frequency = note.frequency;
        if (glide != 0.0)
            frequency *= std::exp(glide * t / length);
        // The depth is in semitones, hence the division by 12 for exp2(), and it fades in over the
        // first 0.15 s so the note starts on pitch.
        if (note.vibratoDepth > 0.0)
            frequency *=
                std::exp2(note.vibratoDepth / 12.0 * std::min(1.0, t / 0.15) * sine()(note.vibratoRate * t));
    };
    // Being generic, this loop is instantiated per oscillator type, so the choice of wave is made
    // once per note, not per sample.
    auto run = [&](auto oscillator) {
        // Per sample only multiplies and adds: divisions in this loop cost more than the waves.
        const double perSample = 1.0 / rate, perStep = 1.0 / block;
        double phase = 0.0, gain0 = 0.0, frequency0 = 0.0;
        control(0, gain0, frequency0);
        for (std::size_t first = 0; first < frames; first += block) {
            double gain1 = 0.0, frequency1 = 0.0;
            // The target lies a full block ahead even when the last block is cut short, so the
            // slopes stay right; past the note's end the envelope simply gives 0.
            control(first + block, gain1, frequency1);
            std::size_t last = std::min(frames, first + block);
            double gain = gain0, gainStep = (gain1 - gain0) * perStep;
            double dt = frequency0 * perSample, dtStep = (frequency1 - frequency0) * perSample * perStep;
            double t = static_cast<double>(first) * perSample;
            for (std::size_t i = first; i < last; ++i) {
                out[i] = static_cast<float>(gain) * oscillator(phase, dt, t);
                // Accumulating the phase keeps the wave continuous while the frequency changes.
                // One subtraction suffices as long as the frequency stays below the sample rate.
                phase += dt;
                if (phase >= 1.0)
                    phase -= 1.0;
                gain += gainStep;
                dt += dtStep;
                t += perSample;
            }
            gain0 = gain1;
            frequency0 = frequency1;
        }
    };
    switch (note.wave) {
    case Wave::Sine:
        run(SineOsc{});
        break;
    case Wave::Triangle:
        run(TriangleOsc{});
        break;
    case Wave::Square:
        run(SquareOsc{});
        break;
    case Wave::Saw:
        run(SawOsc{});
        break;
    case Wave::Soft:
        run(SoftOsc{});
        break;
    case Wave::Bell:
        run(BellOsc{});
        break;
    case Wave::Noise:
        run(NoiseOsc{&noise});
        break;
    }
    // With both cutoffs set, the two filters leave a band between them, as for the cash sound's
    // noise from 1200 to 4500 Hz.
    if (note.lowPass > 0.0) {
        auto f = Biquad::lowPass(note.lowPass, rate);
        for (auto& s : out)
            s = f.process(s);
    }
    if (note.highPass > 0.0) {
        auto f = Biquad::highPass(note.highPass, rate);
        for (auto& s : out)
            s = f.process(s);
    }
    return out;
}

// A channel count other than 2 means mono, and a negative duration gives an empty track. The
// sample buffer is sized from m_frames and m_channels, so those members must be declared before
// it.
Track::Track(double seconds, int channels, bool wrap, int rate)
    : m_frames(static_cast<std::size_t>(std::max(0L, std::lround(seconds * rate)))),
      m_channels(channels == 2 ? 2 : 1), m_wrap(wrap), m_rate(rate),
      m_samples(m_frames * static_cast<std::size_t>(m_channels)) {}

void Track::mix(std::size_t frame, float left, float right) {
    // This also protects the modulo below from a zero divisor.
    if (m_frames == 0)
        return;
    if (frame >= m_frames) {
        if (!m_wrap)
            return;
        // In a 19.2 s loop, a note from 19.0 to 19.5 s ends 0.3 s into the start.
        frame %= m_frames;
    }
    if (m_channels == 1) {
        m_samples[frame] += left;
        return;
    }
    m_samples[2 * frame] += left;
    m_samples[2 * frame + 1] += right;
}

void Track::add(const Note& note) {
    auto rendered = renderNote(note, m_rate);
    // Equal-power panning: the squares of both gains sum to 1, so loudness holds across the field.
    // Centre gives about 0.707 on each side, and -1 gives left only. Mono ignores pan.
    double angle = (std::clamp(note.pan, -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
    float left = m_channels == 1 ? 1.0f : static_cast<float>(std::cos(angle));
    float right = m_channels == 1 ? 1.0f : static_cast<float>(std::sin(angle));
    auto first = static_cast<std::size_t>(std::max(0L, std::lround(note.start * m_rate)));
    for (std::size_t i = 0; i < rendered.size(); ++i)
        mix(first + i, rendered[i] * left, rendered[i] * right);
}

void Track::echo(double delay, double gain, int taps) {
    // The taps read this copy, so echoes are not echoed again and the tap count fixes how many
    // there are. Gain 0.3 with two taps gives 0.3 and 0.09.
    const auto dry = m_samples;
    auto delayFrames = static_cast<std::size_t>(std::lround(delay * m_rate));
    if (delayFrames == 0)
        return;
    double tapGain = 1.0;
    for (int tap = 1; tap <= taps; ++tap) {
        tapGain *= gain;
        bool toRight = tap % 2 == 1;
        auto g = static_cast<float>(tapGain);
        for (std::size_t frame = 0; frame < m_frames; ++frame) {
            std::size_t target = frame + delayFrames * static_cast<std::size_t>(tap);
            if (m_channels == 1) {
                mix(target, dry[frame] * g, 0.0f);
                continue;
            }
            float mono = 0.5f * (dry[2 * frame] + dry[2 * frame + 1]);
            // Odd taps lean right and even ones left, so the repeats bounce between the sides.
            mix(target, mono * g * (toRight ? 0.35f : 1.0f), mono * g * (toRight ? 1.0f : 0.35f));
        }
    }
}

void Track::filter(Biquad prototype) {
    auto channels = static_cast<std::size_t>(m_channels);
    for (std::size_t c = 0; c < channels; ++c) {
        // A fresh copy per channel keeps the left history out of the right one.
        Biquad f = prototype;
        // A loop is run through once with the output discarded, so the filter enters the first
        // frame with the history of the last. Starting from silence would leave an audible seam.
        if (m_wrap)
            for (std::size_t frame = 0; frame < m_frames; ++frame)
                f.process(m_samples[frame * channels + c]);
        for (std::size_t frame = 0; frame < m_frames; ++frame) {
            float& s = m_samples[frame * channels + c];
            s = f.process(s);
        }
    }
}

void Track::removeDc() {
    auto channels = static_cast<std::size_t>(m_channels);
    for (std::size_t c = 0; c < channels && m_frames > 0; ++c) {
        double sum = 0.0;
        for (std::size_t frame = 0; frame < m_frames; ++frame)
            sum += m_samples[frame * channels + c];
        // Subtracting a constant leaves the loop's join as it was. It shifts the peak, though, so
        // it must come before normalize().
        auto mean = static_cast<float>(sum / static_cast<double>(m_frames));
        for (std::size_t frame = 0; frame < m_frames; ++frame)
            m_samples[frame * channels + c] -= mean;
    }
}

void Track::lowPass(double cutoff) {
    filter(Biquad::lowPass(cutoff, m_rate));
}
void Track::highPass(double cutoff) {
    filter(Biquad::highPass(cutoff, m_rate));
}

float Track::peak() const {
    float peak = 0.0f;
    for (float s : m_samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

double Track::rms() const {
    if (m_samples.empty())
        return 0.0;
    double sum = 0.0;
    for (float s : m_samples)
        sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(m_samples.size()));
}

void Track::normalize(double target) {
    // A silent track is left alone, as no scale could reach the target. Otherwise one factor
    // serves both channels, which preserves the stereo balance; peak 1.1 with target 0.55 halves
    // everything.
    float current = peak();
    if (current <= 0.0f)
        return;
    auto scale = static_cast<float>(target / current);
    for (float& s : m_samples)
        s *= scale;
}

platform::AudioClipPtr Track::toClip(std::string name, bool asInt16) const {
    if (!asInt16)
        return platform::AudioClip::fromFloat(std::move(name), m_rate, m_channels, m_samples);
    std::vector<std::int16_t> pcm(m_samples.size());
    // The cast truncates toward zero, so adding half with the sample's sign rounds to nearest.
    // Clamping first keeps the extremes at 32767 and -32767, where a larger value would not fit 16
    // bits.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::clamp(m_samples[i], -1.0f, 1.0f) * 32767.0f +
                                           (m_samples[i] < 0 ? -0.5f : 0.5f));
    return platform::AudioClip::fromInt16(std::move(name), m_rate, m_channels, std::move(pcm));
}

} // namespace zarvello::sound
