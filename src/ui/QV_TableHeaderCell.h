#pragma once

#include <QHeaderView>
#include <QString>

// The flat column header of every list: each section is outlined and filled in the grey (alpha
// 0.8) with its title in black; the highlighted section (the sorted column) is filled in the blue
// (alpha 0.8) with its title in white. Titles are inset 3 points left and right and 2 top and
// bottom and keep their alignment (the model's TextAlignmentRole, else the header's default).
// Drawing a section that is not highlighted strips a sort mark left from an earlier sort
// ("  ▲" / "  ▼": spaces and triangles at either end) and stores the trimmed title back into the
// model; the highlighted section's title is drawn as it is, mark included.
class QV_TableHeaderCell : public QHeaderView
{
    Q_OBJECT

public:
    static constexpr double kTitleInsetX = 3.0;
    static constexpr double kTitleInsetY = 2.0;
    static constexpr double kOutlineWidth = 0.25;
    static constexpr double kFillAlpha = 0.8;

    // A model may name its highlighted (sorted) section itself: headerData(section, orientation,
    // HighlightedRole) is true for it. Used until setHighlightedSection is called.
    static constexpr int HighlightedRole = Qt::UserRole + 0x100;

    explicit QV_TableHeaderCell(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The section drawn highlighted (logical index), -1 for none; overrides HighlightedRole.
    void setHighlightedSection(int logicalIndex);
    bool isHighlighted(int logicalIndex) const;

    // The header a list got from QV_TableRowView::install, or null.
    static QV_TableHeaderCell* of(QAbstractItemView* view);

    // A title without the sort-mark characters (space, ▲, ▼) at either end.
    static QString trimmedTitle(const QString& title);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    Qt::Alignment alignmentOf(int logicalIndex) const;
    void drawInteriorWithFrame(QPainter* painter, const QRect& rect, int logicalIndex) const;
    void highlightWithFrame(QPainter* painter, const QRect& rect, int logicalIndex) const;
    void drawFrame(QPainter* painter, const QRect& rect, const QColor& fill) const;
    void drawTitle(QPainter* painter, const QRect& rect, const QString& title, const QColor& colour,
                   Qt::Alignment alignment) const;

    static constexpr int kFollowModel = -2;
    int _highlightedSection = kFollowModel;
};
