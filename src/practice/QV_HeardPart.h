#pragma once
// The parts of a song a user can choose to hear (QV_PartMode), as they are named in Loops.plist
// and shown in the transport area's switch, in the switch's order.
#include "audio/engine/practice/QV_PartFilter.h"

#include <QList>
#include <QString>

#include <optional>

namespace QVHeardPart {
// Every mode, off first.
const QList<QV_PartMode>& modes();
// The name kept in the file ("mono", "centreReduced"...); "off" for off.
QString fileName(QV_PartMode mode);
// The mode a name from the file stands for; nothing for a name this program does not know.
std::optional<QV_PartMode> fromFileName(const QString& name);
// What the switch shows ("Whole mix", "Left only"...).
QString title(QV_PartMode mode);
} // namespace QVHeardPart
