/*
 * Draws text into a throwaway image, so the font's loading cost is paid early.
 */
#include "ui/QV_TextWarmup.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

void qvWarmTextDrawing(const QFont& font)
{
    QString sample;
    for (char c = ' '; c <= '~'; ++c)
        sample += QLatin1Char(c);
    const QFontMetricsF metrics(font);
    // At least 1 by 1, because a QImage with a zero side is null and cannot be painted on.
    QImage image(qMax(1, qCeil(metrics.horizontalAdvance(sample))), qMax(1, qCeil(metrics.height())),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(QPointF(0, metrics.ascent()), sample);
}
