/*
 * Fills a sprite library with named pictures without making any pixels: a sprite made here gets a
 * reference size and a text key that says how to draw it. registerArt sends the fixed table, the
 * deck, the avatars and the emotes through one small helper that also collects names, then hands
 * over to the flags if they are wanted. cardSprite adds single cards later under the same naming
 * scheme, so a card already present is reused. The emoji lists are built once and share their
 * index with the avatar and emote names, so the order of a list is part of what a name means.
 */
#include "platform/render/ArtCatalog.h"

#include <initializer_list>

#include "platform/render/CardArt.h"
#include "platform/render/Flags.h"

namespace platform {

namespace {

// Encodes each code point in one to four bytes, the lead byte giving the length and the rest
// carrying six bits each. 0x1F431 takes the last branch and becomes F0 9F 90 B1. Surrogates and
// values past 0x10FFFF are not filtered, so pass real code points.
std::string utf8(std::initializer_list<char32_t> codePoints) {
    std::string out;
    for (char32_t c : codePoints) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Zero-width joiner: between two code points it asks the font for one combined glyph, such as a
// person with a given hair style.
constexpr char32_t zwj = 0x200D;

struct Named {
    const char* name;
    int width, height;
};

// Pictures with a fixed reference size (stretchable ones are rasterised at whatever size they get).
constexpr Named fixedArt[] = {
    {"cup1", 100, 140},
    {"cup2", 100, 140},
    {"cup3", 100, 140},
    {"cup4", 100, 140},
    {"cup5", 100, 140},
    {"slot", 120, 160},
    {"star", 96, 96},
    {"starEmpty", 96, 96},
    {"coin", 96, 96},
    {"gem", 96, 96},
    {"lock", 96, 108},
    {"circle", 96, 96},
    {"spinner", 96, 96},
    {"button", 360, 112},
    {"buttonBlue", 360, 112},
    {"buttonRed", 360, 112},
    {"buttonGold", 360, 112},
    {"buttonOff", 360, 112},
    {"badge1", 100, 100},
    {"badge2", 100, 100},
    {"badge3", 100, 100},
    {"badge4", 100, 100},
    {"badge5", 100, 100},
    {"panel", 800, 560},
    {"panelDark", 800, 560},
    {"progressBar", 800, 48},
    {"progressBarGold", 800, 48},
    {"progressBarBack", 800, 48},
    {"bubble", 320, 160},
};

// Adds a sprite and notes its name.
struct Registrar {
    SpriteLibrary& library;
    std::vector<std::string>* names;
    void add(SpritePtr sprite) {
        // The name is copied before the sprite is moved into the library; after the move the
        // pointer could no longer be read.
        if (names)
            names->push_back(sprite->name);
        library.add(std::move(sprite));
    }
    // The key lists the emoji first and the drawn picture after the bar, so both ways to draw it
    // travel in one string.
    void emoji(const std::string& name, const std::string& text, const std::string& fallback) {
        add(Sprite::make(name, 128, 128, nullptr, "emoji:" + text + "|svg:" + fallback));
    }
};

} // namespace

std::string playerAvatarName(int index) {
    return "avatar/player/" + std::to_string(index);
}
std::string opponentAvatarName(int index) {
    return "avatar/opponent/" + std::to_string(index);
}
std::string emoteName(int index) {
    return "emote/" + std::to_string(index);
}

// Must hold at least playerAvatarCount entries, because registerArt indexes it up to that count
// without a check. The same goes for the two lists below and their counts.
const std::vector<std::string>& playerAvatarEmoji() {
    static const std::vector<std::string> list = {utf8({0x1F431}), utf8({0x1F436}), utf8({0x1F98A}),
                                                  utf8({0x1F43C}), utf8({0x1F438}), utf8({0x1F981})};
    return list;
}

const std::vector<std::string>& opponentAvatarEmoji() {
    static const std::vector<std::string> list = {
        // Men.
        utf8({0x1F468, 0x1F3FB}), utf8({0x1F468, 0x1F3FE}), utf8({0x1F468, 0x1F3FC, zwj, 0x1F9B0}),
        utf8({0x1F468, 0x1F3FF, zwj, 0x1F9B1}), utf8({0x1F468, 0x1F3FD, zwj, 0x1F9B1}),
        utf8({0x1F468, 0x1F3FB, zwj, 0x1F9B3}), utf8({0x1F468, 0x1F3FE, zwj, 0x1F9B2}),
        utf8({0x1F471, 0x1F3FC, zwj, 0x2642, 0xFE0F}), utf8({0x1F9D4, 0x1F3FD, zwj, 0x2642, 0xFE0F}),
        utf8({0x1F9D4, 0x1F3FF, zwj, 0x2642, 0xFE0F}), utf8({0x1F474, 0x1F3FC}), utf8({0x1F472, 0x1F3FD}),
        utf8({0x1F473, 0x1F3FE, zwj, 0x2642, 0xFE0F}), utf8({0x1F468, 0x1F3FF, zwj, 0x1F393}),
        // Women.
        utf8({0x1F469, 0x1F3FB}), utf8({0x1F469, 0x1F3FE}), utf8({0x1F469, 0x1F3FC, zwj, 0x1F9B0}),
        utf8({0x1F469, 0x1F3FF, zwj, 0x1F9B1}), utf8({0x1F469, 0x1F3FD, zwj, 0x1F9B1}),
        utf8({0x1F469, 0x1F3FB, zwj, 0x1F9B3}), utf8({0x1F471, 0x1F3FB, zwj, 0x2640, 0xFE0F}),
        utf8({0x1F471, 0x1F3FD, zwj, 0x2640, 0xFE0F}), utf8({0x1F475, 0x1F3FC}), utf8({0x1F9D5, 0x1F3FD}),
        utf8({0x1F9D5, 0x1F3FF}), utf8({0x1F478, 0x1F3FB}), utf8({0x1F469, 0x1F3FE, zwj, 0x1F393}),
        utf8({0x1F469, 0x1F3FF, zwj, 0x1F9B0})};
    return list;
}

const std::vector<std::string>& emoteEmoji() {
    static const std::vector<std::string> list = {
        utf8({0x1F600}), utf8({0x1F602}), utf8({0x1F60D}), utf8({0x1F60E}), utf8({0x1F622}), utf8({0x1F621}),
        utf8({0x1F62E}), utf8({0x1F914}), utf8({0x1F44D}), utf8({0x1F44F}), utf8({0x1F389}), utf8({0x1F525})};
    return list;
}

// Returns null for an id that is not a card. The sprite's name doubles as its art key, and the two
// sides swap with the orientation.
SpritePtr cardSprite(SpriteLibrary& library, const std::string& id, bool vertical) {
    if (!isCardId(id))
        return nullptr;
    std::string name = cardSpriteName(id, vertical);
    if (!library.contains(name)) {
        int w = vertical ? cardShortSide : cardLongSide, h = vertical ? cardLongSide : cardShortSide;
        library.add(Sprite::make(name, w, h, nullptr, "svg:" + name));
    }
    return library.get(name);
}

int registerArt(SpriteLibrary& library, const ArtCatalogDef& def, std::vector<std::string>* names) {
    // The result is how much the library grew, whereas names is appended to for each sprite added
    // and is not cleared first.
    std::size_t before = library.size();
    Registrar r{library, names};
    for (const Named& n : fixedArt)
        r.add(Sprite::make(n.name, n.width, n.height, nullptr, std::string("svg:") + n.name));
    // Both orientations of every deck card, so a builder may show either.
    for (const auto& [id, vertical] : defaultDeck(def.deckSize))
        for (bool v : {false, true})
            r.add(Sprite::make(cardSpriteName(id, v), v ? cardShortSide : cardLongSide,
                               v ? cardLongSide : cardShortSide, nullptr, "svg:" + cardSpriteName(id, v)));
    // The index picks the name, the emoji and the fallback drawing alike, so avatar/player/3 falls
    // back to animal/3.
    for (int i = 0; i < playerAvatarCount; ++i)
        r.emoji(playerAvatarName(i), playerAvatarEmoji()[i], "animal/" + std::to_string(i));
    for (int i = 0; i < opponentAvatarCount; ++i)
        r.emoji(opponentAvatarName(i), opponentAvatarEmoji()[i], "face/" + std::to_string(i));
    for (int i = 0; i < emoteCount; ++i)
        r.emoji(emoteName(i), emoteEmoji()[i], "emote/" + std::to_string(i));
    if (def.withFlags)
        registerFlags(library, def.flagDirectory, names);
    return static_cast<int>(library.size() - before);
}

} // namespace platform
