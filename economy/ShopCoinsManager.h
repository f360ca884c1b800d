#pragma once
// The coin shop: gems buy packs of coins. The pack table (coins and gems of each pack) comes with
// the scene; the component fills the pack texts from it when it starts ("5,000 Coins").

#include <string_view>
#include <vector>

#include "platform/engine/Component.h"

namespace platform {
class Text;
}

namespace zarvello {

class ShopCoinsManager final : public platform::Component {
  public:
    static constexpr std::string_view notEnoughGems = "\"Not enough gems, buy some gems first\"";

    platform::Text* warningText = nullptr;
    std::vector<int> itemValue; // coins of each pack
    std::vector<int> itemPrice; // gems of each pack
    std::vector<platform::Text*> valueText;
    std::vector<platform::Text*> priceText;

    void onStart() override;
    void buyItem(int buttonID);
    platform::Routine showWarning();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();
};

} // namespace zarvello
