// The short effects. Levels: each is normalised to a peak of 0.4…0.65, so two overlapping
// effects and the music stay below full scale. Pitches stay mostly below 2 kHz and bright
// partials are filtered: small speakers make anything higher sound shrill.
#include "core/sound/SoundRecipes.h"

namespace zarvello::sound::recipes {

namespace {

Envelope pluck(double decay, double release = 0.05) {
    return {0.002, decay, 0.0, release};
}

Note tone(Wave wave, const char* name, double start, double hold, double gain, Envelope envelope) {
    Note note;
    note.wave = wave;
    note.frequency = pitch(name);
    note.start = start;
    note.hold = hold;
    note.gain = gain;
    note.envelope = envelope;
    return note;
}

// A small metallic coin "ting": a bell partial pair, short.
void addCoinTing(Track& track, double start, double frequency, double gain, double length = 0.12) {
    Note note;
    note.wave = Wave::Bell;
    note.frequency = frequency;
    note.start = start;
    note.hold = length;
    note.gain = gain;
    note.envelope = pluck(length, 0.04);
    note.lowPass = 5000;
    track.add(note);
}

} // namespace

Track click() {
    Track track(0.08);
    Note body;
    body.frequency = 1100;
    body.endFrequency = 700;
    body.hold = 0.006;
    body.gain = 0.8;
    body.envelope = {0.001, 0.02, 0.0, 0.05};
    track.add(body);
    Note snap;
    snap.wave = Wave::Noise;
    snap.hold = 0.004;
    snap.gain = 0.25;
    snap.envelope = {0.0005, 0.004, 0.0, 0.01};
    snap.lowPass = 3500;
    snap.seed = 7;
    track.add(snap);
    track.highPass(40);
    track.normalize(0.55);
    return track;
}

Track cash() {
    Track track(1.0);
    // "Cha": a band of noise, like a drawer sliding open.
    Note cha;
    cha.wave = Wave::Noise;
    cha.hold = 0.05;
    cha.gain = 0.3;
    cha.envelope = {0.003, 0.04, 0.2, 0.04};
    cha.lowPass = 4500;
    cha.highPass = 1200;
    cha.seed = 11;
    track.add(cha);
    // "Ching": two bells a third apart.
    for (auto [name, start] : {std::pair{"C6", 0.07}, std::pair{"E6", 0.11}}) {
        Note bell = tone(Wave::Bell, name, start, 0.7, 0.45, pluck(0.6, 0.1));
        bell.lowPass = 4500;
        track.add(bell);
    }
    track.highPass(40);
    track.normalize(0.6);
    return track;
}

Track countdownTick() {
    Track track(1.0);
    // A wood-block tick: a low knock with a short higher overtone.
    track.add(tone(Wave::Sine, "B5", 0.0, 0.003, 0.7, {0.001, 0.03, 0.0, 0.06}));
    track.add(tone(Wave::Sine, "E5", 0.0, 0.003, 0.4, {0.001, 0.05, 0.0, 0.08}));
    track.add(tone(Wave::Triangle, "B6", 0.0, 0.002, 0.1, {0.0005, 0.01, 0.0, 0.015}));
    track.highPass(40);
    track.normalize(0.55);
    return track;
}

Track warning() {
    Track track(0.8);
    const char* names[] = {"A4", "E4", "A4", "E4"};
    for (int i = 0; i < 4; ++i) {
        Note note = tone(Wave::Square, names[i], i * 0.19, 0.15, 0.3, {0.005, 0.1, 0.6, 0.03});
        note.lowPass = 1800;
        track.add(note);
    }
    track.highPass(60);
    track.normalize(0.4);
    return track;
}

Track stars() {
    Track track(1.0);
    const char* names[] = {"G5", "C6", "E6", "G6"};
    for (int i = 0; i < 4; ++i) {
        Note note = tone(Wave::Bell, names[i], i * 0.07, 0.45, 0.3, pluck(0.45, 0.15));
        note.lowPass = 5000;
        note.vibratoRate = 6;
        note.vibratoDepth = 0.05;
        track.add(note);
    }
    // A soft sustained fifth underneath gives the sparkle some body.
    track.add(tone(Wave::Soft, "C5", 0.0, 0.55, 0.15, {0.02, 0.3, 0.4, 0.3}));
    track.add(tone(Wave::Soft, "G5", 0.0, 0.55, 0.1, {0.02, 0.3, 0.4, 0.3}));
    track.highPass(60);
    track.normalize(0.55);
    return track;
}

Track coinCounting() {
    // A run of little coin ticks that slows at the end, like a counter coming to rest.
    Track track(1.2);
    double t = 0.0, gap = 0.055;
    for (int i = 0; i < 18 && t < 1.05; ++i) {
        addCoinTing(track, t, i % 2 ? pitch("E6") : pitch("B5"), 0.35, 0.06);
        t += gap;
        gap *= 1.05;
    }
    track.highPass(60);
    track.normalize(0.5);
    return track;
}

Track coinHit() {
    Track track(0.4);
    for (auto [name, start, hold] : {std::tuple{"B5", 0.0, 0.06}, std::tuple{"E6", 0.06, 0.22}}) {
        Note note = tone(Wave::Square, name, start, hold, 0.25, {0.002, 0.2, 0.3, 0.08});
        note.lowPass = 2800;
        track.add(note);
    }
    track.highPass(60);
    track.normalize(0.55);
    return track;
}

Track levelFailed() {
    // A slow falling phrase, the last note bending down.
    Track track(1.9);
    struct Step {
        const char* name;
        double start, hold;
    };
    const Step steps[] = {{"G4", 0.0, 0.3}, {"F#4", 0.35, 0.3}, {"F4", 0.7, 0.3}, {"E4", 1.05, 0.55}};
    for (const auto& step : steps) {
        Note note = tone(Wave::Triangle, step.name, step.start, step.hold, 0.4, {0.02, 0.2, 0.7, 0.15});
        note.lowPass = 1500;
        note.vibratoRate = 5;
        note.vibratoDepth = 0.15;
        if (step.start > 1.0)
            note.endFrequency = note.frequency * 0.94;
        track.add(note);
    }
    track.add(tone(Wave::Sine, "C3", 1.05, 0.55, 0.3, {0.02, 0.3, 0.6, 0.2}));
    track.highPass(40);
    track.normalize(0.5);
    return track;
}

Track levelCompleted() {
    // A rising arpeggio into a held major chord.
    Track track(1.9);
    const char* run[] = {"C5", "E5", "G5"};
    for (int i = 0; i < 3; ++i) {
        Note note = tone(Wave::Square, run[i], i * 0.13, 0.1, 0.2, {0.004, 0.1, 0.6, 0.05});
        note.lowPass = 2500;
        track.add(note);
    }
    for (const char* name : {"C5", "E5", "G5", "C6"}) {
        Note note = tone(Wave::Soft, name, 0.39, 0.9, 0.22, {0.01, 0.5, 0.5, 0.5});
        note.vibratoRate = 5.5;
        note.vibratoDepth = 0.06;
        track.add(note);
    }
    track.add(tone(Wave::Triangle, "C3", 0.39, 0.9, 0.35, {0.01, 0.5, 0.5, 0.5}));
    track.highPass(40);
    track.normalize(0.65);
    return track;
}

Track lose() {
    Track track(1.0);
    Note slide = tone(Wave::Triangle, "G4", 0.0, 0.75, 0.5, {0.01, 0.3, 0.8, 0.2});
    slide.endFrequency = pitch("C3");
    slide.vibratoRate = 7;
    slide.vibratoDepth = 0.3;
    slide.lowPass = 1200;
    track.add(slide);
    track.highPass(40);
    // Sustained tones sound louder than plucks at the same peak: a lower peak evens them out.
    track.normalize(0.4);
    return track;
}

Track receiveCoins() {
    // A shower of coins rising in pitch; the timing is fixed, not random, so it always sounds alike.
    Track track(1.0);
    const char* names[] = {"E5", "G5", "B5", "E6", "G5", "B5", "E6", "G6"};
    const double starts[] = {0.0, 0.06, 0.13, 0.18, 0.27, 0.33, 0.4, 0.48};
    for (int i = 0; i < 8; ++i)
        addCoinTing(track, starts[i], pitch(names[i]), 0.3, 0.2);
    track.highPass(60);
    track.normalize(0.55);
    return track;
}

} // namespace zarvello::sound::recipes
