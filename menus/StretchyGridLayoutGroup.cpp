/*
 * Divides each parent rectangle by its grid's columns and rows and writes the result as the grid's
 * cell size. Every frame update() compares the reference grid's actual cell size with the one its
 * parent now calls for, and a mismatch makes updateUi() resize all valid grids. The stored padding
 * links the two: updateUi() writes it and the next comparison subtracts it, so both must use the
 * same gap for the layout to settle.
 */
#include "menus/StretchyGridLayoutGroup.h"

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/ui/GridLayoutGroup.h"

namespace zarvello {

namespace {
// The parent must not be null; callers check that first, either through reference() or in
// updateUi()'s own test.
platform::Vec2 sizeOf(const UIScaler& scaler) {
    platform::Rect r = scaler.parent_rect->worldRect();
    return {r.w, r.h};
}
} // namespace

const UIScaler* StretchyGridLayoutGroup::reference() const {
    ZV_FAIL_IF(uiScalerGameObjects.size() < 2, nullptr,
               "StretchyGridLayoutGroup: needs at least two grids; entry 1 is the reference");
    const UIScaler& ref = uiScalerGameObjects[1];
    ZV_FAIL_IF(!ref.parent_rect || !ref.grid_layout || ref.rows <= 0 || ref.cols <= 0, nullptr,
               "StretchyGridLayoutGroup: the reference grid needs its parent, grid and a positive shape");
    // Points into the vector, so it is good only until the list is changed; callers fetch it anew
    // each time.
    return &ref;
}

// Based on width alone and used for both axes, so horizontal and vertical gaps are equal. At 5
// percent, a parent 400 wide with 4 columns gives 0.05 * 100 = 5.
float StretchyGridLayoutGroup::gapOf(const UIScaler& scaler) const {
    return childPaddingPercentage / 100.0f * (sizeOf(scaler).x / static_cast<float>(scaler.cols));
}

platform::Vec2 StretchyGridLayoutGroup::wanted(const UIScaler& scaler) const {
    platform::Vec2 size = sizeOf(scaler);
    return {size.x / static_cast<float>(scaler.cols) - padding,
            size.y / static_cast<float>(scaler.rows) - padding};
}

void StretchyGridLayoutGroup::onStart() {
    const UIScaler* ref = reference();
    if (!ref)
        return;
    currGrid = ref->grid_layout->cellSize;
    // Must come before wanted(), which subtracts the stored padding.
    padding = gapOf(*ref);
    reqGrid = wanted(*ref);
}

void StretchyGridLayoutGroup::update() {
    const UIScaler* ref = reference();
    if (!ref)
        return;
    currGrid = ref->grid_layout->cellSize;
    reqGrid = wanted(*ref);
    platform::Vec2 d{currGrid.x - reqGrid.x, currGrid.y - reqGrid.y};
    // The squared distance is compared, so the tolerance is 1e-5 units and rounding noise triggers
    // no layout. Example with the reference as the only child grid, 4 columns at 5 percent: the
    // parent grows from 400 to 800 wide, the stored padding 5 asks for 195 against 95, updateUi()
    // sets 190 and padding 10, and the next frame agrees.
    if (ref->isChildItem && d.x * d.x + d.y * d.y >= 1e-10f) {
        platform::debugLog("doing");
        updateUi();
    }
}

void StretchyGridLayoutGroup::updateUi() {
    for (const UIScaler& scaler : uiScalerGameObjects) {
        // Tested per entry because reference() vouches for entry 1 only; a zero row or column
        // count would otherwise be a divisor below.
        if (!scaler.parent_rect || !scaler.grid_layout || scaler.rows <= 0 || scaler.cols <= 0)
            continue;
        platform::Vec2 size = sizeOf(scaler);
        float w = size.x / static_cast<float>(scaler.cols), h = size.y / static_cast<float>(scaler.rows);
        if (scaler.isChildItem) {
            float gap = gapOf(scaler);
            scaler.grid_layout->cellSize = {w - gap, h - gap};
            padding = gap;
        } else {
            scaler.grid_layout->cellSize = {w, h};
        }
        // Marked after the new size is stored, so the grid lays out again with it.
        scaler.grid_layout->markDirty();
    }
}

const platform::ClassInfo& UIScaler::classInfo() {
    static const platform::ClassInfo info = platform::Reflect<UIScaler>("UIScaler")
                                                .field("parent_rect", &UIScaler::parent_rect)
                                                .field("grid_layout", &UIScaler::grid_layout)
                                                .field("rows", &UIScaler::rows)
                                                .field("cols", &UIScaler::cols)
                                                .field("isChildItem", &UIScaler::isChildItem)
                                                .build();
    return info;
}

const platform::ClassInfo& StretchyGridLayoutGroup::table() {
    using S = StretchyGridLayoutGroup;
    // Static, so the description can be had without an instance; reflection() returns this same
    // object.
    static const platform::ClassInfo info = platform::Reflect<S>("StretchyGridLayoutGroup")
                                                .field("uiScalerGameObjects", &S::uiScalerGameObjects)
                                                .field("childPaddingPercentage", &S::childPaddingPercentage)
                                                .field("padding", &S::padding)
                                                .field("currGrid", &S::currGrid)
                                                .field("reqGrid", &S::reqGrid)
                                                .op("updateUi", &S::updateUi)
                                                .build();
    return info;
}

} // namespace zarvello
