// The synthesiser's building blocks: pitches, envelopes, oscillators, filters and the loop wrap.
#include "core/sound/SoundSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zs = zarvello::sound;

namespace {

// Amplitude of one frequency in a mono signal (Goertzel).
double amplitudeAt(const std::vector<float>& x, double frequency, int rate = zs::sampleRate) {
    // A two-value recurrence tuned to one frequency builds up the energy there, so no full
    // transform is needed.
    double w = 2.0 * std::numbers::pi * frequency / rate, coeff = 2.0 * std::cos(w), s1 = 0, s2 = 0;
    for (float v : x) {
        double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Scaling by 2/N turns the result into an amplitude: a sine of height 0.5 reads about 0.5 over
    // whole cycles. Rounding can push the power slightly below zero, hence the max before the
    // root. The signal must not be empty, since its size is the divisor.
    return 2.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) /
           static_cast<double>(x.size());
}

TEST(SoundSynth, PitchByNumberAndName) {
    struct Case {
        const char* name;
        double hz;
    };
    // Names that do not parse give 0 Hz: an unknown letter, a missing octave, an octave of two
    // digits, or no text at all.
    const Case cases[] = {{"A4", 440.0}, {"C4", 261.626}, {"F#3", 184.997}, {"Bb5", 932.328}, {"C0", 16.352},
                          {"H4", 0.0},   {"C", 0.0},      {"C#", 0.0},      {"C44", 0.0},     {"", 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(zs::pitch(c.name), c.hz, 0.01) << c.name;
    // Note 81 lies twelve semitones, one octave, above A4, so the frequency doubles from 440 to
    // 880.
    EXPECT_DOUBLE_EQ(zs::pitch(81), 880.0);
}

TEST(SoundSynth, EnvelopeRisesHoldsAndFallsToZero) {
    // Attack, decay, sustain level and release, in that order. Attack and decay are over at 0.11 s
    // and the release begins at the hold time, 0.5 s, so the value read at 0.4 s is the sustain
    // level and silence comes at 0.7 s.
    const zs::Envelope e{0.01, 0.1, 0.5, 0.2};
    const double hold = 0.5;
    EXPECT_EQ(zs::envelopeAt(e, 0.0, hold), 0.0);
    EXPECT_NEAR(zs::envelopeAt(e, 0.005, hold), 0.5, 1e-9);
    EXPECT_NEAR(zs::envelopeAt(e, 0.01, hold), 1.0, 1e-9);
    EXPECT_NEAR(zs::envelopeAt(e, 0.4, hold), 0.5, 0.01) << "sustain level";
    EXPECT_NEAR(zs::envelopeAt(e, hold + 0.2, hold), 0.0, 1e-12) << "silent at the end of the release";
    EXPECT_EQ(zs::envelopeAt(e, hold + 0.3, hold), 0.0);
    EXPECT_EQ(zs::envelopeAt(e, -1.0, hold), 0.0);
    // Starts from the level at the moment of release and compares neighbouring steps; the small
    // slack allows for rounding.
    double previous = zs::envelopeAt(e, hold, hold);
    for (double t = hold; t < hold + 0.2; t += 0.01) {
        double v = zs::envelopeAt(e, t, hold);
        EXPECT_LE(v, previous + 1e-12) << "the release only falls";
        previous = v;
    }
    // A note released during its attack fades from where it got to, without a jump.
    EXPECT_NEAR(zs::envelopeAt(e, 0.004, 0.004), 0.4, 1e-9);
}

TEST(SoundSynth, EveryWaveHasItsFundamentalAtThePitch) {
    const zs::Wave waves[] = {zs::Wave::Sine, zs::Wave::Triangle, zs::Wave::Square,
                              zs::Wave::Saw,  zs::Wave::Soft,     zs::Wave::Bell};
    for (auto wave : waves) {
        SCOPED_TRACE(static_cast<int>(wave));
        zs::Note note;
        note.wave = wave;
        note.frequency = 440.0;
        note.hold = 1.0;
        note.gain = 0.5;
        // A flat envelope keeps the level constant, so the measured amplitude reflects the
        // waveform alone. With no release the note is exactly its one second hold, hence the
        // sample count below.
        note.envelope = {0.0, 0.0, 1.0, 0.0};
        auto x = zs::renderNote(note);
        ASSERT_EQ(x.size(), static_cast<std::size_t>(zs::sampleRate));
        double fundamental = amplitudeAt(x, 440.0);
        EXPECT_GT(fundamental, 0.2);
        // 330 Hz is not a multiple of 440, and both fit whole cycles into one second, so hardly
        // anything from the harmonics leaks into this reading.
        EXPECT_LT(amplitudeAt(x, 330.0), 0.05 * fundamental) << "energy off the harmonic series";
        // Allows peaks up to 0.6, a fifth above the gain of 0.5, for waves that overshoot.
        for (float v : x)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 0.5f * 1.2f);
    }
}

TEST(SoundSynth, GlideEndsAtItsTargetAndNoiseIsCentred) {
    zs::Note glide;
    glide.frequency = 800.0;
    glide.endFrequency = 200.0;
    glide.hold = 1.0;
    glide.envelope = {0.0, 0.0, 1.0, 0.0};
    auto x = zs::renderNote(glide);
    std::vector<float> tail(x.end() - 2205, x.end()); // the last 50 ms
    // The glide is still slightly above 200 Hz during this tail, so the probe sits at 205.
    EXPECT_GT(amplitudeAt(tail, 205.0), 5.0 * amplitudeAt(tail, 800.0));
    zs::Note noise;
    noise.wave = zs::Wave::Noise;
    noise.hold = 1.0;
    noise.envelope = {0.0, 0.0, 1.0, 0.0};
    auto n = zs::renderNote(noise);
    double sum = 0.0;
    for (float v : n)
        sum += v;
    // A mean near zero shows that the noise carries no constant offset.
    EXPECT_LT(std::fabs(sum / static_cast<double>(n.size())), 0.01);
    EXPECT_EQ(zs::renderNote(noise), n) << "noise is seeded: the same every time";
}

TEST(SoundSynth, FiltersPassTheirBandAndCutTheOther) {
    struct Case {
        bool isLowPass;
        double cutoff, frequency, minGain, maxGain;
    };
    // A second-order filter falls with the square of the frequency ratio: about 1/64 at eight
    // times the cutoff and 1/100 at a tenth of it, both under the 0.02 limit.
    const Case cases[] = {{true, 1000, 100, 0.95, 1.05},
                          {true, 1000, 8000, 0.0, 0.02},
                          {false, 1000, 8000, 0.95, 1.05},
                          {false, 1000, 100, 0.0, 0.02}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.isLowPass ? "low" : "high") << " pass, " << c.frequency << " Hz");
        // Built anew for each row, because a filter remembers its past samples.
        auto f = c.isLowPass ? zs::Biquad::lowPass(c.cutoff) : zs::Biquad::highPass(c.cutoff);
        std::vector<float> y(zs::sampleRate);
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = f.process(static_cast<float>(
                std::sin(2.0 * std::numbers::pi * c.frequency * static_cast<double>(i) / zs::sampleRate)));
        // Drops the first samples, where the filter is still settling from silence and would
        // distort the gain.
        std::vector<float> settled(y.begin() + 4410, y.end());
        double gain = amplitudeAt(settled, c.frequency);
        EXPECT_GE(gain, c.minGain);
        EXPECT_LE(gain, c.maxGain);
    }
}

TEST(SoundSynth, WrappedTrackCarriesANotePastTheEndIntoTheStart) {
    zs::Note note;
    note.frequency = 220.0;
    note.start = 0.9;
    note.hold = 0.3;
    note.envelope = {0.01, 0.1, 0.8, 0.05};
    // The two tracks differ only in the wrap flag and receive the same note.
    zs::Track loop(1.0, 1, true), plain(1.0, 1, false);
    loop.add(note);
    plain.add(note);
    const auto& a = loop.samples();
    const auto& b = plain.samples();
    // The last and first samples are neighbours when the loop repeats, so a jump between them
    // would be heard as a click.
    EXPECT_NEAR(a.front(), a.back(), 0.02) << "the loop continues across the seam";
    auto loudestOfFirst = [](const std::vector<float>& x, std::size_t n) {
        float peak = 0.0f;
        for (std::size_t i = 0; i < n; ++i)
            peak = std::max(peak, std::fabs(x[i]));
        return peak;
    };
    // The note runs 0.9 … 1.25 s: its last 0.25 s belongs at the start of the loop.
    EXPECT_GT(loudestOfFirst(a, 4410), 0.2f) << "the note's tail sounds at the start";
    // The plain track has nothing before 0.9 s, so its start is exactly zero, not merely quiet.
    EXPECT_EQ(loudestOfFirst(b, 4410), 0.0f) << "without wrap the tail is dropped";
    // A filter over a wrapped track keeps the seam: it runs around the loop first.
    loop.lowPass(500);
    EXPECT_NEAR(a.front(), a.back(), 0.02);
}

TEST(SoundSynth, TrackLevelsAndClipConversion) {
    zs::Track track(0.5, 2);
    zs::Note left;
    left.pan = -1.0;
    left.hold = 0.4;
    track.add(left);
    track.normalize(0.8);
    EXPECT_NEAR(track.peak(), 0.8, 1e-6);
    // Stereo samples are interleaved, left first, so the odd indices are the right channel.
    float right = 0.0f;
    for (std::size_t i = 1; i < track.samples().size(); i += 2)
        right = std::max(right, std::fabs(track.samples()[i]));
    EXPECT_LT(right, 1e-6f) << "panned hard left";
    auto asFloat = track.toClip("f");
    auto asInt = track.toClip("i", true);
    ASSERT_TRUE(asFloat && asInt);
    EXPECT_EQ(asInt->format(), platform::SampleFormat::Int16);
    EXPECT_EQ(asFloat->channels(), 2);
    // The length comes from the track's 0.5 s, not from the note, which is held for only 0.4 s.
    EXPECT_DOUBLE_EQ(asFloat->length(), 0.5);
    // Checks a spread of frames rather than all of them. The tolerance of 1/16384 is two 16-bit
    // steps, enough for rounding in the integer clip.
    for (std::size_t i = 0; i < asFloat->frames(); i += 97)
        EXPECT_NEAR(asFloat->sample(i, 0), asInt->sample(i, 0), 1.0 / 16384);
}

} // namespace
