/*
 * Paints list header sections in a flat style, working out the look from the header and its model
 * at each paint. drawSection asks isHighlighted which look applies, and both looks lay down
 * drawFrame's fill and edge lines before drawTitle writes over them. The chosen section is kept on
 * the header itself as a property. Painting a section that is not highlighted can also write to
 * the model, so drawing is not read-only.
 */
#include "ui/QV_TableHeaderCell.h"

#include "ui/QV_Colors.h"
#include "ui/QV_ListStyle.h"
#include "ui/QV_Theme.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

namespace {

constexpr char kHighlightedSectionProperty[] = "QVHighlightedSection";

} // namespace

// The class spells the role as a plain number, so the build stops here if that number ever differs
// from Qt's enum.
static_assert(QV_TableHeaderCell::HighlightedRole == Qt::UserRole + 0x100);

void QV_TableHeaderCell::install(QHeaderView* header)
{
    if (!header)
        return;
    QV_ListStyle::applyTo(header);
    header->viewport()->update();
}

void QV_TableHeaderCell::setHighlightedSection(QHeaderView* header, int logicalIndex)
{
    if (!header)
        return;
    header->setProperty(kHighlightedSectionProperty, logicalIndex);
    header->viewport()->update();
}

bool QV_TableHeaderCell::isHighlighted(const QHeaderView* header, int logicalIndex)
{
    if (!header)
        return false;
    // An unset property comes back invalid, which differs from a stored -1: -1 matches no section,
    // yet still keeps the model's role from being asked.
    const QVariant chosen = header->property(kHighlightedSectionProperty);
    if (chosen.isValid())
        return chosen.toInt() == logicalIndex;
    const QAbstractItemModel* model = header->model();
    return model && model->headerData(logicalIndex, header->orientation(), HighlightedRole).toBool();
}

QString QV_TableHeaderCell::trimmedTitle(const QString& title)
{
    auto isMark = [](QChar c) { return c == u' ' || c == u'\u25B2' || c == u'\u25BC'; };
    // For "  Title ▲" begin stops at 2 and end at 7, leaving "Title"; blanks inside a title stay.
    // A title of marks alone ends with begin equal to end and comes out empty.
    qsizetype begin = 0;
    qsizetype end = title.size();
    while (begin < end && isMark(title[begin]))
        ++begin;
    while (end > begin && isMark(title[end - 1]))
        --end;
    return title.mid(begin, end - begin);
}

namespace {

// The model's own title: QHeaderView may have shortened option.text to fit, and a shortened
// title must never be written back.
QString modelTitle(const QStyleOptionHeader& option, const QHeaderView* header)
{
    if (!header || !header->model())
        return option.text;
    return header->model()->headerData(option.section, header->orientation(), Qt::DisplayRole)
        .toString();
}

} // namespace

void QV_TableHeaderCell::drawSection(QPainter* painter, const QStyleOptionHeader& option,
                                     const QHeaderView* header)
{
    if (!option.rect.isValid())
        return;
    if (isHighlighted(header, option.section))
        highlightWithFrame(painter, option, header);
    else
        drawInteriorWithFrame(painter, option, header);
}

void QV_TableHeaderCell::drawFrame(QPainter* painter, const QStyleOptionHeader& option,
                                   const QColor& fill)
{
    painter->save();
    painter->fillRect(option.rect, fill);
    // A solid line along the right and bottom edges, where the next section and the rows begin,
    // in the grey that stands 3:1 against the fill as it shows over the header's own colour.
    const QColor shown = QV_Theme::over(fill, option.palette.color(QPalette::Button));
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QV_Theme::outlineOn(shown), kOutlineWidth));
    // QRect's right and bottom are the last pixels inside it: a section at x = 0 that is 100 wide
    // gets its line at 99, within its own area.
    const QRect r = option.rect;
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

void QV_TableHeaderCell::drawTitle(QPainter* painter, const QStyleOptionHeader& option,
                                   const QHeaderView* header, const QString& title,
                                   const QColor& colour)
{
    painter->save();
    painter->setPen(colour);
    painter->setFont(header ? header->font() : painter->font());
    const QRectF inset = QRectF(option.rect).adjusted(kTitleInsetX, kTitleInsetY, -kTitleInsetX,
                                                      -kTitleInsetY);
    // Shortened for the screen only; a section 100 wide leaves 94 for the text.
    const QString shown =
        option.fontMetrics.elidedText(title, Qt::ElideRight, int(inset.width()));
    // QHeaderView has already resolved the alignment: the model's, else the header's default.
    painter->drawText(inset, int(option.textAlignment) | Qt::TextSingleLine, shown);
    painter->restore();
}

void QV_TableHeaderCell::drawInteriorWithFrame(QPainter* painter, const QStyleOptionHeader& option,
                                               const QHeaderView* header)
{
    drawFrame(painter, option, QV_Colors::grey(kFillAlpha));
    QString title = modelTitle(option, header);
    const QString trimmed = trimmedTitle(title);
    // Once the model has stored the trimmed title, later paints skip this branch. Without the test
    // each paint would write, and a model that signals header changes could keep the header
    // repainting. The local title is trimmed even if the model refuses the write.
    if (trimmed != title) {
        // A mark left from an earlier sort goes for good, not only from the screen.
        if (header && header->model())
            header->model()->setHeaderData(option.section, header->orientation(), trimmed,
                                           Qt::DisplayRole);
        title = trimmed;
    }
    drawTitle(painter, option, header, title, Qt::black);
}

void QV_TableHeaderCell::highlightWithFrame(QPainter* painter, const QStyleOptionHeader& option,
                                            const QHeaderView* header)
{
    drawFrame(painter, option, QV_Colors::blue(kFillAlpha));
    // The title is not trimmed here; a mark on it is stripped when the section is next drawn
    // without the highlight.
    drawTitle(painter, option, header, modelTitle(option, header), Qt::white);
}
