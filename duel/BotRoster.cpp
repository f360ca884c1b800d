/*
 * Supplies the fixed content a simulated opponent is built from. The name, flag, chat and emote
 * lists are built on the first call and shared by const reference for the rest of the program,
 * while the face lists are assembled anew and returned by value. Position ties the lists together:
 * a name and a face share an index, and the bot's chat lines are indexes into the full chat list,
 * so reordering one list means changing its partner.
 */
#include "duel/BotRoster.h"

#include "platform/render/ArtCatalog.h"

namespace zarvello::duel {

namespace {
// Length of each face list. Both name lists must hold this many entries, or an index valid in one
// list would run past the end of its partner.
constexpr int identitiesPerType = 14;
// Catalogue index where the second face block starts. It equals identitiesPerType because the
// blocks are adjacent: 0 to 13, then 14 to 27.
constexpr int firstWomanFace = 14;

// Builds one block of consecutive catalogue names. With first = 14, entry 0 is avatar 14 and entry
// 13 is avatar 27.
std::vector<std::string> faces(int first) {
    std::vector<std::string> out;
    for (int i = 0; i < identitiesPerType; ++i)
        out.push_back(platform::opponentAvatarName(first + i));
    return out;
}
} // namespace

// Paired with the catalogue's faces by index (skin tone, hair, beard, headwear), so a name suits
// the face it is shown with.
const std::vector<std::string>& botMenNames() {
    static const std::vector<std::string> names = {
        "Lukas", "Kwame", "Connor", "Darnell", "Rahul", "Erik",  "Omar",
        "Sven",  "Diego", "Kofi",   "Walter",  "Wei",   "Arjun", "Malik",
    };
    return names;
}

// Entry i belongs to avatar 14 + i, so "Emma" goes with avatar 14 and "Ayana" with avatar 27.
const std::vector<std::string>& botWomenNames() {
    static const std::vector<std::string> names = {
        "Emma", "Amara", "Ciara", "Imani", "Priya",  "Ingrid", "Elsa",
        "Ana",  "Greta", "Leila", "Fatou", "Aurora", "Nadia",  "Ayana",
    };
    return names;
}

std::vector<std::string> botMenFaces() {
    return faces(0);
}
std::vector<std::string> botWomenFaces() {
    return faces(firstWomanFace);
}

const std::vector<std::string>& botFlagCodes() {
    // This is not plain std::string order: that would put "gb" before "gb-eng", while here it
    // follows the four longer codes. A binary search with the default comparison could therefore
    // miss entries.
    static const std::vector<std::string> codes = {
        "ad",     "ae",     "af", "ag", "ai", "al", "am", "ao",     "aq", "ar", "as", "at",     "au",
        "aw",     "ax",     "az", "ba", "bb", "bd", "be", "bf",     "bg", "bh", "bi", "bj",     "bl",
        "bm",     "bn",     "bo", "bq", "br", "bs", "bt", "bv",     "bw", "by", "bz", "ca",     "cc",
        "cd",     "cf",     "cg", "ch", "ci", "ck", "cl", "cm",     "cn", "co", "cr", "cu",     "cv",
        "cw",     "cx",     "cy", "cz", "de", "dj", "dk", "dm",     "do", "dz", "ec", "ee",     "eg",
        "eh",     "er",     "es", "et", "fi", "fj", "fk", "fm",     "fo", "fr", "ga", "gb-eng", "gb-nir",
        "gb-sct", "gb-wls", "gb", "gd", "ge", "gf", "gg", "gh",     "gi", "gl", "gm", "gn",     "gp",
        "gq",     "gr",     "gs", "gt", "gu", "gw", "gy", "hk",     "hm", "hn", "hr", "ht",     "hu",
        "id",     "ie",     "il", "im", "in", "io", "iq", "ir",     "is", "it", "je", "jm",     "jo",
        "jp",     "ke",     "kg", "kh", "ki", "km", "kn", "kosovo", "kp", "kr", "kw", "ky",     "kz",
        "la",     "lb",     "lc", "li", "lk", "lr", "ls", "lt",     "lu", "lv", "ly", "ma",     "mc",
        "md",     "me",     "mf", "mg", "mh", "mk", "ml", "mm",     "mn", "mo", "mp", "mq",     "mr",
        "ms",     "mt",     "mu", "mv", "mw", "mx", "my", "mz",     "na", "nc", "ne", "nf",     "ng",
        "ni",     "nl",     "no", "np", "nr", "nu", "nz", "om",     "pa", "pe", "pf", "pg",     "ph",
        "pk",     "pl",     "pm", "pn", "pr", "ps", "pt", "pw",     "py", "qa", "re", "ro",     "rs",
        "ru",     "rw",     "sa", "sb", "sc", "sd", "se", "sg",     "sh", "si", "sj", "sk",     "sl",
        "sm",     "sn",     "so", "sr", "ss", "st", "sv", "sx",     "sy", "sz", "tc", "td",     "tf",
        "tg",     "th",     "tj", "tk", "tl", "tm", "tn", "to",     "tr", "tt", "tv", "tw",     "tz",
        "ua",     "ug",     "um", "us", "uy", "uz", "va", "vc",     "ve", "vg", "vi", "vn",     "vu",
        "wf",     "ws",     "ye", "yt", "za", "zm", "zw",
    };
    return codes;
}

const std::vector<std::string>& quickChatLines() {
    // The position of a line is its chat id, so inserting or moving one changes the meaning of the
    // ids and of the indexes in botChatLines().
    static const std::vector<std::string> lines = {
        "Hello!",    "Good luck!", "Well played!", "Wow!",     "Oops!",      "So close!",
        "Too fast!", "Nice one!",  "Thanks!",      "Rematch?", "Good game!", "Bye!",
    };
    return lines;
}

// The bot keeps to what a friendly opponent says in the middle of a race.
const std::vector<int>& botChatLines() {
    // These run from "Good luck!" (1) to "Nice one!" (7). The greeting at 0 and the thanks,
    // rematch and farewell lines from 8 on are left out.
    static const std::vector<int> lines = {1, 2, 3, 4, 5, 6, 7};
    return lines;
}

// Smiling, laughing, cool, surprised, thinking, thumbs up, clapping (ArtCatalog's emote order).
const std::vector<int>& botEmotes() {
    // Each index must stay below quickChatEmoteCount, which is 12.
    static const std::vector<int> emotes = {0, 1, 3, 6, 7, 8, 9};
    return emotes;
}

} // namespace zarvello::duel
