// Every game clip, measured as numbers: length, level, DC, clean ends, loop seams and where the
// energy sits (music in the low-mids, nothing shrill).
#include "core/sound/GameClips.h"
#include "core/sound/SoundRecipes.h"
#include "core/sound/SoundSynth.h"
#include "platform/engine/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace zs = zarvello::sound;
using platform::AudioClipPtr;

namespace {

// One channel of a clip as floats (music is stereo; its channels carry the same parts).
std::vector<float> channel(const platform::AudioClip& clip, int c) {
    std::vector<float> x(clip.frames());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = clip.sample(i, c);
    return x;
}

// Sums in double, since a clip has many thousands of small squares that would lose precision in
// float. An empty input gives 0 instead of dividing by zero.
double rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Share of the energy between low and high Hz (0 = no limit), through 4th-order filters.
double bandShare(const std::vector<float>& x, int rate, double low, double high) {
    auto y = x;
    // The filter is taken by value and keeps state from sample to sample, so each call starts from
    // the fresh one it is given and must run through the samples in order.
    auto apply = [&](zs::Biquad f) {
        for (auto& v : y)
            v = f.process(v);
    };
    for (int pass = 0; pass < 2; ++pass) {
        if (low > 0)
            apply(zs::Biquad::highPass(low, rate));
        if (high > 0)
            apply(zs::Biquad::lowPass(high, rate));
    }
    double total = rms(x);
    // Squaring the ratio of two levels turns it into a share of energy: a filtered level of 0.1
    // out of 0.2 gives 0.25. A silent clip gives 0.
    return total > 0 ? std::pow(rms(y) / total, 2.0) : 0.0;
}

// Both length limits are inclusive, so equal ones demand an exact length, as for
// timeCountDownSound. isMusic selects two channels, a stricter limit on high frequencies, and no
// check for silent edges.
struct Expect {
    const char* name;
    double minSeconds, maxSeconds;
    bool isMusic;
};
// Needs one row per game clip, because the first test compares its size with clipNames(). The
// names must match exactly, including the odd capitals in gamePLayMusic.
const Expect expectations[] = {
    {"menuMusic", 8.0, 30.0, true},
    {"gamePLayMusic", 8.0, 30.0, true},
    {"clickSound", 0.03, 0.2, false},
    {"timeCountDownSound", 1.0, 1.0, false},
    {"warningSound", 0.3, 1.5, false},
    {"coinCollectSoundClip", 0.1, 0.8, false},
    {"StarsSound", 0.3, 1.5, false},
    {"coinCountingSoundClip", 0.5, 2.0, false},
    {"Cash", 0.3, 1.5, false},
    {"levelFailedSoundClip", 0.8, 3.0, false},
    {"Lose", 0.3, 2.0, false},
    {"levelCompletedSoundClip", 0.8, 3.0, false},
    {"receiveCoinsSoundClip", 0.3, 1.5, false},
};

TEST(GameClips, EveryClipHasASaneShapeAndLevel) {
    ASSERT_EQ(zs::clipNames().size(), std::size(expectations));
    for (const auto& e : expectations) {
        SCOPED_TRACE(e.name);
        AudioClipPtr clip = zs::makeClip(e.name);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name(), e.name);
        EXPECT_EQ(clip->channels(), e.isMusic ? 2 : 1);
        EXPECT_GE(clip->length(), e.minSeconds);
        EXPECT_LE(clip->length(), e.maxSeconds);
        for (int c = 0; c < clip->channels(); ++c) {
            auto x = channel(*clip, c);
            float peak = 0.0f;
            double sum = 0.0;
            for (float v : x) {
                // Must come before the peak: std::max(peak, v) keeps peak when v is not a number,
                // so a broken sample would otherwise go unnoticed there.
                ASSERT_TRUE(std::isfinite(v));
                peak = std::max(peak, std::fabs(v));
                sum += v;
            }
            EXPECT_LE(peak, 0.9f) << "headroom for overlapping sounds";
            EXPECT_GE(peak, 0.3f) << "loud enough to hear";
            // The mean of all samples. A wave centred on zero averages out to nearly nothing,
            // while a constant shift stays in full.
            EXPECT_LT(std::fabs(sum / static_cast<double>(x.size())), 0.005) << "DC offset";
            EXPECT_LT(rms(x), 0.25) << "a moderate level";
            // Not shrill: little energy above 4 kHz.
            EXPECT_LT(bandShare(x, clip->sampleRate(), 4000, 0), e.isMusic ? 0.01 : 0.05);
            if (!e.isMusic) {
                // Effects start and end in silence: no click at either edge.
                EXPECT_LT(std::fabs(x.front()), 0.05f);
                // The last hundredth of the clip plus one sample: 4410 samples give 45. The extra
                // one keeps the range from being empty for clips under 100 samples, where
                // max_element would have nothing to point at.
                auto tail = std::vector<float>(x.end() - static_cast<long>(x.size() / 100 + 1), x.end());
                EXPECT_LT(*std::max_element(tail.begin(), tail.end(),
                                            [](float a, float b) { return std::fabs(a) < std::fabs(b); }),
                          0.01f);
            }
        }
    }
}

TEST(GameClips, CountdownTickIsOneSecondOfTickThenSilence) {
    auto clip = zs::makeClip("timeCountDownSound");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frames(), static_cast<std::size_t>(clip->sampleRate())) << "exactly 1.0 s";
    auto x = channel(*clip, 0);
    // Takes the first 0.1 s, and the silent part below starts at 0.2 s. At 44100 Hz these are
    // samples 0 to 4409 and 8820 onward; the gap leaves the tick room to fade and is not checked.
    std::vector<float> tick(x.begin(), x.begin() + clip->sampleRate() / 10);
    std::vector<float> rest(x.begin() + clip->sampleRate() / 5, x.end());
    EXPECT_GT(rms(tick), 0.05);
    EXPECT_LT(rms(rest), 1e-4);
}

TEST(GameClips, MusicLoopsAreSeamlessAndSitInTheLowMids) {
    for (const char* name : {"menuMusic", "gamePLayMusic"}) {
        SCOPED_TRACE(name);
        auto clip = zs::makeClip(name);
        ASSERT_TRUE(clip);
        for (int c = 0; c < 2; ++c) {
            auto x = channel(*clip, c);
            // A seam click is a kink in the waveform. Measure the curvature (second difference)
            // at the two samples around the seam against the loop's typical curvature: a note cut
            // at the end, or missing its tail at the start, makes it many times larger.
            std::size_t n = x.size();
            // The second difference is zero on a straight line and grows with a bend: 0, 1, 2
            // gives 0, while 0, 0, 1 gives 1. It needs two earlier samples, so the loop starts at
            // 2.
            std::vector<float> curvature;
            for (std::size_t i = 2; i < n; ++i)
                curvature.push_back(std::fabs(x[i] - 2 * x[i - 1] + x[i - 2]));
            // Puts the median in the middle without a full sort. This reorders the vector, so its
            // indices no longer match positions in the clip. Unlike a mean, the median is hardly
            // moved by a few sharp note attacks.
            std::nth_element(curvature.begin(), curvature.begin() + static_cast<long>(curvature.size() / 2),
                             curvature.end());
            float typical = curvature[curvature.size() / 2];
            // The same formula with the index wrapped round: sample 0 follows n-1 and n-2 here,
            // and sample 1 follows 0 and n-1 below. These are the two triples that span the seam.
            EXPECT_LE(std::fabs(x[0] - 2 * x[n - 1] + x[n - 2]), 3 * typical);
            EXPECT_LE(std::fabs(x[1] - 2 * x[0] + x[n - 1]), 3 * typical);
            EXPECT_LT(std::fabs(x.front() - x.back()), 0.01f) << "first and last samples close";
            // Sound right up to the seam on both sides: the loop does not dip to silence.
            std::vector<float> head(x.begin(), x.begin() + clip->sampleRate() / 10);
            std::vector<float> tail(x.end() - clip->sampleRate() / 10, x.end());
            // Compared with the loop's own level and not a fixed one, so the check holds for quiet
            // and loud music alike.
            EXPECT_GT(rms(head), 0.3 * rms(x));
            EXPECT_GT(rms(tail), 0.3 * rms(x));
            EXPECT_GT(bandShare(x, clip->sampleRate(), 80, 1000), 0.6) << "energy in the low-mid range";
        }
    }
}

TEST(GameClips, MadeOnceAndSharedAndDeterministic) {
    // Compares pointers, not samples: both calls must return the very same clip.
    EXPECT_EQ(zs::makeClip("clickSound"), zs::makeClip("clickSound"));
    const auto& all = zs::gameClips();
    EXPECT_EQ(all.clickSound, zs::makeClip("clickSound"));
    // Listed in the order of clipNames(), because the loop below pairs field i with name i. A new
    // clip must take the same place in both.
    const AudioClipPtr fields[] = {all.menuMusic,
                                   all.gamePLayMusic,
                                   all.clickSound,
                                   all.timeCountDownSound,
                                   all.warningSound,
                                   all.coinCollectSoundClip,
                                   all.StarsSound,
                                   all.coinCountingSoundClip,
                                   all.Cash,
                                   all.levelFailedSoundClip,
                                   all.Lose,
                                   all.levelCompletedSoundClip,
                                   all.receiveCoinsSoundClip};
    ASSERT_EQ(std::size(fields), zs::clipNames().size());
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        ASSERT_TRUE(fields[i]);
        EXPECT_EQ(fields[i]->name(), zs::clipNames()[i]) << "the field holds the clip of its own name";
    }
    // Calls the recipe itself and compares sample by sample, so the same sound must come out of
    // two runs.
    EXPECT_EQ(zs::recipes::cash().samples(), zs::recipes::cash().samples());
}

TEST(GameClips, ConcurrentCallersGetTheSameClips) {
    // A loading thread may make the clips while the main thread already asks for some.
    std::vector<AudioClipPtr> seen[2];
    // The two callers go through the names in opposite directions, so they start on different
    // clips and meet on the way. Turning the results round again makes index i mean the same clip
    // in both lists.
    auto ask = [](std::vector<AudioClipPtr>& out, bool reversed) {
        std::vector<std::string_view> names(zs::clipNames().begin(), zs::clipNames().end());
        if (reversed)
            std::reverse(names.begin(), names.end());
        for (auto name : names)
            out.push_back(zs::makeClip(name));
        if (reversed)
            std::reverse(out.begin(), out.end());
    };
    // std::thread copies its arguments, so std::ref is needed to fill seen[0] itself. Each thread
    // writes only its own vector; makeClip is what they share.
    std::thread worker(ask, std::ref(seen[0]), false);
    ask(seen[1], true);
    // The worker's results may only be read after this; the join also makes its writes visible
    // here.
    worker.join();
    ASSERT_EQ(seen[0].size(), zs::clipNames().size());
    for (std::size_t i = 0; i < seen[0].size(); ++i) {
        ASSERT_TRUE(seen[0][i]);
        EXPECT_EQ(seen[0][i], seen[1][i]) << zs::clipNames()[i];
    }
}

TEST(GameClips, UnknownNameLogsAndGivesNothing) {
    platform::Log log;
    platform::setLog(&log);
    // Close to "clickSound" on purpose: the lookup must want the whole name and not settle for a
    // prefix.
    EXPECT_EQ(zs::makeClip("click"), nullptr);
    EXPECT_TRUE(log.contains("no game sound named \"click\""));
    // The log is a local object, so it has to be unhooked before it goes out of scope. The checks
    // above are EXPECTs, which do not return early, so this line is reached even when they fail.
    platform::setLog(nullptr);
}

} // namespace
