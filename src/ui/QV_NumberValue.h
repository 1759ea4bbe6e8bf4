#pragma once

#include <QVariant>

// Reads a model value as a truth value or number the way the window's bindings read it: numbers
// and booleans directly, text by its leading number (a text is true when, after blanks, a sign
// and zeros, it begins with Y, y, T, t or a digit 1-9), anything missing or else as false or 0.
namespace QV_NumberValue {

bool boolValue(const QVariant& value);
float floatValue(const QVariant& value);
long longValue(const QVariant& value);

} // namespace QV_NumberValue
