/*
 * Plays one named clip at a time by handing its pose function a normalised time on each engine
 * step. Enabling registers the component with the engine, which drives advance(); triggers are
 * only names that lead to play(). The current clip name doubles as the playing state, with empty
 * meaning idle.
 */
#include "platform/engine/Animator.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"

namespace platform {

void Animator::addClip(AnimationClip clip) {
    std::string name = clip.name;
    m_clips[name] = std::move(clip);
}

void Animator::play(const std::string& name) {
    // An unknown name is logged and leaves the running clip untouched.
    auto it = m_clips.find(name);
    if (it == m_clips.end()) {
        debugLog("error: " + gameObject().path() + " has no animation clip \"" + name + "\"");
        return;
    }
    currentClip = name;
    lastPlayed = name;
    clipTime = 0;
    // The start pose is applied at once, so the object does not keep its old pose until the next
    // step.
    if (it->second.pose)
        it->second.pose(gameObject(), 0);
}

void Animator::setTrigger(const std::string& trigger) {
    auto it = m_triggers.find(trigger);
    if (it == m_triggers.end()) {
        debugLog("error: " + gameObject().path() + " has no animation trigger \"" + trigger + "\"");
        return;
    }
    play(it->second);
}

void Animator::onEnable() {
    engine().addAnimator(this);
    if (!defaultClip.empty())
        play(defaultClip);
}

void Animator::onDisable() {
    engine().removeAnimator(this);
}

Animator::~Animator() {
    if (lifecycle().enabledCalled && Engine::current())
        Engine::current()->removeAnimator(this);
}

void Animator::advance(float scaledDelta) {
    if (currentClip.empty())
        return;
    AnimationClip& clip = m_clips[currentClip];
    float before = clipTime;
    clipTime += scaledDelta;
    // A zero or negative duration would make the division below meaningless, so a tiny one stands
    // in.
    float duration = clip.duration > 0 ? clip.duration : 0.0001f;
    bool ended = !clip.loop && clipTime >= duration;
    // A finished clip gets exactly 1 so that its last pose is reached even when the step
    // overshoots. A looping clip of 2 s at clipTime 5 gets 0.5.
    float t = ended ? 1.0f : std::fmod(clipTime, duration) / duration;
    if (clip.pose)
        clip.pose(gameObject(), t);
    // Event times are fractions of the duration: 0.5 in a 2 s clip fires on the step that crosses
    // 1 s. A long step can fire several.
    for (auto& [at, operation] : clip.events)
        if (before < at * duration && clipTime >= at * duration)
            // An animation event calls the operation on every component of the object that has it.
            for (auto& c : gameObject().components())
                if (c->reflection().op(operation))
                    if (auto called = callOperation(*c, operation, {}); !called.ok())
                        debugLog("error: animation event on " + gameObject().path() + ": " +
                                 called.message());
    if (ended)
        currentClip.clear();
}

const ClassInfo& Animator::reflection() const {
    static const ClassInfo info = Reflect<Animator>("Animator")
                                      .field("currentClip", &Animator::currentClip)
                                      .field("lastPlayed", &Animator::lastPlayed)
                                      .field("clipTime", &Animator::clipTime)
                                      .op("play", &Animator::play)
                                      .op("setTrigger", &Animator::setTrigger)
                                      .build();
    return info;
}

} // namespace platform
