#pragma once

#include <QStyledItemDelegate>

// The item delegate of every list. It draws the row's selection (see QV_ListStyle), and gives
// each cell a background style: dark in a row selected in the blue, light otherwise. On a dark
// background the cell's program image is swapped for its "Light" form and its text is white; on
// a light one the image is the normal form again. Icons that are not program images (file and
// theme icons) are left as they are.
class QV_ListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum BackgroundStyle { Light = 0, Dark = 1 };

    using QStyledItemDelegate::QStyledItemDelegate;

    // The image name for a background: every "Light" removed, then "Light" appended once on Dark.
    static QString imageNameForBackgroundStyle(const QString& name, int backgroundStyle);
    // The background style a cell of the given option gets.
    static BackgroundStyle backgroundStyleFor(const QStyleOptionViewItem& option);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    static void setBackgroundStyle(QStyleOptionViewItem* option, BackgroundStyle style);
};
