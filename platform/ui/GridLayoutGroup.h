#pragma once
// Children in cells of one size, row by row (or column by column) from a start corner. Spacing may
// be negative, so cells overlap (a stacked card's cups sit closer than their cells).

#include "platform/ui/LayoutGroup.h"

namespace platform {

class GridLayoutGroup final : public LayoutGroup {
  public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    // Columns and rows for n children in a rect (what place() uses).
    void gridShape(const Rect& rect, int n, int& columns, int& rows) const;

    Vec2 preferredSize(const Rect& rect) override;
    const ClassInfo& reflection() const override;

  protected:
    void place(const Rect& rect, const std::vector<Child>& children) override;
    void appendSettings(std::vector<float>& out) const override;
};

} // namespace platform
