#pragma once
// The one seedable random source. Integer ranges are half-open: range(0, n) gives 0 … n−1.

#include <cstdint>
#include <random>

namespace platform {

class Random {
  public:
    explicit Random(std::uint64_t seed = 1) : m_engine(seed) {}
    void seed(std::uint64_t seed) { m_engine.seed(seed); }

    // Uniform in [low, high). Returns low when the range is empty.
    int range(int low, int high) {
        if (high <= low)
            return low;
        return std::uniform_int_distribution<int>(low, high - 1)(m_engine);
    }
    // Uniform in [low, high] for floats.
    float rangeFloat(float low, float high) {
        if (high <= low)
            return low;
        return std::uniform_real_distribution<float>(low, high)(m_engine);
    }
    // Uniform in [0, 1).
    float value() { return rangeFloat(0.0f, 1.0f); }

  private:
    std::mt19937_64 m_engine;
};

} // namespace platform
