/*
 * A back press hides the topmost open panel and stamps the frame number. The same search for an
 * open panel, together with that stamp, answers takesBackKey(), so the answer stays true for the
 * rest of the frame even when the last panel has just gone.
 */
#include "social/ProfileBackKey.h"

#include "core/Sounds.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Reflect.h"

namespace zarvello {

platform::GameObject* ProfileBackKey::innermost() const {
    // Searched from the back, since later editors lie on top; null entries are skipped.
    for (auto it = editors.rbegin(); it != editors.rend(); ++it)
        if (*it && (*it)->activeInHierarchy())
            return *it;
    return popUp && popUp->activeInHierarchy() ? popUp : nullptr;
}

void ProfileBackKey::update() {
    // The stamp also keeps a second update in one frame from closing another panel.
    if (!engine().input().backKeyDown() || m_closedInFrame == engine().frameCount())
        return;
    if (platform::GameObject* panel = innermost()) {
        core::clickSound();
        panel->setActive(false);
        m_closedInFrame = engine().frameCount();
    }
}

bool ProfileBackKey::takesBackKey() const {
    return innermost() || m_closedInFrame == engine().frameCount();
}

const platform::ClassInfo& ProfileBackKey::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<ProfileBackKey>("ProfileBackKey")
                                                .field("popUp", &ProfileBackKey::popUp)
                                                .field("editors", &ProfileBackKey::editors)
                                                .build();
    return info;
}

} // namespace zarvello
