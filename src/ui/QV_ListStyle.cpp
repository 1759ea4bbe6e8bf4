/*
 * Gives item views a flat selection and flat column headers by wrapping the normal style.
 * install() puts a style object on the view, then a delegate, then hands the column header to
 * QV_TableHeaderCell. From then on the drawing overrides take over selected rows and header
 * sections and pass the rest to the base style. The settings live as dynamic properties on the
 * widgets, so the static functions can answer for a view without finding its style object. An
 * event filter on the view repaints the rows when focus or window activation changes, because the
 * fill colour depends on both.
 */
#include "ui/QV_ListStyle.h"

#include "ui/QV_Colors.h"
#include "ui/QV_ListItemDelegate.h"
#include "ui/QV_TableHeaderCell.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>

namespace {

// Holds the enum value as an int; a view without the property reads as Regular.
constexpr char kHighlightStyleProperty[] = "QVSelectionHighlightStyle";
// Set on every widget that carries this style (a stylesheet may wrap the style object itself).
constexpr char kStyledProperty[] = "QVTableRowViewStyle";

void installDelegate(QAbstractItemView* view)
{
    // Comparing meta objects singles out the exact default class: a subclass with its own Q_OBJECT
    // differs and is kept.
    QAbstractItemDelegate* current = view->itemDelegate();
    // A view's own default delegate is replaced; a delegate the list chose itself is kept.
    if (current && (qobject_cast<QV_ListItemDelegate*>(current) ||
                    current->metaObject() != &QStyledItemDelegate::staticMetaObject))
        return;
    // setItemDelegate() does not take ownership, so the view is made the parent and deletes the
    // delegate.
    view->setItemDelegate(new QV_ListItemDelegate(view));
}

QHeaderView* columnHeader(QAbstractItemView* view)
{
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    // Other views, such as a QListView, have no column header.
    return nullptr;
}

} // namespace

QV_ListStyle::QV_ListStyle() : QProxyStyle() {}

void QV_ListStyle::applyTo(QWidget* widget)
{
    // The mark makes a repeated call harmless: no second style object and no second event filter.
    if (!widget || widget->property(kStyledProperty).toBool())
        return;
    auto* style = new QV_ListStyle;
    // setStyle() does not take ownership; as a child of the widget the style is deleted along with
    // it.
    style->setParent(widget);
    widget->setStyle(style);
    widget->setProperty(kStyledProperty, true);
    // Only item views need the repaint on focus changes, so a header gets the style without the
    // filter.
    if (qobject_cast<QAbstractItemView*>(widget))
        widget->installEventFilter(style);
}

void QV_ListStyle::install(QAbstractItemView* view)
{
    if (!view)
        return;
    applyTo(view);
    installDelegate(view);
    QV_TableHeaderCell::install(columnHeader(view));
}

void QV_ListStyle::setSelectionHighlightStyle(QAbstractItemView* view,
                                                 SelectionHighlightStyle style)
{
    // Setting a property does not repaint by itself, so the viewport is updated as well.
    view->setProperty(kHighlightStyleProperty, int(style));
    view->viewport()->update();
}

QV_ListStyle::SelectionHighlightStyle QV_ListStyle::selectionHighlightStyle(const QWidget* view)
{
    if (!view)
        return Regular;
    const QVariant value = view->property(kHighlightStyleProperty);
    // Any stored value other than None reads as Regular.
    return value.isValid() && value.toInt() == None ? None : Regular;
}

bool QV_ListStyle::isEmphasized(const QWidget* view)
{
    return view && view->hasFocus() && view->isActiveWindow();
}

void QV_ListStyle::drawSelectionInRect(QPainter* painter, const QRect& rect, const QWidget* view)
{
    if (selectionHighlightStyle(view) == None)
        return;
    painter->fillRect(rect, isEmphasized(view) ? QV_Colors::blue() : QV_Colors::grey());
}

void QV_ListStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const
{
    // A tree paints the row panel, which also lies under the branches, and then the item panels;
    // both get the same flat colour, so no seam shows between them.
    const bool rowPanel = element == PE_PanelItemViewRow || element == PE_PanelItemViewItem;
    if (rowPanel && option && (option->state & State_Selected)) {
        if (selectionHighlightStyle(widget) != None) {
            drawSelectionInRect(painter, option->rect, widget);
            return;
        }
        // Highlighting off: the row looks as if it were not selected.
        drawUnselected(element, option, painter, widget);
        return;
    }
    // The dotted focus frame does not belong in the flat look; the selection shows the row.
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractItemView*>(widget))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void QV_ListStyle::drawUnselected(PrimitiveElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const
{
    // The copy must keep the view item type: copied as a plain QStyleOption it would lose the
    // item's own fields, which the base style reads when it paints the panel.
    if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
        QStyleOptionViewItem plain(*item);
        plain.state &= ~State_Selected;
        QProxyStyle::drawPrimitive(element, &plain, painter, widget);
        return;
    }
    // The option is dereferenced unchecked; drawPrimitive() has already tested it for null.
    QStyleOption plain(*option);
    plain.state &= ~State_Selected;
    QProxyStyle::drawPrimitive(element, &plain, painter, widget);
}

void QV_ListStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const
{
    if (element == CE_Header) {
        const auto* header = qobject_cast<const QHeaderView*>(widget);
        const auto* section = qstyleoption_cast<const QStyleOptionHeader*>(option);
        // A header element drawn for some other widget or with another option type falls through
        // to the base style.
        if (header && section) {
            QV_TableHeaderCell::drawSection(painter, *section, header);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int QV_ListStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                               QStyleHintReturn* returnData) const
{
    // The selection covers the whole row, a tree's branch area included.
    if (hint == SH_ItemView_ShowDecorationSelected)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool QV_ListStyle::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // The filter sits on the view, but the rows are painted on its viewport, so that is what
        // needs the update.
        if (auto* view = qobject_cast<QAbstractItemView*>(watched))
            view->viewport()->update();
        break;
    default:
        break;
    }
    // The event is only observed here and still reaches the view unless the base filter stops it.
    return QProxyStyle::eventFilter(watched, event);
}
