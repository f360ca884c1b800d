/*
 * Converts between card ids and sprite names, and deals a fixed deck. A name built from a valid id
 * parses back to the same id and orientation. The deck comes from all permutations, shuffled once
 * by a seeded generator and kept for later calls, so equal counts give equal decks.
 */
#include "platform/render/CardArt.h"

#include <algorithm>
#include <cstdint>

namespace platform {

bool isCardId(std::string_view id) {
    if (id.size() != 5)
        return false;
    std::string sorted(id);
    std::sort(sorted.begin(), sorted.end());
    return sorted == "12345";
}

std::string cardSpriteName(const std::string& id, bool vertical) {
    return "card/" + id + (vertical ? "/v" : "/h");
}

bool parseCardSpriteName(std::string_view name, std::string& id, bool& vertical) {
    // The length check comes first, so the fixed positions can be read; on failure both outputs
    // stay untouched.
    if (name.size() != 12 || name.substr(0, 5) != "card/" || name[10] != '/')
        return false;
    if (name[11] != 'h' && name[11] != 'v')
        return false;
    if (!isCardId(name.substr(5, 5)))
        return false;
    id = std::string(name.substr(5, 5));
    vertical = name[11] == 'v';
    return true;
}

namespace {

std::vector<std::string> allIds() {
    std::vector<std::string> ids;
    std::string id = "12345";
    do
        ids.push_back(id);
    while (std::next_permutation(id.begin(), id.end()));
    return ids;
}

// A fixed Fisher–Yates shuffle (own generator, so the deck never changes with a library).
void shuffleFixed(std::vector<std::string>& ids) {
    // Must not be zero: the shifts and xors would then yield zero forever.
    std::uint32_t state = 0x2545F491u;
    for (std::size_t i = ids.size() - 1; i > 0; --i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::swap(ids[i], ids[state % (i + 1)]);
    }
}

} // namespace

std::vector<std::pair<std::string, bool>> defaultDeck(int count) {
    static const std::vector<std::string> ids = [] {
        auto v = allIds();
        shuffleFixed(v);
        return v;
    }();
    std::vector<std::pair<std::string, bool>> deck;
    int n = std::clamp(count, 0, static_cast<int>(ids.size()) * 2);
    for (int i = 0; i < n; ++i) {
        // Card 121 has k = 1, the id of card 1: upright in the first round, horizontal in the
        // second.
        std::size_t k = static_cast<std::size_t>(i) % ids.size();
        // Every third card stands upright; the second round flips every orientation.
        bool vertical = (k % 3 == 1) != (i >= static_cast<int>(ids.size()));
        deck.emplace_back(ids[k], vertical);
    }
    return deck;
}

} // namespace platform
