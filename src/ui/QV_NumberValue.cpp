/*
 * Converts loosely typed values to bool, float or long without ever reporting failure. Each
 * conversion sorts the value into text, number or neither: text is parsed from its start, numbers
 * go through QVariant, and the rest gives false or 0. The text rules differ between the three, so
 * one string can read differently in each.
 */
#include "ui/QV_NumberValue.h"

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdlib>

namespace {

bool isNumeric(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

// "-007" is true through its 7 and "000" is false; "0.5" is false too, since the character after
// the zeros is a point.
bool textIsTrue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i == text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

} // namespace

namespace QV_NumberValue {

float leadingNumber(const QString& text, NumberText kind)
{
    // The patterns are compiled once and kept. "2e3" reads as 2000 stored and 2 typed; "1,5" reads
    // as 1 stored and 1.5 typed.
    static const QRegularExpression stored(
        QStringLiteral("^\\s*([+\\-\u2212]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    static const QRegularExpression typed(QStringLiteral("^\\s*([+\\-\u2212]?(?:\\d+[.,]?\\d*|[.,]\\d+))"));
    const QRegularExpressionMatch match = (kind == NumberText::Typed ? typed : stored).match(text);
    if (!match.hasMatch())
        return 0.0f;
    QString number = match.captured(1);
    // toFloat() reads the C locale's form, so the typographic minus and the comma are turned into
    // '-' and '.' first.
    number.replace(u'\u2212', u'-').replace(u',', u'.');
    bool ok = false;
    const float value = number.toFloat(&ok);
    return ok && std::isfinite(value) ? value : 0.0f;
}

bool boolValue(const QVariant& value)
{
    if (isText(value))
        return textIsTrue(value.toString());
    if (isNumeric(value))
        return value.toDouble() != 0.0;
    return false;
}

float floatValue(const QVariant& value)
{
    if (isText(value))
        return QV_NumberValue::leadingNumber(value.toString());
    if (isNumeric(value))
        return value.toFloat();
    return 0.0f;
}

long longValue(const QVariant& value)
{
    // Parsing stops at the first character that is not a digit, so "12.7" gives 12 and "2e3" gives
    // 2; a number too large is clamped to the limits of long.
    if (isText(value))
        return std::strtol(value.toString().trimmed().toUtf8().constData(), nullptr, 10);
    if (value.typeId() == QMetaType::Float || value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // Out-of-range and NaN values read as 0 rather than as undefined conversions.
        if (!(d > -9.2e18 && d < 9.2e18))
            return 0;
        // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<long>(d);
    }
    if (isNumeric(value))
        return static_cast<long>(value.toLongLong());
    return 0;
}

} // namespace QV_NumberValue
