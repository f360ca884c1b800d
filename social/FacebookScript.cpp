#include "social/FacebookScript.h"

#include "core/Instance.h"
#include "core/LevelLoader.h"
#include "core/PlayerInfo.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace zarvello {

FacebookScript* FacebookScript::instance = nullptr;
bool FacebookScript::isDataRequested = false;

std::string FacebookScript::guestName(int number) {
    return "Guest_" + std::to_string(number);
}

void FacebookScript::onCreate() {
    engine().app().keepScreenAwake = true;
    if (!instance) {
        core::publishInstance(instance, this);
        engine().scenes().dontDestroyOnLoad(gameObject());
    } else if (instance != this) {
        // A second splash (the scene loaded again) must not make a second account: its whole
        // object goes; the rest of the creation step still runs, as the first one did.
        platform::GameObject* top = &gameObject();
        while (top->parent() && top->parent()->parent())
            top = top->parent();
        top->destroy();
    }
    PlayerInfo::Init();
    if (PlayerInfo::player_Name == "Player (You)") {
        PlayerInfo::player_Name = guestName(engine().random().range(1, 10000));
        PlayerInfo::SaveValues();
    }
}

void FacebookScript::onStart() {
    // The loader is searched for in the current scene, as the splash is the only scene with one.
    if (auto* scene = engine().scenes().active()) {
        auto loaders = scene->root().getComponentsInChildren<LevelLoader>();
        if (!loaders.empty())
            loaders.front()->LoadLevel(1);
        else
            platform::debugLog("error: no LevelLoader in " + scene->name() + "; the menu cannot be loaded");
    }
}

void FacebookScript::lateUpdate() {
    if (isDataRequested)
        return;
    isDataRequested = true;
}

void FacebookScript::onDestroy() {
    core::retractInstance(instance, this);
}

// Declared for the parts that read the account; their bodies follow with the social layer.
void FacebookScript::InitCallback() {}
void FacebookScript::FacebookLogin() {}
void FacebookScript::AuthCallback(const platform::SocialLoginResult&) {}
void FacebookScript::FBLogin() {}
void FacebookScript::CollectConnectBonus() {}
void FacebookScript::LoadPicIfFbisLogedIn() {}
platform::Routine FacebookScript::LoadUserImage(std::string, SpriteCallback) {
    co_return;
}
void FacebookScript::WriteTextureToPlayerPrefs(const Texture&) {}
void FacebookScript::ReadTextureFromPlayerPrefs() {}
void FacebookScript::CollectShareBonus() {}
void FacebookScript::ShareOnFacebookLocalWinner(int) {}
void FacebookScript::ShareOnFacebookGameDraw() {}
void FacebookScript::ShareOnFacebookRemoteWinner() {}
void FacebookScript::InviteAFriendBonus() {}
void FacebookScript::LogOutFB() {}
void FacebookScript::LoadRemoteUserImage(std::string, SpriteCallback) {}
std::string FacebookScript::shareBonusDescription() {
    return {};
}
std::string FacebookScript::localWinnerDescription(int) {
    return {};
}
std::string FacebookScript::inviteMessage() {
    return {};
}

const platform::ClassInfo& FacebookScript::table() {
    static const platform::ClassInfo info =
        platform::Reflect<FacebookScript>("FacebookScript")
            .field("isFBConnected", &FacebookScript::isFBConnected)
            .staticField("isDataRequested", &FacebookScript::isDataRequested)
            .build();
    return info;
}

} // namespace zarvello
