/*
 * Runs the rate prompt as a small two-page dialog. checkRatingDialog opens it on the question
 * whether the player likes the game; "yes" moves on to the stars page, while "no" and "rate" close
 * it and clear PlayerInfo::showLikeWindowAgain, which stops later prompts. That saved setting
 * works across sessions, whereas isGameRated only covers this component.
 */
#include "economy/RatePopUp.h"

#include "core/PlayerInfo.h"
#include "core/ProductInfo.h"
#include "core/Sounds.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Object.h"
#include "platform/ui/Image.h"

namespace zarvello {

// All three conditions must allow it: with gamesBeforeAsking at 5, a counter of 4 stays silent and
// 5 opens the dialog.
void RatePopUp::checkRatingDialog() {
    if (PlayerInfo::showLikeWindowAgain != 1 || PlayerInfo::gamePlayCounter < gamesBeforeAsking ||
        isGameRated)
        return;
    // Set when the dialog opens, not when the player rates, so calling this again does not reopen
    // it.
    isGameRated = true;
    windowRateMeScreen->setActive(true);
    likeGame->setActive(true);
    rateGame->setActive(false);
}

void RatePopUp::likeGameYes() {
    core::clickSound();
    likeGame->setActive(false);
    rateGame->setActive(true);
}

void RatePopUp::likeGameNo() {
    core::clickSound();
    PlayerInfo::showLikeWindowAgain = 0;
    windowRateMeScreen->setActive(false);
    // Puts the pages back to the first question while the window is hidden.
    likeGame->setActive(true);
    rateGame->setActive(false);
    PlayerInfo::SaveValues();
}

// The index counts from 0, so starId 2 lights three stars. The choice is only painted: it is
// neither stored nor passed to rateGameFun.
void RatePopUp::ratingStarsFun(int starId) {
    core::clickSound();
    if (starId < 0 || starId >= static_cast<int>(ratingStars.size()))
        return;
    // All stars are emptied first so that a lower choice after a higher one leaves no full stars
    // behind it.
    for (auto* star : ratingStars)
        star->sprite = emptyStar;
    for (int i = 0; i <= starId; ++i)
        ratingStars[static_cast<std::size_t>(i)]->sprite = fullStar;
}

// Opens the store page whatever number of stars is lit. The pages are left as they are, since
// checkRatingDialog sets both when it opens the window.
void RatePopUp::rateGameFun() {
    core::clickSound();
    engine().app().openUrl(ProductInfo::RateMeUrl);
    PlayerInfo::showLikeWindowAgain = 0;
    windowRateMeScreen->setActive(false);
    PlayerInfo::SaveValues();
}

const platform::ClassInfo& RatePopUp::table() {
    static const platform::ClassInfo info = platform::Reflect<RatePopUp>("RatePopUp")
                                                .field("windowRateMeScreen", &RatePopUp::windowRateMeScreen)
                                                .field("likeGame", &RatePopUp::likeGame)
                                                .field("rateGame", &RatePopUp::rateGame)
                                                .field("ratingStars", &RatePopUp::ratingStars)
                                                .field("isGameRated", &RatePopUp::isGameRated)
                                                .op("checkRatingDialog", &RatePopUp::checkRatingDialog)
                                                .op("likeGameYes", &RatePopUp::likeGameYes)
                                                .op("likeGameNo", &RatePopUp::likeGameNo)
                                                .op("ratingStarsFun", &RatePopUp::ratingStarsFun)
                                                .op("rateGameFun", &RatePopUp::rateGameFun)
                                                .build();
    return info;
}

} // namespace zarvello
