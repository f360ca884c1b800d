#pragma once
// Keeps a fixed number of rows and columns filling each managed grid's parent rectangle, whatever
// the screen's shape: it sets each grid's cell size from its parent's size. Nested (child) grids
// leave a gap between cells, a percentage of one column's width. It watches the reference grid
// (entry 1) every frame and lays every grid out again when that one no longer fits; a reference
// grid that is not a child grid is never re-laid out.

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform {
class GridLayoutGroup;
}

namespace zarvello {

struct UIScaler {
    platform::GameObject* parent_rect = nullptr; // the rectangle the grid must fill
    platform::GridLayoutGroup* grid_layout = nullptr;
    int rows = 1;
    int cols = 1;
    bool isChildItem = false;
    static const platform::ClassInfo& classInfo();
};

class StretchyGridLayoutGroup final : public platform::Component {
  public:
    std::vector<UIScaler> uiScalerGameObjects; // entry 1 is the reference grid
    float childPaddingPercentage = 0;
    float padding = 0;
    platform::Vec2 currGrid{0, 0};
    platform::Vec2 reqGrid{0, 0};

    void onStart() override;
    void update() override;
    void updateUi();

    const platform::ClassInfo& reflection() const override { return table(); }
    static const platform::ClassInfo& table();

  private:
    // The reference grid's wanted cell size with the stored padding.
    platform::Vec2 wanted(const UIScaler& scaler) const;
    float gapOf(const UIScaler& scaler) const;
    const UIScaler* reference() const;
};

} // namespace zarvello
