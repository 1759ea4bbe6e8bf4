/*
 * Draws list rows with a flat selection and adapts each cell's image and text colour to it.
 * paint() fills the selection first, then the base class paints the cell over it, taking its
 * option from initStyleOption(), which picks the background style and removes the selected state.
 */
#include "ui/QV_ListItemDelegate.h"

#include "platform/images/QV_Images.h"
#include "ui/QV_ListStyle.h"

#include <QPainter>

QString QV_ListItemDelegate::imageNameForBackgroundStyle(const QString& name,
                                                                int backgroundStyle)
{
    return QV_Images::lightName(name, backgroundStyle == Dark);
}

QV_ListItemDelegate::BackgroundStyle
QV_ListItemDelegate::backgroundStyleFor(const QStyleOptionViewItem& option)
{
    const bool selected = option.state & QStyle::State_Selected;
    const QWidget* view = option.widget;
    // Selection alone is not enough: without highlighting or emphasis there is no blue fill, and
    // white text would be wrong.
    if (selected && QV_ListStyle::selectionHighlightStyle(view) != QV_ListStyle::None &&
        QV_ListStyle::isEmphasized(view))
        return Dark;
    return Light;
}

void QV_ListItemDelegate::setBackgroundStyle(QStyleOptionViewItem* option,
                                                    BackgroundStyle style)
{
    // Only the program's own images have light forms; other icons keep their look.
    if ((option->features & QStyleOptionViewItem::HasDecoration) && !option->icon.isNull()) {
        const QString name = option->icon.name();
        // The lookup uses the normal form, so an icon already named "PlayLight" is recognised
        // through "Play".
        if (!name.isEmpty() && QV_Images::exists(imageNameForBackgroundStyle(name, Light))) {
            const QString swapped = imageNameForBackgroundStyle(name, style);
            option->icon = QV_Images::icon(swapped);
            // When the wanted form has no resource, the cell is laid out without a decoration.
            if (option->icon.isNull())
                option->features &= ~QStyleOptionViewItem::HasDecoration;
        }
    }
    if (style == Dark) {
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::HighlightedText})
            option->palette.setColor(role, Qt::white);
    }
}

void QV_ListItemDelegate::initStyleOption(QStyleOptionViewItem* option,
                                                 const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Must run before the state is cleared below, because backgroundStyleFor() reads
    // State_Selected.
    setBackgroundStyle(option, backgroundStyleFor(*option));
    // The selection is drawn by paint() as a flat fill; the style must not draw its own.
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
}

void QV_ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    // This option is the caller's and still carries State_Selected; initStyleOption() clears it
    // only in the copy the base class paints from.
    if (option.state & QStyle::State_Selected)
        QV_ListStyle::drawSelectionInRect(painter, option.rect, option.widget);
    QStyledItemDelegate::paint(painter, option, index);
}
