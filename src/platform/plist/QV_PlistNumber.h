#pragma once
// Whether a value read from a property list is a number (a real or an integer of any width), as
// opposed to a text, a boolean or a container that merely converts to one.
#include <QVariant>

inline bool qvIsPlistNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
