#include "ui/QV_TextFieldValue.h"

#include "ui/QV_NumberValue.h"

#include <cmath>

namespace QV_TextFieldValue {

QString formatSpeed(float percent) { return QString::number(double(percent), 'f', 1); }

// Truncated toward zero, as the controller reads the pitch back, so the field never shows a
// cent that a save would not store.
QString formatPitch(float cents)
{
    const double whole = std::trunc(double(cents));
    return QString::number(whole == 0.0 ? 0.0 : whole, 'f', 0); // never "-0"
}

float leadingNumber(const QString& text) { return QV_NumberValue::leadingNumber(text, QV_NumberValue::NumberText::Typed); }

} // namespace QV_TextFieldValue
