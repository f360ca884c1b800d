/*
 * Shows chat lines and emotes in bubbles for a local and a remote side, and exchanges them as
 * player properties of the room. A button press sends a flag with an id and shows the local
 * bubble; the remote bubble is driven by the other member's property changes or, in bot mode, by
 * the two bot methods. Each route checks its id with validLine or validEmote first, because
 * showLine and showEmote index the lists unchecked. Each side keeps one hide routine, so a new
 * message replaces whatever that side is showing.
 */
#include "duel/MultiplayerChatMessaging.h"
#include "core/NullSafe.h"

#include "core/Instance.h"
#include "core/PlayerInfo.h"
#include "duel/DuelProperties.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/room/RoomClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace zarvello {

MultiplayerChatMessaging* MultiplayerChatMessaging::instance = nullptr;

namespace {
using core::show;
// Finds the first text under an object, or null. showLine calls this just after hiding the bubble,
// so the search has to reach texts under a hidden object.
platform::Text* textIn(platform::GameObject* object) {
    if (!object)
        return nullptr;
    auto texts = object->getComponentsInChildren<platform::Text>(true);
    return texts.empty() ? nullptr : texts.front();
}
// The picture is looked for on the first child only, not on the object itself; the childCount test
// guards child(0).
platform::Image* pictureInFirstChild(platform::GameObject* object) {
    if (!object || object->childCount() == 0)
        return nullptr;
    return object->child(0)->getComponent<platform::Image>();
}
} // namespace

void MultiplayerChatMessaging::onCreate() {
    core::publishInstance(instance, this);
}

void MultiplayerChatMessaging::onDestroy() {
    core::retractInstance(instance, this);
}

void MultiplayerChatMessaging::onStart() {
    initializeItems();
}

void MultiplayerChatMessaging::onEnable() {
    // Listening follows the enabled state: onDisable drops the connection, and the next enable
    // makes a new one. Without a room client nothing is registered and the component still works
    // locally.
    if (auto* room = platform::roomClient(engine()))
        m_room = room->addListener(*this);
}

void MultiplayerChatMessaging::onDisable() {
    m_room.disconnect();
}

void MultiplayerChatMessaging::initializeItems() {
    show(chatPanel, false);
    for (auto* bubble : {localChatDisplayGameObject, remoteChatDisplayGameObject, localEmoteDisplayGameObject,
                         remoteEmoteDisplayGameObject})
        show(bubble, false);
    // Must agree with the hidden panel, or the first press of chatPanelButton would hide it again
    // instead of opening it.
    chatpanelActive = false;
    // Stops at the shorter list: ten buttons and eight messages label the first eight buttons and
    // leave the other two as they were. Null buttons are skipped without shifting the rest.
    for (std::size_t i = 0; i < chatButtons.size() && i < chatMessages.size(); ++i)
        if (auto* label = chatButtons[i] ? textIn(&chatButtons[i]->gameObject()) : nullptr)
            label->text = chatMessages[i];
    for (std::size_t i = 0; i < emoteButtons.size() && i < emoteSprites.size(); ++i)
        if (auto* picture = emoteButtons[i] ? pictureInFirstChild(&emoteButtons[i]->gameObject()) : nullptr)
            picture->sprite = emoteSprites[i];
}

void MultiplayerChatMessaging::chatPanelButton() {
    chatpanelActive = !chatpanelActive;
    show(chatPanel, chatpanelActive);
}

bool MultiplayerChatMessaging::validLine(int id, const char* who) const {
    // For a list of eight lines, 0 to 7 pass, while -1 and 8 are logged and refused.
    if (id >= 0 && id < static_cast<int>(chatMessages.size()))
        return true;
    platform::debugLog(std::string("duel: ") + who + " chat line " + std::to_string(id) +
                       " is out of range; not shown");
    return false;
}

bool MultiplayerChatMessaging::validEmote(int id, const char* who) const {
    // The limit is the number of sprites, not of emote buttons, so a button without a sprite is
    // refused here.
    if (id >= 0 && id < static_cast<int>(emoteSprites.size()))
        return true;
    platform::debugLog(std::string("duel: ") + who + " emote " + std::to_string(id) +
                       " is out of range; not shown");
    return false;
}

void MultiplayerChatMessaging::hideSide(Side side) {
    // Both kinds of bubble are hidden, so an emote replaces a chat line on the same side and the
    // reverse. The other side is left alone.
    show(side == Local ? localChatDisplayGameObject : remoteChatDisplayGameObject, false);
    show(side == Local ? localEmoteDisplayGameObject : remoteEmoteDisplayGameObject, false);
    // A routine left running would hide the next message early. With a wait of 3 s, a line shown
    // at 0 s and another at 2 s share one bubble, and the first routine would close it at 3 s,
    // after only one second of the second line.
    if (m_hideRoutine[side])
        stopRoutine(m_hideRoutine[side]);
    m_hideRoutine[side] = 0;
}

void MultiplayerChatMessaging::showFor3s(Side side, platform::GameObject* bubble) {
    // The handle is kept for hideSide and is not cleared when the routine finishes, so stopRoutine
    // can be handed one that has already ended.
    m_hideRoutine[side] = startRoutine(displayCoroutine(bubble));
}

void MultiplayerChatMessaging::showLine(Side side, int id) {
    // The id must already be validated. The old routine is stopped first, then the text is set
    // while the bubble is hidden, and only then is it shown, so the previous line does not
    // reappear.
    hideSide(side);
    platform::GameObject* bubble = side == Local ? localChatDisplayGameObject : remoteChatDisplayGameObject;
    if (auto* text = textIn(bubble))
        text->text = chatMessages[static_cast<std::size_t>(id)];
    showFor3s(side, bubble);
}

void MultiplayerChatMessaging::showEmote(Side side, int id) {
    hideSide(side);
    platform::GameObject* bubble = side == Local ? localEmoteDisplayGameObject : remoteEmoteDisplayGameObject;
    if (auto* picture = pictureInFirstChild(bubble))
        picture->sprite = emoteSprites[static_cast<std::size_t>(id)];
    showFor3s(side, bubble);
}

platform::Routine MultiplayerChatMessaging::displayCoroutine(platform::GameObject* bubble) {
    show(bubble, true);
    // Only this routine is suspended here. The bubble pointer is held across the wait, so the
    // object must outlive it unless the routine is stopped.
    co_await platform::WaitSeconds{bubbleSeconds};
    show(bubble, false);
}

void MultiplayerChatMessaging::chatButtonClicked(int buttonId) {
    // The panel is toggled before the id is checked, so a press from the open panel closes it even
    // when the id is refused.
    chatPanelButton();
    if (!validLine(buttonId, "own"))
        return;
    platform::debugLog("chat button clicked= " + std::to_string(buttonId) + " " +
                       chatMessages[static_cast<std::size_t>(buttonId)]);
    // Flag and id travel in one update because the receiver looks for the id as soon as it sees
    // the flag. Without a room or local player the sending is skipped, but the player's own bubble
    // still appears.
    if (auto* room = platform::roomClient(engine()); room && room->localPlayer())
        room->setPlayerProperties(room->localPlayer()->actor, {duel::ChatMessage(1), duel::ChatId(buttonId)});
    showLine(Local, buttonId);
}

void MultiplayerChatMessaging::emoteButtonClicked(int buttonId) {
    chatPanelButton();
    if (!validEmote(buttonId, "own"))
        return;
    platform::debugLog("emote button clicked= " + std::to_string(buttonId));
    // Emotes use their own flag and id properties, so they do not overwrite the last chat line's.
    if (auto* room = platform::roomClient(engine()); room && room->localPlayer())
        room->setPlayerProperties(room->localPlayer()->actor,
                                  {duel::EmoteMessage(1), duel::EmoteId(buttonId)});
    showEmote(Local, buttonId);
}

void MultiplayerChatMessaging::chatMessageBot(int chatId) {
    // Outside bot mode the remote bubbles belong to the real opponent, so the call is ignored.
    if (!PlayerInfo::isBotModeActive || !validLine(chatId, "the bot's"))
        return;
    showLine(Remote, chatId);
}

void MultiplayerChatMessaging::emoteMessageBot(int emoteId) {
    if (!PlayerInfo::isBotModeActive || !validEmote(emoteId, "the bot's"))
        return;
    showEmote(Remote, emoteId);
}

void MultiplayerChatMessaging::onPlayerPropertiesChanged(const nexo::Member& member,
                                                         const nexo::PropertyList& changed) {
    // The local bubble was already shown by the button handler; without this return, the player's
    // own message would also appear on the remote side.
    if (member.isLocal)
        return;
    // The values come from the other member's device: a wrong type or an index past the lists is
    // logged and dropped.
    if (const auto* flag = duel::get(changed, duel::ChatMessage); flag && *flag == 1) {
        // The flag is read from the changed set, but the id from the member's full properties, so
        // it is found even when the change list does not carry it.
        if (const auto* id = duel::get(member.properties, duel::ChatId)) {
            if (validLine(*id, "the opponent's"))
                showLine(Remote, *id);
        } else {
            platform::debugLog("duel: the opponent's \"chatId\" is missing or not an int; not shown");
        }
    }
    // Tested separately from the chat flag, as one update can carry both. The emote then wins,
    // because showEmote hides the line just shown.
    if (const auto* flag = duel::get(changed, duel::EmoteMessage); flag && *flag == 1) {
        if (const auto* id = duel::get(member.properties, duel::EmoteId)) {
            if (validEmote(*id, "the opponent's"))
                showEmote(Remote, *id);
        } else {
            platform::debugLog("duel: the opponent's \"emoteId\" is missing or not an int; not shown");
        }
    }
}

const platform::ClassInfo& MultiplayerChatMessaging::table() {
    // Built once, on the first call. The registered names are plain strings, so renaming a member
    // does not change the name it is registered under.
    static const platform::ClassInfo info =
        platform::Reflect<MultiplayerChatMessaging>("MultiplayerChatMessaging")
            .staticField("instance", &MultiplayerChatMessaging::instance)
            .field("chatPanel", &MultiplayerChatMessaging::chatPanel)
            .field("chatpanelActive", &MultiplayerChatMessaging::chatpanelActive)
            .field("localChatDisplayGameObject", &MultiplayerChatMessaging::localChatDisplayGameObject)
            .field("remoteChatDisplayGameObject", &MultiplayerChatMessaging::remoteChatDisplayGameObject)
            .field("localEmoteDisplayGameObject", &MultiplayerChatMessaging::localEmoteDisplayGameObject)
            .field("remoteEmoteDisplayGameObject", &MultiplayerChatMessaging::remoteEmoteDisplayGameObject)
            .field("chatMessages", &MultiplayerChatMessaging::chatMessages)
            .field("chatButtons", &MultiplayerChatMessaging::chatButtons)
            .field("emoteButtons", &MultiplayerChatMessaging::emoteButtons)
            .field("inGameMessage", &MultiplayerChatMessaging::inGameMessage)
            .field("inGameEmotes", &MultiplayerChatMessaging::inGameEmotes)
            .op("initializeItems", &MultiplayerChatMessaging::initializeItems)
            .op("chatPanelButton", &MultiplayerChatMessaging::chatPanelButton)
            .op("chatButtonClicked", &MultiplayerChatMessaging::chatButtonClicked)
            .op("emoteButtonClicked", &MultiplayerChatMessaging::emoteButtonClicked)
            .op("chatMessageBot", &MultiplayerChatMessaging::chatMessageBot)
            .op("emoteMessageBot", &MultiplayerChatMessaging::emoteMessageBot)
            .build();
    return info;
}

} // namespace zarvello
