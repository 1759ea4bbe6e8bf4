/*
 * Maps component descriptions to factories, so callers can open an audio unit without knowing its
 * class. The constructor fills in the defaults, so they are present as soon as shared() first
 * returns; later registrations can replace or remove them.
 */
#include "platform/audio/QV_ComponentRegistry.h"

#include "platform/audio/QV_GraphicEQUnit.h"
#include "platform/audio/QV_PulseOutputUnit.h"
#include "platform/audio/QV_TimePitchUnit.h"

#include <algorithm>

QV_ComponentRegistry& QV_ComponentRegistry::shared()
{
    static QV_ComponentRegistry registry;
    return registry;
}

QV_ComponentRegistry::QV_ComponentRegistry()
{
    registerDefaultComponents();
}

void QV_ComponentRegistry::registerComponent(const QV_AudioComponentDescription& description, Factory factory)
{
    // Removing the old entry first keeps one factory per description, so registering again
    // replaces a default instead of hiding behind it.
    unregisterComponent(description);
    _entries.push_back({description, std::move(factory)});
}

void QV_ComponentRegistry::unregisterComponent(const QV_AudioComponentDescription& description)
{
    std::erase_if(_entries, [&](const Entry& e) { return e.description == description; });
}

void QV_ComponentRegistry::registerDefaultComponents()
{
    registerComponent(QV_AudioComponent::graphicEQ, [] { return std::make_unique<QV_GraphicEQUnit>(); });
    registerComponent(QV_AudioComponent::timePitch, [] { return std::make_unique<QV_TimePitchUnit>(); });
    registerComponent(QV_AudioComponent::halOutput, [] { return std::make_unique<QV_PulseOutputUnit>(); });
}

bool QV_ComponentRegistry::hasComponent(const QV_AudioComponentDescription& description) const
{
    return std::any_of(_entries.begin(), _entries.end(),
                       [&](const Entry& e) { return e.description == description; });
}

std::unique_ptr<QV_AudioUnit> QV_ComponentRegistry::openComponent(const QV_AudioComponentDescription& description) const
{
    // Each call makes a new unit that the caller owns, and initialize() is left to the caller. An
    // unknown description gives null.
    for (const Entry& e : _entries)
        if (e.description == description)
            return e.factory();
    return nullptr;
}
