#pragma once
// Frame time. deltaTime is the unscaled step times the global time scale; pausing a level sets the
// scale to 0.00001, which slows every frame-time clock and every timed wait with it.

namespace platform {

class Time {
  public:
    float deltaTime() const { return m_delta; }
    float unscaledDeltaTime() const { return m_unscaledDelta; }
    double time() const { return m_time; }
    double unscaledTime() const { return m_unscaledTime; }
    long long frameCount() const { return m_frame; }
    float timeScale() const { return m_timeScale; }
    void setTimeScale(float scale) { m_timeScale = scale < 0 ? 0 : scale; }

    // Called by the engine at the start of each frame.
    void advance(float unscaledStep) {
        m_unscaledDelta = unscaledStep;
        m_delta = unscaledStep * m_timeScale;
        m_unscaledTime += unscaledStep;
        m_time += m_delta;
        ++m_frame;
    }

  private:
    float m_delta = 0;
    float m_unscaledDelta = 0;
    double m_time = 0;
    double m_unscaledTime = 0;
    long long m_frame = 0;
    float m_timeScale = 1;
};

} // namespace platform
