// SdlAudioDevice: the AudioDevice on SDL2_mixer. See SdlAudioDevice.h for what it does and why.
#include "platform/audio/SdlAudioDevice.h"

#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

constexpr int maxChannels = 64;

class SdlAudioDevice final : public AudioDevice {
  public:
    // Reads back the format the mixer really opened with, since convert() must produce exactly
    // that. m_channelVoice gets one slot per channel the mixer reports, so a channel number can
    // index it directly.
    SdlAudioDevice(int mixChannels) {
        Mix_QuerySpec(&m_frequency, &m_format, &m_channels);
        m_channelVoice.assign(static_cast<std::size_t>(Mix_AllocateChannels(mixChannels)), noVoice);
    }

    ~SdlAudioDevice() override {
        // Halts playback first because the mixer reads sample bytes owned by m_chunks.
        // Mix_FreeChunk releases only the chunk header for quick-loaded data; the byte vectors go
        // with the map, after the mixer has closed. The last call balances the SDL_InitSubSystem
        // in openAudioDevice().
        Mix_HaltChannel(-1);
        for (auto& [clip, converted] : m_chunks)
            Mix_FreeChunk(converted.chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    VoiceId play(const VoiceDef& def) override {
        ZV_FAIL_IF(!def.clip, noVoice, "audio: play without a clip; set the source's clip first");
        Mix_Chunk* chunk = chunkFor(def.clip);
        if (!chunk)
            return noVoice;
        // For SDL_mixer, -1 loops without end and 0 means no repeats, so the clip plays once.
        int channel = playOnFreeChannel(chunk, def.loop ? -1 : 0, def.volume);
        ZV_FAIL_IF(channel < 0, noVoice,
                   std::string("audio: no mixer channel for \"") + def.clip->name() +
                       "\": " + Mix_GetError());
        VoiceId id = m_nextId++;
        // Overwriting the slot is what retires the channel's previous voice. If voice 5 ended on
        // channel 2 and voice 9 now gets it, slot 2 holds 9, so channelOf(5) gives -1 even while
        // m_voiceChannel still maps 5 to 2.
        m_channelVoice[static_cast<std::size_t>(channel)] = id;
        m_voiceChannel[id] = channel;
        return id;
    }

    void stop(VoiceId voice) override {
        // Going through channelOf() keeps a stale id from halting a newer sound on the same
        // channel.
        int channel = channelOf(voice);
        if (channel >= 0)
            Mix_HaltChannel(channel);
        m_voiceChannel.erase(voice);
    }

    void setVolume(VoiceId voice, float volume) override {
        int channel = channelOf(voice);
        if (channel >= 0)
            Mix_Volume(channel, toMixVolume(volume));
    }

    bool isPlaying(VoiceId voice) const override {
        int channel = channelOf(voice);
        return channel >= 0 && Mix_Playing(channel) != 0;
    }

    // Clears both tables together but leaves m_nextId alone, so ids handed out earlier stay dead.
    void stopAll() override {
        Mix_HaltChannel(-1);
        m_voiceChannel.clear();
        std::fill(m_channelVoice.begin(), m_channelVoice.end(), noVoice);
    }

    void advance(double) override {
        // Forget voices that ended so the map does not grow over a long session.
        std::erase_if(m_voiceChannel, [](const auto& entry) { return Mix_Playing(entry.second) == 0; });
    }

    std::string_view backendName() const override { return "sdl"; }

  private:
    struct Converted {
        AudioClipPtr clip; // keeps the clip, and so the map key, alive
        std::vector<Uint8> bytes;
        Mix_Chunk* chunk = nullptr;
    };

    // Maps linear gain to the mixer's 0 to 128 steps, rounding to the nearest: 0.5 gives 64 and
    // 0.3 gives 38.
    static int toMixVolume(float volume) {
        return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    }

    // The channel a voice still owns, or -1. A channel that was reused for a later voice no
    // longer belongs to the earlier one.
    int channelOf(VoiceId voice) const {
        auto it = m_voiceChannel.find(voice);
        if (it == m_voiceChannel.end())
            return -1;
        return m_channelVoice[static_cast<std::size_t>(it->second)] == voice ? it->second : -1;
    }

    // Lets the mixer choose a free channel and, when it finds none, doubles the channel count and
    // tries again. Starting from 16 it grows to 32 and then 64; a failure at 64 returns -1.
    // Growing adds slots at the end, so running voices keep their channel numbers.
    int playOnFreeChannel(Mix_Chunk* chunk, int loops, float volume) {
        for (;;) {
            int channel = Mix_PlayChannel(-1, chunk, loops);
            if (channel >= 0) {
                // Channel volume persists in the mixer from one sound to the next, so it is set on
                // each play, or a new sound would inherit the last one's gain.
                Mix_Volume(channel, toMixVolume(volume));
                return channel;
            }
            int count = static_cast<int>(m_channelVoice.size());
            if (count >= maxChannels)
                return -1;
            m_channelVoice.resize(
                static_cast<std::size_t>(Mix_AllocateChannels(std::min(count * 2, maxChannels))), noVoice);
        }
    }

    // Returns the cached chunk for a clip, converting it on first use. Only successes are cached,
    // so a clip that fails is tried and logged again at its next play. A clip with no frames
    // yields no bytes and also ends as a failure.
    Mix_Chunk* chunkFor(const AudioClipPtr& clip) {
        auto it = m_chunks.find(clip.get());
        if (it != m_chunks.end())
            return it->second.chunk;
        Converted converted{clip, convert(*clip), nullptr};
        ZV_FAIL_IF(converted.bytes.empty(), nullptr,
                   "audio: cannot convert clip \"" + clip->name() + "\" to the device format");
        converted.chunk =
            Mix_QuickLoad_RAW(converted.bytes.data(), static_cast<Uint32>(converted.bytes.size()));
        ZV_FAIL_IF(!converted.chunk, nullptr,
                   std::string("audio: cannot load clip \"") + clip->name() + "\": " + Mix_GetError());
        Mix_Chunk* chunk = converted.chunk;
        // The vector's heap block does not move when the Converted is moved into the map.
        m_chunks.emplace(clip.get(), std::move(converted));
        return chunk;
    }

    // Pushes the whole clip through a temporary SDL stream that changes sample type, channel count
    // and rate together. An empty result means failure, and the stream is freed on success and
    // failure alike.
    std::vector<Uint8> convert(const AudioClip& clip) const {
        bool isFloat = clip.format() == SampleFormat::Float32;
        SDL_AudioStream* stream =
            SDL_NewAudioStream(isFloat ? AUDIO_F32SYS : AUDIO_S16SYS, static_cast<Uint8>(clip.channels()),
                               clip.sampleRate(), m_format, static_cast<Uint8>(m_channels), m_frequency);
        if (!stream)
            return {};
        const void* data =
            isFloat ? static_cast<const void*>(clip.floatSamples().data()) : clip.int16Samples().data();
        std::size_t bytes = isFloat ? clip.floatSamples().size_bytes() : clip.int16Samples().size_bytes();
        std::vector<Uint8> out;
        // The flush marks the end of input; without it the stream may hold back the last samples
        // for resampling and the sound's tail would be lost.
        if (SDL_AudioStreamPut(stream, data, static_cast<int>(bytes)) == 0 &&
            SDL_AudioStreamFlush(stream) == 0) {
            out.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
            int got = SDL_AudioStreamGet(stream, out.data(), static_cast<int>(out.size()));
            out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        SDL_FreeAudioStream(stream);
        return out;
    }

    int m_frequency = 44100;
    Uint16 m_format = AUDIO_S16SYS;
    int m_channels = 2;
    // Indexed by mixer channel: the latest voice started there, which may have ended. Together
    // with m_voiceChannel, the map the other way, it decides whether a voice still owns its
    // channel.
    std::vector<VoiceId> m_channelVoice;
    std::unordered_map<VoiceId, int> m_voiceChannel;
    std::unordered_map<const AudioClip*, Converted> m_chunks;
    // Starts at 1 because 0 is noVoice.
    VoiceId m_nextId = 1;
};

std::unique_ptr<AudioDevice> fallBack(const std::string& reason) {
    debugLog("audio: no audio device (" + reason + "); sound is off");
    return std::make_unique<NullAudioDevice>();
}

} // namespace

std::unique_ptr<AudioDevice> openAudioDevice(const SdlAudioDef& def) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return fallBack(SDL_GetError());
    if (Mix_OpenAudio(def.frequency, AUDIO_S16SYS, def.channels, def.chunkSize) != 0) {
        // Copied before the subsystem shuts down, because the error text lives in a buffer that
        // later SDL calls can overwrite.
        std::string reason = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fallBack(reason);
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    debugLog(std::string("audio: SDL_mixer on driver ") + (driver ? driver : "?"));
    // The lower bound of 1 matters to the doubling in playOnFreeChannel(), which could never grow
    // from 0.
    return std::make_unique<SdlAudioDevice>(std::clamp(def.mixChannels, 1, maxChannels));
}

} // namespace platform
