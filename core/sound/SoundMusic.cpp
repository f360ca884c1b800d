// The two music loops: eight bars each over a simple chord progression, with a soft pad or
// chord stabs, a bass, an arpeggio or drums, a melody and an echo. The tracks wrap, so notes and
// echoes that ring past the last bar continue under the first one: the loop has no seam.
// Levels: normalised to a peak of 0.45, most energy between 80 Hz and 1 kHz.
#include "core/sound/SoundRecipes.h"

#include <vector>

namespace zarvello::sound::recipes {

namespace {

struct Chord {
    const char* bass;
    std::vector<const char*> tones; // low to high
};

struct MelodyNote {
    const char* name;
    double beat;
    double beats;
};

Note note(Wave wave, const char* name, double start, double hold, double gain, Envelope envelope,
          double pan = 0.0) {
    Note n;
    n.wave = wave;
    n.frequency = pitch(name);
    n.start = start;
    n.hold = hold;
    n.gain = gain;
    n.envelope = envelope;
    n.pan = pan;
    return n;
}

void addMelody(Track& track, const std::vector<MelodyNote>& melody, double beat, Note style) {
    for (const auto& m : melody) {
        style.frequency = pitch(m.name);
        style.start = m.beat * beat;
        style.hold = m.beats * beat * 0.9;
        track.add(style);
    }
}

} // namespace

Track menuMusic() {
    constexpr double beat = 0.6; // 100 beats per minute
    constexpr double bar = 4 * beat;
    const std::vector<Chord> chords = {
        {"C3", {"C4", "E4", "G4"}}, {"A2", {"A3", "C4", "E4"}}, {"F2", {"A3", "C4", "F4"}},
        {"G2", {"G3", "B3", "D4"}}, {"C3", {"C4", "E4", "G4"}}, {"A2", {"A3", "C4", "E4"}},
        {"D3", {"A3", "D4", "F4"}}, {"G2", {"B3", "D4", "F4"}},
    };
    Track track(bar * static_cast<double>(chords.size()), 2, true, musicSampleRate);
    for (std::size_t i = 0; i < chords.size(); ++i) {
        double t = bar * static_cast<double>(i);
        const auto& chord = chords[i];
        // Pad: slow, soft chords spread across the stereo field. The soft wave is already mellow,
        // so the pad, the arpeggio and the melody need no filter (filters are most of the cost).
        for (std::size_t k = 0; k < chord.tones.size(); ++k)
            track.add(note(Wave::Soft, chord.tones[k], t, bar - 0.1, 0.07, {0.5, 0.6, 0.8, 0.9},
                           -0.35 + 0.35 * static_cast<double>(k)));
        // Bass: beat 1 held, a pickup on 2½ and beat 3.
        for (auto [at, hold] : {std::pair{0.0, 1.3}, std::pair{1.5, 0.4}, std::pair{2.0, 1.7}}) {
            Note bass =
                note(Wave::Triangle, chord.bass, t + at * beat, hold * beat, 0.22, {0.01, 0.5, 0.55, 0.15});
            bass.lowPass = 400;
            track.add(bass);
        }
        // Arpeggio: eighth notes up and down the chord an octave higher, alternating sides.
        const int pattern[] = {0, 1, 2, 1, 0, 1, 2, 1};
        for (int step = 0; step < 8; ++step) {
            Note arp = note(Wave::Soft, chord.tones[static_cast<std::size_t>(pattern[step])],
                            t + step * beat / 2, 0.2, 0.07, {0.005, 0.25, 0.0, 0.25}, step % 2 ? 0.4 : -0.4);
            arp.frequency *= 2.0;
            track.add(arp);
        }
    }
    Note lead = note(Wave::Soft, "C5", 0, 0, 0.16, {0.02, 0.4, 0.5, 0.3}, 0.1);
    lead.vibratoRate = 5.0;
    lead.vibratoDepth = 0.08;
    addMelody(track,
              {{"E5", 0, 1.5},    {"G5", 1.5, 0.5},  {"A5", 2, 1},   {"G5", 3, 1},     {"E5", 4, 2},
               {"C5", 6, 1},      {"D5", 7, 1},      {"C5", 8, 1.5}, {"A4", 9.5, 0.5}, {"C5", 10, 1},
               {"F5", 11, 1},     {"D5", 12, 3},     {"B4", 15, 1},  {"E5", 16, 1.5},  {"G5", 17.5, 0.5},
               {"C6", 18, 1},     {"A5", 19, 1},     {"G5", 20, 1},  {"E5", 21, 1},    {"A5", 22, 2},
               {"F5", 24, 1.5},   {"E5", 25.5, 0.5}, {"D5", 26, 1},  {"A4", 27, 1},    {"B4", 28, 1.5},
               {"C5", 29.5, 0.5}, {"D5", 30, 2}},
              beat, lead);
    track.echo(0.75 * beat, 0.3, 2);
    track.removeDc();
    track.normalize(0.45);
    return track;
}

Track gameMusic() {
    constexpr double beat = 0.5; // 120 beats per minute
    constexpr double bar = 4 * beat;
    const std::vector<Chord> chords = {
        {"C3", {"C4", "E4", "G4"}}, {"G2", {"B3", "D4", "G4"}}, {"A2", {"C4", "E4", "A4"}},
        {"F2", {"C4", "F4", "A4"}}, {"C3", {"C4", "E4", "G4"}}, {"G2", {"B3", "D4", "G4"}},
        {"F2", {"A3", "C4", "F4"}}, {"G2", {"B3", "D4", "F4"}},
    };
    Track track(bar * static_cast<double>(chords.size()), 2, true, musicSampleRate);
    for (std::size_t i = 0; i < chords.size(); ++i) {
        double t = bar * static_cast<double>(i);
        const auto& chord = chords[i];
        for (int b = 0; b < 4; ++b) {
            double at = t + b * beat;
            // Soft kick on 1 and 3, a quiet shaker on every off-beat.
            if (b % 2 == 0) {
                Note kick = note(Wave::Sine, "C3", at, 0.02, 0.45, {0.001, 0.1, 0.0, 0.18});
                kick.frequency = 140;
                kick.endFrequency = 45;
                track.add(kick);
            }
            Note shaker = note(Wave::Noise, "C3", at + beat / 2, 0.004, 0.05, {0.002, 0.02, 0.0, 0.04}, 0.25);
            shaker.highPass = 5000;
            shaker.lowPass = 9000;
            shaker.seed = static_cast<std::uint32_t>(31 + i * 4 + static_cast<std::size_t>(b));
            track.add(shaker);
            // Chord stabs on 2 and 4.
            if (b % 2 == 1)
                for (std::size_t k = 0; k < chord.tones.size(); ++k) {
                    Note stab = note(Wave::Soft, chord.tones[k], at, 0.18, 0.06, {0.005, 0.2, 0.4, 0.15},
                                     -0.3 + 0.3 * static_cast<double>(k));
                    track.add(stab);
                }
        }
        // Bass: eighth notes, the root with an octave jump on the "and" of 2 and 4.
        for (int step = 0; step < 8; ++step) {
            Note bass =
                note(Wave::Triangle, chord.bass, t + step * beat / 2, 0.18, 0.2, {0.005, 0.15, 0.5, 0.05});
            if (step % 4 == 3)
                bass.frequency *= 2.0;
            bass.lowPass = 600;
            track.add(bass);
        }
    }
    Note lead = note(Wave::Triangle, "C5", 0, 0, 0.17, {0.01, 0.25, 0.6, 0.12}, -0.1);
    lead.vibratoRate = 5.5;
    lead.vibratoDepth = 0.07;
    lead.lowPass = 2800;
    addMelody(track,
              {{"G4", 0, 0.5},  {"C5", 0.5, 0.5},  {"E5", 1, 1},     {"D5", 2, 0.5},    {"C5", 2.5, 0.5},
               {"E5", 3, 1},    {"D5", 4, 1.5},    {"B4", 5.5, 0.5}, {"G4", 6, 1},      {"B4", 7, 1},
               {"C5", 8, 0.5},  {"E5", 8.5, 0.5},  {"A5", 9, 1},     {"G5", 10, 1},     {"E5", 11, 1},
               {"F5", 12, 1.5}, {"E5", 13.5, 0.5}, {"C5", 14, 2},    {"G4", 16, 0.5},   {"C5", 16.5, 0.5},
               {"E5", 17, 1},   {"G5", 18, 1},     {"E5", 19, 1},    {"D5", 20, 1},     {"G5", 21, 1},
               {"B4", 22, 1},   {"D5", 23, 1},     {"C5", 24, 0.5},  {"A4", 24.5, 0.5}, {"C5", 25, 1},
               {"F5", 26, 1},   {"A5", 27, 1},     {"G5", 28, 1.5},  {"F5", 29.5, 0.5}, {"D5", 30, 1},
               {"B4", 31, 1}},
              beat, lead);
    track.echo(0.75 * beat, 0.25, 2);
    track.removeDc();
    track.normalize(0.45);
    return track;
}

} // namespace zarvello::sound::recipes
