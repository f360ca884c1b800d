#pragma once
// The rate prompt: after five games started it asks whether the player likes the game and, if so,
// invites them to rate it on the store page (ProductInfo::RateMeUrl, the "store.url" setting),
// which the platform opens. At most once per load of its scene; never again after "no" or "rate".

#include <array>

#include "platform/engine/Component.h"
#include "platform/ui/Sprite.h"

namespace platform {
class Image;
}

namespace zarvello {

class RatePopUp final : public platform::Component {
  public:
    static constexpr int gamesBeforeAsking = 5;

    platform::GameObject* windowRateMeScreen = nullptr;
    platform::GameObject* likeGame = nullptr;
    platform::GameObject* rateGame = nullptr;
    std::array<platform::Image*, 5> ratingStars{};
    platform::SpritePtr fullStar, emptyStar;
    bool isGameRated = false;

    void onStart() override { checkRatingDialog(); }

    void checkRatingDialog();
    void likeGameYes();
    void likeGameNo();
    void ratingStarsFun(int starId);
    void rateGameFun();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();
};

} // namespace zarvello
