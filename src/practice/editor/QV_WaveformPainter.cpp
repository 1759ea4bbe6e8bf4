/*
 * Turns a span of a waveform into one peak per pixel column and paints the columns as vertical
 * lines, and paints a loop's region and labelled edges. drawPeaks() gets its peaks through
 * updateColumns(), which reads the waveform again only when the span, scale or column count
 * differs from the last call. drawLoop() is static and uses none of that state.
 */
#include "practice/editor/QV_WaveformPainter.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

void QV_WaveformPainter::setWaveform(std::shared_ptr<const QV_Waveform> waveform)
{
    if (waveform == _waveform)
        return;
    _waveform = std::move(waveform);
    // No real column count equals -1, so the next draw must read the new waveform. Setting the
    // same pointer again returns earlier and keeps the cache.
    _cachedCount = -1;
}

void QV_WaveformPainter::updateColumns(double firstFrame, double framesPerColumn, int columns)
{
    if (columns == _cachedCount && firstFrame == _cachedFirst && framesPerColumn == _cachedStep)
        return;
    _waveform->columns(firstFrame, framesPerColumn, columns, _columns);
    _cachedFirst = firstFrame;
    _cachedStep = framesPerColumn;
    _cachedCount = columns;
}

void QV_WaveformPainter::drawPeaks(QPainter& painter, const QRectF& rect, double firstFrame, double framesPerColumn,
                                   double playedX, const QColor& played, const QColor& rest, double paleUntilX,
                                   const QColor& pale)
{
    if (!_waveform || _waveform->isEmpty() || rect.width() < 1)
        return;
    // Rounded up so that a fractional width is covered to its end: 100.4 gives 101 columns.
    const int columns = int(std::ceil(rect.width()));
    updateColumns(firstFrame, framesPerColumn, columns);
    const double middle = rect.center().y();
    // Pixels per sample unit: a full-scale sample reaches from the middle to the edge of the
    // rectangle. As y grows downwards, peaks are subtracted from the middle.
    const double half = rect.height() / 2.0 / double(QV_Waveform::kFullScale);
    // Lines are gathered by colour so that each pen is set once. The playedX test comes first, so
    // a column at or right of it is never pale, even when paleUntilX lies further right.
    QVarLengthArray<QLineF, 2048> paler, before, after;
    for (int c = 0; c < columns; ++c) {
        const QV_Peak peak = _columns[size_t(c)];
        if (peak.isSilent())
            continue;
        const double x = rect.left() + c + 0.5;
        // Never thinner than a pixel, so quiet music still shows as a line.
        const double top = std::min(middle - 0.5, middle - peak.high * half);
        const double bottom = std::max(middle + 0.5, middle - peak.low * half);
        (x >= playedX ? after : x < paleUntilX ? paler : before).append(QLineF(x, top, x, bottom));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(pale, 1.0));
    painter.drawLines(paler.constData(), int(paler.size()));
    painter.setPen(QPen(played, 1.0));
    painter.drawLines(before.constData(), int(before.size()));
    painter.setPen(QPen(rest, 1.0));
    painter.drawLines(after.constData(), int(after.size()));
    painter.restore();
}

void QV_WaveformPainter::drawLoop(QPainter& painter, const QRectF& rect, const Loop& loop, const QColor& region,
                                  const QColor& edge, const QColor& text)
{
    if (!loop.hasStart)
        return;
    painter.save();
    // With B at or left of A there is no region to tint, but both edges are still drawn.
    if (loop.hasEnd && loop.endX > loop.startX)
        painter.fillRect(QRectF(QPointF(loop.startX, rect.top()), QPointF(loop.endX, rect.bottom())), region);
    const QFontMetricsF metrics(painter.font());
    auto drawEdge = [&](double x, const QString& letter, const QString& time, bool labelLeft) {
        painter.setPen(QPen(edge, 1.5));
        painter.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
        const QString label = time.isEmpty() ? letter : letter + QLatin1Char(' ') + time;
        const double width = metrics.horizontalAdvance(label) + 4;
        double left = labelLeft ? x - width - 2 : x + 3;
        // Keeps the label inside the rectangle. In one from 0 to 800, a 60-wide label for A at x =
        // 790 would start at 793 and is moved to 740. The inner max keeps the upper bound from
        // falling below the lower one when the rectangle is narrower than the label, which
        // std::clamp does not allow.
        left = std::clamp(left, rect.left(), std::max(rect.left(), rect.right() - width));
        painter.setPen(text);
        painter.drawText(QRectF(left, rect.top(), width, metrics.height() + 1), Qt::AlignCenter, label);
    };
    drawEdge(loop.startX, QStringLiteral("A"), loop.startText, false);
    if (loop.hasEnd)
        drawEdge(loop.endX, QStringLiteral("B"), loop.endText, true);
    painter.restore();
}
