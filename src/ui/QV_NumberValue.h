#pragma once

#include <QVariant>

// Reads a model value as a truth value or number the way the window's bindings read it: numbers
// and booleans directly, text by its leading number (a text is true when, after blanks, a sign
// and zeros, it begins with Y, y, T, t or a digit 1-9), anything missing or else as false or 0.
namespace QV_NumberValue {

// The number a text begins with (after blanks): an optional sign (+, - or the typographic minus),
// digits with at most one decimal mark, and, in a stored value, an exponent. A stored value's
// decimal mark is '.', whatever the user's locale; a typed one may be ',' too, and "1e3" typed
// reads as 1. Text that begins with no number, and a number too large for a float, read as 0.
enum class NumberText { Stored, Typed };
float leadingNumber(const QString& text, NumberText kind = NumberText::Stored);

bool boolValue(const QVariant& value);
float floatValue(const QVariant& value);
long longValue(const QVariant& value);

} // namespace QV_NumberValue
