#pragma once
// What a screen reader says for a control's value, in the user's units ("100 %", "+200 cents",
// "0:48 of 4:24") rather than the control's internal steps. A widget that is given a value text
// this way reports it as its accessible value; a slider keeps reporting its numbers too.
#include <QString>

class QWidget;

namespace QV_AccessibleValue {

// Sets (and announces) the value text of widget. Call it whenever the shown value changes.
void setValueText(QWidget* widget, const QString& text);
QString valueText(const QWidget* widget);

} // namespace QV_AccessibleValue
