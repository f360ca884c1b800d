/*
 * Checks the rules for card ids, sprite names and cup positions by calculation alone, without
 * drawing. The deck supplies pairs of id and orientation, the name functions turn such a pair into
 * text and back, and the box function places the five cups on a card of given size.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/render/ArtSvg.h"
#include "platform/render/CardArt.h"

using namespace platform;

TEST(CardArt, DeckHasDistinctValidIdsAndBothOrientationsEarly) {
    auto deck = defaultDeck(40);
    ASSERT_EQ(deck.size(), 40u);
    std::set<std::string> ids;
    int vertical = 0;
    for (std::size_t i = 0; i < deck.size(); ++i) {
        EXPECT_TRUE(isCardId(deck[i].first)) << deck[i].first;
        ids.insert(deck[i].first);
        // Counts the vertical cards among the first 20; the checks below want at least one of each
        // orientation there.
        if (i < 20)
            vertical += deck[i].second;
    }
    EXPECT_EQ(ids.size(), 40u);
    EXPECT_GT(vertical, 0);
    EXPECT_LT(vertical, 20);
    // The deck is fixed: the same call gives the same cards, and a longer deck starts the same way.
    EXPECT_EQ(defaultDeck(40), deck);
    auto longer = defaultDeck(240);
    EXPECT_TRUE(std::equal(deck.begin(), deck.end(), longer.begin()));
    std::set<std::pair<std::string, bool>> cards(longer.begin(), longer.end());
    EXPECT_EQ(cards.size(), 240u);
    // Five different cups can be ordered in 120 ways, and two orientations make 240 cards, so a
    // larger request stops there. A negative one gives an empty deck.
    EXPECT_EQ(defaultDeck(1000).size(), 240u);
    EXPECT_TRUE(defaultDeck(-3).empty());
}

TEST(CardArt, SpriteNamesRoundTripAndRejectNonCards) {
    struct Case {
        std::string name;
        bool ok;
        std::string id;
        bool vertical;
    };
    // The rejected names have, in turn, a repeated cup, too few cups, an unknown orientation and a
    // wrong prefix.
    const Case cases[] = {{"card/12345/h", true, "12345", false}, {"card/54321/v", true, "54321", true},
                          {"card/12245/h", false, "", false},     {"card/1234/h", false, "", false},
                          {"card/12345/x", false, "", false},     {"cards/12345h", false, "", false}};
    for (const Case& c : cases) {
        std::string id;
        bool vertical = false;
        EXPECT_EQ(parseCardSpriteName(c.name, id, vertical), c.ok) << c.name;
        // The outputs are checked only after a successful parse; nothing is required of them after
        // a failure.
        if (c.ok) {
            EXPECT_EQ(id, c.id);
            EXPECT_EQ(vertical, c.vertical);
            EXPECT_EQ(cardSpriteName(id, vertical), c.name);
        }
    }
}

TEST(CardArt, CupBoxesFollowTheLongSideInsideTheCard) {
    for (bool vertical : {false, true}) {
        float w = vertical ? 112 : 400, h = vertical ? 400 : 112;
        Rect previous{};
        for (int k = 0; k < 5; ++k) {
            Rect box = cardCupBox(k, vertical, w, h);
            EXPECT_GE(box.x, 0);
            EXPECT_GE(box.y, 0);
            EXPECT_LE(box.x + box.w, w);
            EXPECT_LE(box.y + box.h, h);
            // The proportions are the same for both orientations: on a vertical card the cups are
            // stacked, not turned sideways.
            EXPECT_NEAR(box.w / box.h, cupBoxWidth / cupBoxHeight, 1e-3);
            if (k > 0) {
                // Each cup lies wholly after the previous one along the card.
                if (vertical)
                    EXPECT_GE(box.y, previous.y + previous.h);
                else
                    EXPECT_GE(box.x, previous.x + previous.w);
            }
            previous = box;
        }
    }
}
