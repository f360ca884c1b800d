#pragma once
// The offline social network's dialogs, built among the persistent objects so a scene change does
// not take them away: "/SocialLogin" (a name field, Allow / Cancel), "/SocialShare" (the post as it
// would appear, Post / Cancel) and "/SocialInvite" (friends to tick, Send / Cancel). Each covers the
// screen with a dim layer that takes every touch, so the game behind waits for the answer.
//
// Thread safety: main thread only.

#include "platform/engine/Handle.h"
#include "platform/social/SocialDialogs.h"

namespace platform {
class Engine;
class GameObject;
} // namespace platform

namespace zarvello::ui {

class SocialDialogs final : public platform::SocialDialogs {
  public:
    explicit SocialDialogs(platform::Engine& engine) : m_engine(engine) {}
    ~SocialDialogs() override { close(); }

    void showLogin(std::string name, std::vector<std::string> permissions, LoginDone done) override;
    void showShare(platform::SocialShareDef share, std::string note, ShareDone done) override;
    void showInvite(std::string message, std::vector<platform::SocialFriend> friends, int maxRecipients,
                    std::string note, InviteDone done) override;
    void close() override;

  private:
    // The dim layer and the centred panel of a dialog called `name`; replaces an open one.
    platform::GameObject& open(const std::string& name, const std::string& title, float height);

    platform::Engine& m_engine;
    std::vector<platform::Ref<platform::GameObject>> m_open;
};

} // namespace zarvello::ui
