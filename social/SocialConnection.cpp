/*
 * Keeps the flag in whichever store PlayerInfo has bound at the time of the call; any value but 1
 * reads as not connected, and without a store a write is dropped.
 */
#include "social/SocialConnection.h"

#include "core/PlayerInfo.h"
#include "platform/prefs/Prefs.h"
#include "social/FacebookScript.h"

namespace zarvello::social {

bool isConnected() {
    platform::Prefs* prefs = PlayerInfo::prefs();
    return prefs && prefs->getInt(FacebookScript::FB_CONNECT_KEY, 0) == 1;
}

void setConnected(bool connected) {
    if (platform::Prefs* prefs = PlayerInfo::prefs()) {
        prefs->setInt(FacebookScript::FB_CONNECT_KEY, connected ? 1 : 0);
        prefs->save();
    }
}

} // namespace zarvello::social
