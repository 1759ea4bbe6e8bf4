#include "ui/QV_TableHeaderCell.h"

#include "ui/QV_Colors.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QTableView>
#include <QTreeView>

QV_TableHeaderCell::QV_TableHeaderCell(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setHighlightSections(false);
}

void QV_TableHeaderCell::setHighlightedSection(int logicalIndex)
{
    if (_highlightedSection == logicalIndex)
        return;
    _highlightedSection = logicalIndex;
    viewport()->update();
}

bool QV_TableHeaderCell::isHighlighted(int logicalIndex) const
{
    if (_highlightedSection != kFollowModel)
        return logicalIndex == _highlightedSection;
    return model() && model()->headerData(logicalIndex, orientation(), HighlightedRole).toBool();
}

QV_TableHeaderCell* QV_TableHeaderCell::of(QAbstractItemView* view)
{
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return qobject_cast<QV_TableHeaderCell*>(tree->header());
    if (auto* table = qobject_cast<QTableView*>(view))
        return qobject_cast<QV_TableHeaderCell*>(table->horizontalHeader());
    return nullptr;
}

QString QV_TableHeaderCell::trimmedTitle(const QString& title)
{
    auto isMark = [](QChar c) { return c == u' ' || c == u'\u25B2' || c == u'\u25BC'; };
    qsizetype begin = 0;
    qsizetype end = title.size();
    while (begin < end && isMark(title[begin]))
        ++begin;
    while (end > begin && isMark(title[end - 1]))
        --end;
    return title.mid(begin, end - begin);
}

Qt::Alignment QV_TableHeaderCell::alignmentOf(int logicalIndex) const
{
    const QVariant value = model() ? model()->headerData(logicalIndex, orientation(),
                                                         Qt::TextAlignmentRole)
                                   : QVariant();
    if (value.isValid())
        return Qt::Alignment(value.toInt());
    return defaultAlignment();
}

void QV_TableHeaderCell::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    if (isHighlighted(logicalIndex))
        highlightWithFrame(painter, rect, logicalIndex);
    else
        drawInteriorWithFrame(painter, rect, logicalIndex);
}

void QV_TableHeaderCell::drawFrame(QPainter* painter, const QRect& rect, const QColor& fill) const
{
    painter->save();
    QPen outline(QV_Colors::grey(), kOutlineWidth);
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(rect));
    painter->fillRect(rect, fill);
    painter->restore();
}

void QV_TableHeaderCell::drawTitle(QPainter* painter, const QRect& rect, const QString& title,
                                   const QColor& colour, Qt::Alignment alignment) const
{
    painter->save();
    painter->setPen(colour);
    painter->setFont(font());
    const QRectF inset = QRectF(rect).adjusted(kTitleInsetX, kTitleInsetY, -kTitleInsetX,
                                               -kTitleInsetY);
    painter->drawText(inset, int(alignment) | Qt::TextSingleLine,
                      fontMetrics().elidedText(title, Qt::ElideRight, int(inset.width())));
    painter->restore();
}

void QV_TableHeaderCell::drawInteriorWithFrame(QPainter* painter, const QRect& rect,
                                               int logicalIndex) const
{
    drawFrame(painter, rect, QV_Colors::grey(kFillAlpha));
    QString title;
    if (model()) {
        title = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        const QString trimmed = trimmedTitle(title);
        if (trimmed != title) {
            // A mark left from an earlier sort goes for good, not only from the screen.
            model()->setHeaderData(logicalIndex, orientation(), trimmed, Qt::DisplayRole);
            title = trimmed;
        }
    }
    drawTitle(painter, rect, title, Qt::black, alignmentOf(logicalIndex));
}

void QV_TableHeaderCell::highlightWithFrame(QPainter* painter, const QRect& rect,
                                            int logicalIndex) const
{
    drawFrame(painter, rect, QV_Colors::blue(kFillAlpha));
    const QString title =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                : QString();
    drawTitle(painter, rect, title, Qt::white, alignmentOf(logicalIndex));
}
