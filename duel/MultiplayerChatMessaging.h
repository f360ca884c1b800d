#pragma once
// Quick chat in a duel: the panel of canned lines and emotes, the four bubbles (a line and an
// emote beside each profile card) and the exchange through the sender's player properties
// "chatMessage"/"chatId" and "emoteMessage"/"emoteId". A bubble shows for 3 s; a new bubble on one
// side replaces that side's bubble and stops only that side's hide routine, so the other side's
// bubble still goes after its own 3 s. Against the bot the bot's answers show on this device only.

#include <string>
#include <vector>

#include "nexo/protocol/RoomModel.h"
#include "platform/engine/Component.h"
#include "platform/engine/Connection.h"
#include "platform/ui/Sprite.h"

namespace platform {
class Button;
class Text;
class Image;
} // namespace platform

namespace zarvello {

class MultiplayerChatMessaging final : public platform::Component, public nexo::ClientListener {
  public:
    static MultiplayerChatMessaging* instance;

    platform::GameObject* chatPanel = nullptr;
    bool chatpanelActive = false;
    // Bubbles: a line bubble has a Text below it; an emote bubble has its Image in its first child.
    platform::GameObject* localChatDisplayGameObject = nullptr;
    platform::GameObject* remoteChatDisplayGameObject = nullptr;
    platform::GameObject* localEmoteDisplayGameObject = nullptr;
    platform::GameObject* remoteEmoteDisplayGameObject = nullptr;
    std::vector<std::string> chatMessages;
    std::vector<platform::SpritePtr> emoteSprites;
    std::vector<platform::Button*> chatButtons;
    std::vector<platform::Button*> emoteButtons;
    std::vector<int> inGameMessage; // lines the bot may send
    std::vector<int> inGameEmotes;  // emotes the bot may send

    static constexpr double bubbleSeconds = 3.0;

    void onCreate() override;
    void onStart() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    void initializeItems();
    void chatPanelButton();
    void chatButtonClicked(int buttonId);
    void emoteButtonClicked(int buttonId);
    void chatMessageBot(int chatId);
    void emoteMessageBot(int emoteId);
    platform::Routine displayCoroutine(platform::GameObject* bubble);

    void onPlayerPropertiesChanged(const nexo::Member& member, const nexo::PropertyList& changed) override;

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    enum Side { Local = 0, Remote = 1 };
    bool validLine(int id, const char* who) const;
    bool validEmote(int id, const char* who) const;
    void showLine(Side side, int id);
    void showEmote(Side side, int id);
    void hideSide(Side side);
    void showFor3s(Side side, platform::GameObject* bubble);

    int m_hideRoutine[2] = {0, 0};
    platform::ScopedConnection m_room;
};

} // namespace zarvello
