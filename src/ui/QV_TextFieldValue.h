#pragma once
// How the speed and pitch fields show and read their numbers: speed with one decimal, pitch in
// whole cents; a typed text is read from its leading number, and text that does not begin with a
// number reads as 0 (which the controller takes as "restore the field").
#include <QString>

namespace QV_TextFieldValue {
QString formatSpeed(float percent); // "97.5"
QString formatPitch(float cents);   // "-300" (whole cents, truncated toward zero)
// The number the text begins with (after blanks): an optional sign, digits, an optional decimal
// point (or comma) and digits. Anything else, including "inf" and "nan", reads as 0.
float leadingNumber(const QString& text);
} // namespace QV_TextFieldValue
