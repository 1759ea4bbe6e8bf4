#pragma once

#include <QString>

class QColor;
class QHeaderView;
class QPainter;
class QStyleOptionHeader;

// The flat column header of every list: each section is filled in the grey (alpha 0.8) and
// closed by a one-pixel line on its right and bottom edges, with its title in black; the highlighted section (the sorted column) is filled in the blue
// (alpha 0.8) with its title in white. Titles are inset 3 points left and right and 2 top and
// bottom and keep their alignment (the model's TextAlignmentRole, else the header's default).
// Drawing a section that is not highlighted strips a sort mark left from an earlier sort
// ("  ▲" / "  ▼": spaces and triangles at either end) and stores the trimmed title back into the
// model; the highlighted section's title is drawn as it is, mark included.
//
// The look is drawn through the list's style (QV_ListStyle), so a header keeps its own object,
// signals and state: QV_ListStyle::install(view) sets it up, or install(header) on its own.
class QV_TableHeaderCell
{
public:
    static constexpr double kTitleInsetX = 3.0;
    static constexpr double kTitleInsetY = 2.0;
    static constexpr double kOutlineWidth = 1.0;
    static constexpr double kFillAlpha = 0.8;

    // A model may name its highlighted (sorted) section itself: headerData(section, orientation,
    // HighlightedRole) is true for it. Used until setHighlightedSection is called on the header.
    static constexpr int HighlightedRole = 0x0100 + 0x100; // Qt::UserRole + 0x100

    static void install(QHeaderView* header);

    // The section drawn highlighted (logical index), -1 for none; overrides HighlightedRole.
    static void setHighlightedSection(QHeaderView* header, int logicalIndex);
    static bool isHighlighted(const QHeaderView* header, int logicalIndex);

    // A title without the sort-mark characters (space, ▲, ▼) at either end.
    static QString trimmedTitle(const QString& title);

    // Draws one section as QHeaderView describes it (option.section is the logical index).
    static void drawSection(QPainter* painter, const QStyleOptionHeader& option,
                            const QHeaderView* header);

private:
    static void drawInteriorWithFrame(QPainter* painter, const QStyleOptionHeader& option,
                                      const QHeaderView* header);
    static void highlightWithFrame(QPainter* painter, const QStyleOptionHeader& option,
                                   const QHeaderView* header);
    static void drawFrame(QPainter* painter, const QStyleOptionHeader& option, const QColor& fill);
    static void drawTitle(QPainter* painter, const QStyleOptionHeader& option,
                          const QHeaderView* header, const QString& title, const QColor& colour);
};
