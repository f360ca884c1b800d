#pragma once
// The offline social stand-in, the game's default social network: a player without the network
// (or without an account) still sees every path of the social account. Logging in asks for a name
// in an in-game dialog (allow or cancel); the "profile" is that name with an id made from it and a
// picture drawn in code; a share shows the post and asks to post it; an invitation lists a
// generated set of friends to tick. Nothing leaves the process.
//
// The session survives restarts like a real SDK's: the logged-in name is kept in the preference
// store under "OfflineSocialUser", so the next run's silent login answers at once, without a
// dialog; logOut() forgets it.
//
// Scripting (tests and the driver's {"cmd":"social"}): answers queued with script() are used, in
// order, by the next logins, shares and invitations instead of a dialog: accept (a name, a number
// of friends), cancel or fail (an error text), each after an optional delay in seconds of
// unscaled time. Without a script and without dialogs a dialog call fails ("no dialog").
//
// Graph paths it knows: "/me?fields=…" (id, first_name, email) and "/<id>/picture?…redirect=false"
// (the picture's address under "data" → "url"); fetchPicture() of "/<id>/picture…" (or that
// address) answers a JPEG of the picture drawn for that id. Every answer arrives in a later frame.
//
// Dependencies: platform/engine (the completion queue and a pump for delays), platform/prefs (the
// session, optional), platform/codec's interface (to encode the drawn picture), platform/social's
// dialogs. The engine must outlive it. Thread safety: main thread only.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/MainThreadQueue.h"
#include "platform/social/SocialDialogs.h"
#include "platform/social/SocialSdk.h"
#include "platform/ui/Sprite.h"

namespace platform {

class Engine;
class Prefs;
class ImageCodec;

class OfflineSocialSdk final : public SocialSdk {
  public:
    OfflineSocialSdk(Engine& engine, Prefs* prefs, const ImageCodec* codec);
    ~OfflineSocialSdk() override;

    // The dialogs to ask the player through; null: only scripted answers.
    void setDialogs(SocialDialogs* dialogs) { m_dialogs = dialogs; }

    struct Scripted {
        enum class Answer { Accept, Cancel, Fail };
        Answer answer = Answer::Accept;
        std::string name;  // accept, login: the name typed (empty: "Player")
        int friends = 3;   // accept, invitation: how many of the generated friends are ticked
        std::string error; // fail: the error text (empty: a default)
        double delaySeconds = 0;
    };
    void script(Scripted next) { m_script.push_back(std::move(next)); }
    void clearScript() { m_script.clear(); }
    std::size_t scriptedLeft() const { return m_script.size(); }

    // What it has done, for tests and the driver.
    struct Record {
        int logins = 0, shares = 0, invitations = 0, dialogsShown = 0;
        SocialShareDef lastShare;
        SocialAppRequestDef lastRequest;
        std::vector<std::string> lastRecipients;
    };
    const Record& record() const { return m_record; }
    std::string loggedInName() const { return m_name; }

    [[nodiscard]] PendingCall initialise(InitCallback done) override;
    bool isInitialised() const override { return m_initialised; }
    void activateApp() override {}

    [[nodiscard]] PendingCall logIn(std::vector<std::string> readPermissions, LoginCallback done) override;
    bool isLoggedIn() const override { return !m_name.empty(); }
    std::string accessToken() const override;
    std::string userId() const override { return m_name.empty() ? std::string() : idOf(m_name); }
    void logOut() override;

    [[nodiscard]] PendingCall graphRequest(std::string path, std::string method,
                                           ResultCallback done) override;
    [[nodiscard]] PendingCall shareLink(SocialShareDef share, ResultCallback done) override;
    [[nodiscard]] PendingCall appRequest(SocialAppRequestDef request, ResultCallback done) override;
    [[nodiscard]] PendingCall fetchPicture(std::string address, PictureCallback done) override;
    std::string graphAddress(std::string_view path) const override { return "offline:" + std::string(path); }

    std::string_view backendName() const override { return "offline"; }

    // The id of a stand-in user: ten digits made from the name, as stable as the name.
    static std::string idOf(std::string_view name);
    // The friends an invitation offers: twelve generated people, never one of the player's own
    // name (`except`, compared without case; the logged-in name when asked by an invitation).
    static std::vector<SocialFriend> generatedFriends(std::string_view except = {});
    // The picture drawn for a user id: a head and shoulders on a ring, colours from the id.
    static SpritePtr generatedPicture(std::string_view userId, int side = 256);

    static constexpr std::string_view sessionKey = "OfflineSocialUser";
    static constexpr std::string_view noDialogText = "no dialog to ask the player (offline social stand-in)";
    static constexpr std::string_view scriptedFailText = "the offline social network refused (scripted)";
    // What the share and invite dialogs say plainly: this network is the game's own stand-in.
    static constexpr std::string_view shareNote = "Offline mode: nothing is posted anywhere.";
    static constexpr std::string_view inviteNote = "Offline mode: no invitation is sent to anyone.";

  private:
    // What a cancelled call does: closes the dialogs, if this stand-in still exists (a requester's
    // handle may outlive it).
    std::function<void()> closeOnCancel();
    // Runs `work` in a later frame (after `delay` seconds when positive) unless cancelled.
    void later(std::shared_ptr<PendingCall::State> state, double delay, std::function<void()> work);
    std::optional<Scripted> nextScripted();
    void remember(std::string name);

    Engine& m_engine;
    Prefs* m_prefs;
    const ImageCodec* m_codec;
    SocialDialogs* m_dialogs = nullptr;
    MainThreadQueue m_queue;
    int m_pump = 0;
    struct Timed {
        double at;
        std::shared_ptr<PendingCall::State> state;
        std::function<void()> work;
    };
    std::vector<Timed> m_timed;
    std::deque<Scripted> m_script;
    Record m_record;
    bool m_initialised = false;
    std::string m_name;
    std::shared_ptr<OfflineSocialSdk*> m_self = std::make_shared<OfflineSocialSdk*>(this);
};

} // namespace platform
