#pragma once
// The null social SDK: no network, no account. Initialising succeeds (there is nothing to start);
// nobody is ever logged in, so the token and user id stay empty; every login, graph request, share,
// app request and picture fails with the error text "social network is off (null social SDK)". Each answer
// arrives one frame later through the engine's completion step, as a real one would.
//
// Limits: no dialogs, no player; for builds and tests that run without the social network (the
// offline stand-in with its in-game dialogs is a different backend). Dependencies: none
// (platform/engine for the completion queue). Thread safety: main thread only.

#include "platform/engine/MainThreadQueue.h"
#include "platform/social/SocialSdk.h"

namespace platform {

class NullSocialSdk final : public SocialSdk {
  public:
    explicit NullSocialSdk(Engine& engine) : m_queue(engine) {}

    [[nodiscard]] PendingCall initialise(InitCallback done) override;
    bool isInitialised() const override { return m_initialised; }
    void activateApp() override {}

    [[nodiscard]] PendingCall logIn(std::vector<std::string> readPermissions, LoginCallback done) override;
    bool isLoggedIn() const override { return false; }
    std::string accessToken() const override { return {}; }
    std::string userId() const override { return {}; }
    void logOut() override {}

    [[nodiscard]] PendingCall graphRequest(std::string path, std::string method,
                                           ResultCallback done) override;
    [[nodiscard]] PendingCall shareLink(SocialShareDef share, ResultCallback done) override;
    [[nodiscard]] PendingCall appRequest(SocialAppRequestDef request, ResultCallback done) override;

    [[nodiscard]] PendingCall fetchPicture(std::string address, PictureCallback done) override;
    std::string graphAddress(std::string_view path) const override { return "null:" + std::string(path); }

    std::string_view backendName() const override { return "null"; }

    static constexpr std::string_view errorText = "social network is off (null social SDK)";

  private:
    PendingCall fail(ResultCallback done);

    MainThreadQueue m_queue;
    bool m_initialised = false;
};

} // namespace platform
