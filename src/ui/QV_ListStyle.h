#pragma once

#include <QProxyStyle>
#include <QRect>

class QAbstractItemView;
class QPainter;
class QWidget;

// The look every list of the program shares: a selected row is filled flat in the blue while its
// list has the keyboard focus (in the active window) and in the grey otherwise; images in a row
// selected in the blue switch to their "Light" forms; column headers are flat (QV_TableHeaderCell).
//
// Set a list up with one call, at any time after creating it:
//     QV_ListStyle::install(view);
// It installs this style on the view (for the row background, also under a tree's branches) and
// on its column header (drawn by QV_TableHeaderCell; the header object itself is kept), and a
// QV_ListItemDelegate as its item delegate unless the view has a delegate of its own.
class QV_ListStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // How a list shows its selection; None draws no selection at all.
    enum SelectionHighlightStyle { None = -1, Regular = 0 };

    static void install(QAbstractItemView* view);
    // Puts this style on one widget (a view or a header); nothing when it already has it.
    static void applyTo(QWidget* widget);

    static void setSelectionHighlightStyle(QAbstractItemView* view, SelectionHighlightStyle style);
    static SelectionHighlightStyle selectionHighlightStyle(const QWidget* view);
    // The list has the keyboard focus in the active window.
    static bool isEmphasized(const QWidget* view);

    // Fills rect with the blue (emphasized) or the grey, flat; nothing when highlighting is off.
    static void drawSelectionInRect(QPainter* painter, const QRect& rect, const QWidget* view);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr, QStyleHintReturn* returnData = nullptr) const override;

protected:
    // Repaints the list when its focus or its window's activation changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QV_ListStyle();
    void drawUnselected(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                        const QWidget* widget) const;
};
