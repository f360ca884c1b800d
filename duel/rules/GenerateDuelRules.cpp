// Writes the duel's rule set: a header with the game's deck (platform::defaultDeck, the ids the
// duel board deals by "CardId") and its stake table (stakeTable: entry fee -> cards in a match),
// then the rules' own text (duel/rules/duel.lua). One source for the game and the room service:
// the output is the file nexo-server loads (--rules duel=FILE) and, as a C++ string, the rule set
// of the room service the game starts inside itself.
//
//   duel-rules-gen duel.lua OUT.lua OUT.cpp
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "duel/DuelProperties.h"
#include "duel/MatchSelectionInventory.h"
#include "platform/render/CardArt.h"

namespace {

std::string header() {
    std::ostringstream out;
    out << "-- Written by the build from the game's deck and stake table "
           "(duel/rules/GenerateDuelRules.cpp).\n";
    out << "DECK = {";
    const auto deck = platform::defaultDeck(zarvello::duel::cardCount);
    for (std::size_t i = 0; i < deck.size(); ++i)
        out << (i ? ", " : "") << '"' << deck[i].first << '"';
    out << "}\nSTAKES = {";
    bool first = true;
    for (const auto& row : zarvello::stakeTable) {
        out << (first ? "" : ", ") << '[' << row.entryFee << "] = " << row.cards;
        first = false;
    }
    out << "}\n\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: duel-rules-gen duel.lua OUT.lua OUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "duel-rules-gen: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string rules = header() + text.str();
    std::ofstream lua(argv[2], std::ios::binary);
    lua << rules;
    // A raw string's delimiter that the rules never contain.
    const std::string delimiter = "zvduelrules";
    if (rules.find(")" + delimiter) != std::string::npos) {
        std::cerr << "duel-rules-gen: the rules contain the string delimiter\n";
        return 1;
    }
    std::ofstream cpp(argv[3], std::ios::binary);
    cpp << "// Written by the build (duel/rules/GenerateDuelRules.cpp) from duel/rules/duel.lua.\n"
        << "#include \"duel/rules/DuelRules.h\"\n\n"
        << "namespace zarvello::duel {\n\n"
        << "std::string_view rulesSource() {\n"
        << "    static const char text[] = R\"" << delimiter << "(" << rules << ")" << delimiter << "\";\n"
        << "    return {text, sizeof text - 1};\n}\n\n"
        << "} // namespace zarvello::duel\n";
    return lua && cpp ? 0 : 1;
}
