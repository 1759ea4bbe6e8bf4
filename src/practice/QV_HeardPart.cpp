/*
 * Maps each listed part mode to its name in the file and its title on screen, all from one table.
 * The lookups scan that table in either direction, and modes() lists it in row order.
 */
#include "practice/QV_HeardPart.h"

#include <QCoreApplication>

#include <array>

namespace {
struct Named {
    QV_PartMode mode;
    const char* fileName;
    const char* title;
};

// The first row is also what named() falls back to, so "off" has to stay in front. Changing a
// fileName makes fromFileName() reject files that hold the old one. The titles are only marked for
// translation here.
constexpr std::array<Named, 8> kNames{{
    {QV_PartMode::off, "off", QT_TRANSLATE_NOOP("QVHeardPart", "Whole mix")},
    {QV_PartMode::leftOnly, "leftOnly", QT_TRANSLATE_NOOP("QVHeardPart", "Left only")},
    {QV_PartMode::rightOnly, "rightOnly", QT_TRANSLATE_NOOP("QVHeardPart", "Right only")},
    {QV_PartMode::mono, "mono", QT_TRANSLATE_NOOP("QVHeardPart", "Mono")},
    {QV_PartMode::centreReduced, "centreReduced", QT_TRANSLATE_NOOP("QVHeardPart", "Centre lowered")},
    {QV_PartMode::bassFocus, "bassFocus", QT_TRANSLATE_NOOP("QVHeardPart", "Bass focus")},
    {QV_PartMode::guitarFocus, "guitarFocus", QT_TRANSLATE_NOOP("QVHeardPart", "Guitar focus")},
    {QV_PartMode::voiceFocus, "voiceFocus", QT_TRANSLATE_NOOP("QVHeardPart", "Voice focus")},
}};

const Named& named(QV_PartMode mode)
{
    for (const Named& each : kNames)
        if (each.mode == mode)
            return each;
    return kNames.front();
}
} // namespace

const QList<QV_PartMode>& QVHeardPart::modes()
{
    // Built on the first call and then shared, so the returned reference stays valid between
    // calls.
    static const QList<QV_PartMode> all = [] {
        QList<QV_PartMode> list;
        for (const Named& each : kNames)
            list.append(each.mode);
        return list;
    }();
    return all;
}

QString QVHeardPart::fileName(QV_PartMode mode) { return QString::fromLatin1(named(mode).fileName); }

std::optional<QV_PartMode> QVHeardPart::fromFileName(const QString& name)
{
    for (const Named& each : kNames)
        if (name == QLatin1String(each.fileName))
            return each.mode;
    return std::nullopt;
}

// Translated at each call, under the same "QVHeardPart" context the table marks its titles with; a
// different context would not find them.
QString QVHeardPart::title(QV_PartMode mode) { return QCoreApplication::translate("QVHeardPart", named(mode).title); }
