#pragma once
// A small synthesiser for the game's sounds: notes (a waveform, a pitch or a glide, an ADSR
// envelope, an optional vibrato and filters) mixed into a Track, which becomes an AudioClip.
//
// Index: pitches · Envelope · Note · Biquad · Track (mixing, echo, levels, to a clip).
//
// Everything is deterministic (noise comes from a seeded generator), so a clip is the same on
// every run and on every machine. A Track built with wrap on is a loop: a note or echo that runs
// past the end continues at the start, so the last sample flows into the first without a click.
// No platform dependency beyond platform/audio's AudioClip.

#include "platform/audio/AudioClip.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarvello::sound {

// Effects are made at 44.1 kHz. The music loops use half that: their content stays below 9 kHz,
// and it halves the time and memory they take to make.
constexpr int sampleRate = 44100;
constexpr int musicSampleRate = 22050;

// Equal temperament, A4 (MIDI 69) = 440 Hz.
double pitch(int midiNote);
// A note name: letter, optional '#' or 'b', octave ("C4" = 261.6 Hz, "F#3", "Bb5"). 0 when malformed.
double pitch(std::string_view name);

enum class Wave {
    Sine,
    Triangle,
    Square, // band-limited (PolyBLEP), so it stays free of aliasing whistles
    Saw,    // band-limited (PolyBLEP)
    Soft,   // a sine with a little second and third harmonic: an electric-piano-like tone
    Bell,   // a sine with an inharmonic partial at 2.76× that decays faster: bells and coins
    Noise,  // white noise from the note's seed
};

// Attack, decay and release in seconds; sustain is a level 0…1 held until the note's hold ends.
struct Envelope {
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.1;
};
// Gain at time t (seconds from the note's start) for a note released at hold.
double envelopeAt(const Envelope& envelope, double t, double hold);

struct Note {
    Wave wave = Wave::Sine;
    double frequency = 440.0;
    // Glides exponentially to this frequency over the note's whole length; 0 = no glide.
    double endFrequency = 0.0;
    // Seconds into the track.
    double start = 0.0;
    // Seconds from the start to the release; the note lasts hold + envelope.release.
    double hold = 0.2;
    // Linear peak gain before the envelope.
    double gain = 0.3;
    Envelope envelope;
    // Vibrato: rate in Hz, depth in semitones; it fades in over the first 0.15 s.
    double vibratoRate = 0.0;
    double vibratoDepth = 0.0;
    // Filters on this note alone; 0 = off. Cut-offs in Hz, 12 dB per octave.
    double lowPass = 0.0;
    double highPass = 0.0;
    // Stereo position: -1 left … 0 centre … 1 right (equal power). Ignored by mono tracks.
    double pan = 0.0;
    std::uint32_t seed = 1;
};

// A second-order filter (RBJ cookbook), used per note and over whole tracks.
class Biquad {
  public:
    static Biquad lowPass(double cutoff, int rate = sampleRate, double q = 0.7071);
    static Biquad highPass(double cutoff, int rate = sampleRate, double q = 0.7071);
    float process(float x);

  private:
    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

class Track {
  public:
    // length in seconds (rounded to whole frames); channels 1 or 2.
    Track(double seconds, int channels = 1, bool wrap = false, int rate = sampleRate);

    void add(const Note& note);
    // Repeats the whole track delayed: taps echoes, each gain × the previous. On a stereo track
    // the echoes alternate right and left (ping-pong), which widens the sound.
    void echo(double delay, double gain, int taps);
    // Whole-track filters. On a wrapped track the filter runs twice around the loop so its state
    // at the seam matches, and the loop stays seamless.
    void lowPass(double cutoff);
    void highPass(double cutoff);
    // Subtracts each channel's mean: removes a DC offset without touching a loop's seam.
    void removeDc();
    // Scales so that the largest absolute sample is peak (no-op on silence).
    void normalize(double peak);

    std::size_t frames() const { return m_frames; }
    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    double seconds() const { return static_cast<double>(m_frames) / m_rate; }
    float peak() const;
    double rms() const;
    const std::vector<float>& samples() const { return m_samples; }
    std::vector<float>& samples() { return m_samples; }

    // As a float clip, or 16-bit for the long music loops (half the memory).
    platform::AudioClipPtr toClip(std::string name, bool asInt16 = false) const;

  private:
    void mix(std::size_t frame, float left, float right);
    void filter(Biquad prototype);

    std::size_t m_frames;
    int m_channels;
    bool m_wrap;
    int m_rate;
    std::vector<float> m_samples; // interleaved
};

// Renders one note alone (mono), envelope and filters applied: the building block of Track::add.
std::vector<float> renderNote(const Note& note, int rate = sampleRate);

} // namespace zarvello::sound
