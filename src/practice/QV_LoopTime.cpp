/*
 * Converts loop times between seconds and text to the millisecond: format() rounds to the nearest
 * one, parse() drops further digits.
 */
#include "practice/QV_LoopTime.h"

#include <QRegularExpression>

#include <cmath>

QString QV_LoopTime::format(double seconds)
{
    // Rounding comes before splitting so that it carries: 59.9996 becomes 60000 ms and "1:00.000".
    const qint64 ms = std::llround(std::max(0.0, seconds) * 1000.0);
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

std::optional<double> QV_LoopTime::parse(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*(?:(\d+):)?(\d+)(?:[.,](\d{0,3})\d*)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool hasMinutes = match.capturedLength(1) > 0;
    const double minutes = hasMinutes ? match.captured(1).toDouble() : 0.0;
    const double wholeSeconds = match.captured(2).toDouble();
    if (hasMinutes && wholeSeconds >= 60)
        return std::nullopt;
    const QString fraction = match.captured(3);
    // The digits are padded on the right: "5" becomes "500", so "1:05.5" reads as 65.5.
    const double milliseconds = fraction.isEmpty() ? 0.0 : fraction.leftJustified(3, QLatin1Char('0')).toDouble();
    return minutes * 60.0 + wholeSeconds + milliseconds / 1000.0;
}
