#include "ui/QV_TextFieldValue.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace QV_TextFieldValue {

QString formatSpeed(float percent) { return QString::number(double(percent), 'f', 1); }

// Truncated toward zero, as the controller reads the pitch back, so the field never shows a
// cent that a save would not store.
QString formatPitch(float cents)
{
    const double whole = std::trunc(double(cents));
    return QString::number(whole == 0.0 ? 0.0 : whole, 'f', 0); // never "-0"
}

float leadingNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    std::string number;
    int i = 0;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-' || trimmed[i] == u'\u2212')) {
        if (trimmed[i] != u'+')
            number += '-'; // also the typographic minus sign
        ++i;
    }
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c >= u'0' && c <= u'9') {
            number += char(c.unicode());
            sawDigit = true;
        } else if ((c == u'.' || c == u',') && !sawPoint) {
            number += '.';
            sawPoint = true;
        } else {
            break;
        }
    }
    if (!sawDigit)
        return 0.0f;
    const float value = std::strtof(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace QV_TextFieldValue
