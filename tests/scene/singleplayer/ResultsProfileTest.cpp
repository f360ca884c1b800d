// The results' profile panel is a profile box: it shows the profile when it opens and redraws
// itself after a level-up.
#include "SinglePlayerFixture.h"
#include "social/Profile.h"

using namespace sptest;
using zarvello::PlayerInfo;

TEST_F(SinglePlayerFixture, TheResultsProfileBoxRedrawsAfterALevelUp) {
    PlayerInfo::player_Name = "Ada";
    PlayerInfo::flagName = "FR";
    PlayerInfo::playerLevelCurrentProgress = 9; // one card short of level 2
    startLevel(1);
    auto* box = gm().playerProfile->getComponent<zarvello::Profile>();
    ASSERT_NE(box, nullptr);
    click(*bar().autoFillPowerUpButton);
    int frame = framesUntil([] { return PlayerInfo::player_Level == 2; }, 60 * 20);
    ASSERT_GT(frame, 0) << "the level-up came";
    EXPECT_EQ(box->playerLevelText->text, "1") << "not redrawn before the next frame";
    this->frame();
    EXPECT_TRUE(gm().playerProfile->activeSelf());
    EXPECT_TRUE(log.contains("Profile Status Updated"));
    EXPECT_EQ(box->playerLevelText->text, "2");
    EXPECT_EQ(box->playerLevelProgressText->text, "0/20");
    EXPECT_EQ(box->userName->text, "Ada");
    EXPECT_TRUE(box->flagImage->enabled());
    EXPECT_FALSE(zarvello::Profile::updateStats) << "served by the box";
}
