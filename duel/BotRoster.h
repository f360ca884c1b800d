#pragma once
// The content of the simulated opponent: the names and faces it may take, the flag codes it may
// show, and the quick-chat lines with the ones it answers with. The bot record (MultiplayerBotScript)
// is filled from here when it is made; the duel scene labels its chat buttons from the same lists.

#include <string>
#include <vector>

namespace zarvello::duel {

// Names of each identity list; entry i goes with the face of the same index.
const std::vector<std::string>& botMenNames();
const std::vector<std::string>& botWomenNames();
// Art catalogue names of the faces (platform/render/ArtCatalog.h: opponent avatars 0…13 are men,
// 14…27 women).
std::vector<std::string> botMenFaces();
std::vector<std::string> botWomenFaces();

// The 254 flag codes the bot may show: the ISO 3166-1 alpha-2 codes in lower case and
// alphabetical order, with "gb-eng", "gb-nir", "gb-sct", "gb-wls" just before "gb" and "kosovo"
// between "kn" and "kp".
const std::vector<std::string>& botFlagCodes();

// The quick-chat lines of a duel, by index ("chatId").
const std::vector<std::string>& quickChatLines();
// Number of emote pictures ("emoteId" 0 … emoteCount − 1; the art catalogue's "emote/<i>").
inline constexpr int quickChatEmoteCount = 12;
// The lines and emotes the bot may answer with: indexes into quickChatLines() and the emotes.
const std::vector<int>& botChatLines();
const std::vector<int>& botEmotes();

} // namespace zarvello::duel
