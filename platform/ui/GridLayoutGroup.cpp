/*
 * Lays children out in equal cells. gridShape() settles the columns and rows from the child count
 * and, when neither is fixed, from the room along the start axis. preferredSize() and place() both
 * start from it, so the size asked for and the cells filled follow the same grid. place() then
 * aligns the block inside the padding and fills it from the start corner.
 */
#include "platform/ui/GridLayoutGroup.h"

#include <cmath>

#include "platform/engine/Object.h"
#include "platform/ui/UiReflect.h"

namespace platform {

namespace {
// How many cells of `cell` with `gap` between them fit in `length` (at least one).
int fitting(float length, float cell, float gap) {
    float step = cell + gap;
    // A step of zero would divide by zero and a negative one has no meaning as a count. The huge
    // result leaves the child count as the limit, because gridShape() takes the smaller of the
    // two.
    if (step <= 0)
        return 1 << 20;
    // Cells need one gap fewer than their number, so a gap is added to the length: 320 with cells
    // of 100 and gaps of 10 gives 330 / 110 = 3. The 0.001 keeps float rounding from losing a cell
    // that fits exactly.
    return std::max(1, static_cast<int>(std::floor((length + gap + 0.001f) / step)));
}
int ceilDiv(int a, int b) {
    // Rounds up, so a part-filled line counts: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
    return b <= 0 ? 0 : (a + b - 1) / b;
}
} // namespace

void GridLayoutGroup::gridShape(const Rect& rect, int n, int& columns, int& rows) const {
    // A count of zero or less acts as 1; place() divides by columns and rows, so neither may be 0.
    int count = std::max(1, constraintCount);
    if (constraint == Constraint::FixedColumnCount) {
        columns = count;
        rows = std::max(1, ceilDiv(n, columns));
    } else if (constraint == Constraint::FixedRowCount) {
        rows = count;
        columns = std::max(1, ceilDiv(n, rows));
    } else if (startAxis == Axis::Horizontal) {
        // Two children with room for five give 2 columns, not 5, so the preferred width has no
        // empty cells.
        columns = std::min(std::max(1, n), fitting(rect.w - padding.horizontal(), cellSize.x, spacing.x));
        rows = std::max(1, ceilDiv(n, columns));
    } else {
        rows = std::min(std::max(1, n), fitting(rect.h - padding.vertical(), cellSize.y, spacing.y));
        columns = std::max(1, ceilDiv(n, rows));
    }
}

Vec2 GridLayoutGroup::preferredSize(const Rect& rect) {
    int n = static_cast<int>(layoutChildren(rect).size());
    int columns = 0, rows = 0;
    // The shape is at least one by one, so a group without children still asks for one cell plus
    // the padding.
    gridShape(rect, n, columns, rows);
    return {padding.horizontal() + columns * cellSize.x + (columns - 1) * spacing.x,
            padding.vertical() + rows * cellSize.y + (rows - 1) * spacing.y};
}

void GridLayoutGroup::place(const Rect& rect, const std::vector<Child>& children) {
    int n = static_cast<int>(children.size());
    if (n == 0)
        return;
    int columns = 0, rows = 0;
    gridShape(rect, n, columns, rows);
    // The block of cells actually used, aligned inside the padded rect.
    int usedColumns = startAxis == Axis::Horizontal ? std::min(columns, n) : columns;
    // Too few children shrink the block along the axis filled first: with 5 fixed rows filled
    // downwards and 3 children it is 3 rows high, and alignment goes by those 3.
    int usedRows = startAxis == Axis::Horizontal ? rows : std::min(rows, n);
    float blockW = usedColumns * cellSize.x + (usedColumns - 1) * spacing.x;
    float blockH = usedRows * cellSize.y + (usedRows - 1) * spacing.y;
    Vec2 align = anchorFraction(childAlignment);
    // The leftover room is shared out by the alignment fraction: 500 of width with a block of 320
    // leaves 180, and 0.5 moves the block 90 in. A block larger than the room makes this negative
    // and spills over.
    float x0 = rect.x + padding.left + (rect.w - padding.horizontal() - blockW) * align.x;
    float y0 = rect.y + padding.top + (rect.h - padding.vertical() - blockH) * align.y;
    bool fromRight = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
    bool fromBottom = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;

    for (int i = 0; i < n; ++i) {
        // With 3 columns filled row by row, index 5 lands in column 2, row 1; with 3 rows filled
        // column by column, in column 1, row 2.
        int column = startAxis == Axis::Horizontal ? i % columns : i / rows;
        int row = startAxis == Axis::Horizontal ? i / columns : i % rows;
        // Mirrored within the used block, not the whole grid: of 3 used columns, column 0 becomes
        // 2.
        if (fromRight)
            column = usedColumns - 1 - column;
        if (fromBottom)
            row = usedRows - 1 - row;
        Rect target{x0 + column * (cellSize.x + spacing.x), y0 + row * (cellSize.y + spacing.y), cellSize.x,
                    cellSize.y};
        placeChild(*children[static_cast<std::size_t>(i)].object, rect, target);
    }
}

// Holds each setting that gridShape() and place() read, with the enums and the count cast to float
// so one flat list carries them.
void GridLayoutGroup::appendSettings(std::vector<float>& out) const {
    out.insert(out.end(), {padding.left, padding.right, padding.top, padding.bottom, cellSize.x, cellSize.y,
                           spacing.x, spacing.y, static_cast<float>(startCorner),
                           static_cast<float>(startAxis), static_cast<float>(constraint),
                           static_cast<float>(constraintCount), static_cast<float>(childAlignment)});
}

const ClassInfo& GridLayoutGroup::reflection() const {
    // The casts make pointers to inherited members into pointers to members of this class, the
    // type the table is built for.
    static const ClassInfo info =
        Reflect<GridLayoutGroup>("GridLayoutGroup")
            .field("padding", static_cast<RectOffset GridLayoutGroup::*>(&GridLayoutGroup::padding))
            .field("childAlignment",
                   static_cast<TextAnchor GridLayoutGroup::*>(&GridLayoutGroup::childAlignment))
            .field("cellSize", &GridLayoutGroup::cellSize)
            .field("spacing", &GridLayoutGroup::spacing)
            .field("startCorner", &GridLayoutGroup::startCorner)
            .field("startAxis", &GridLayoutGroup::startAxis)
            .field("constraint", &GridLayoutGroup::constraint)
            .field("constraintCount", &GridLayoutGroup::constraintCount)
            .op("markDirty", static_cast<void (GridLayoutGroup::*)()>(&GridLayoutGroup::markDirty))
            .enabledProperty()
            .build();
    return info;
}

} // namespace platform
