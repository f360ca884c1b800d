#pragma once
// Named animation clips and trigger parameters on one object. A clip is a duration and a function
// of normalised time that poses the object (scale, position offset, alpha); the default clip plays
// each time the object is enabled, so deactivating and reactivating restarts an appearance.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace platform {

struct AnimationClip {
    std::string name;
    float duration = 1;
    bool loop = false;
    // Poses the object at normalised time t (0…1).
    std::function<void(GameObject&, float t)> pose;
    // Operation names of components on the same object, called when the clip passes their time.
    std::vector<std::pair<float, std::string>> events{};
};

class Animator final : public Component {
  public:
    void addClip(AnimationClip clip);
    void setDefaultClip(const std::string& name) { defaultClip = name; }
    // A trigger starts the clip it is mapped to.
    void addTrigger(const std::string& trigger, const std::string& clip) { m_triggers[trigger] = clip; }

    void play(const std::string& clip);
    void setTrigger(const std::string& trigger);
    void stop() { currentClip.clear(); }
    bool isPlaying() const { return !currentClip.empty(); }
    bool hasClip(const std::string& name) const { return m_clips.count(name) > 0; }

    // Called by the engine's animation step.
    void advance(float scaledDelta);

    ~Animator() override;
    void onEnable() override;
    void onDisable() override;
    const ClassInfo& reflection() const override;

    std::string defaultClip;
    std::string currentClip; // empty when idle
    std::string lastPlayed;  // the last clip started, kept after it ends (tests, driver)
    float clipTime = 0;

  private:
    std::map<std::string, AnimationClip> m_clips;
    std::map<std::string, std::string> m_triggers;
};

} // namespace platform
