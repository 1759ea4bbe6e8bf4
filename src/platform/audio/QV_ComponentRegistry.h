#pragma once
// Finds audio units by type / subtype / manufacturer four-character codes and opens new
// instances of them. The three units of the program are registered at first use; a test can take
// one away (or put another in its place, such as an output unit the test pulls itself).
#include "platform/audio/QV_AudioUnit.h"

#include <functional>
#include <memory>
#include <vector>

struct QV_AudioComponentDescription {
    uint32_t componentType = 0;
    uint32_t componentSubType = 0;
    uint32_t componentManufacturer = 0;
    bool operator==(const QV_AudioComponentDescription&) const = default;
};

namespace QV_AudioComponent {
inline constexpr uint32_t typeEffect = uint32_t(qvFourCC("aufx"));
inline constexpr uint32_t typeFormatConverter = uint32_t(qvFourCC("aufc"));
inline constexpr uint32_t typeOutput = uint32_t(qvFourCC("auou"));
inline constexpr uint32_t subTypeGraphicEQ = uint32_t(qvFourCC("greq"));
inline constexpr uint32_t subTypeTimePitch = uint32_t(qvFourCC("tmpt"));
inline constexpr uint32_t subTypePulseOutput = uint32_t(qvFourCC("ahal"));
inline constexpr uint32_t manufacturerApple = uint32_t(qvFourCC("appl"));
inline constexpr QV_AudioComponentDescription graphicEQ{typeEffect, subTypeGraphicEQ, manufacturerApple};
inline constexpr QV_AudioComponentDescription timePitch{typeFormatConverter, subTypeTimePitch, manufacturerApple};
inline constexpr QV_AudioComponentDescription halOutput{typeOutput, subTypePulseOutput, manufacturerApple};
} // namespace QV_AudioComponent

class QV_ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<QV_AudioUnit>()>;

    static QV_ComponentRegistry& shared();

    // Adds (or replaces) the factory for `description`.
    void registerComponent(const QV_AudioComponentDescription& description, Factory factory);
    void unregisterComponent(const QV_AudioComponentDescription& description);
    // Puts the program's own three units back, replacing whatever is registered for them.
    void registerDefaultComponents();

    bool hasComponent(const QV_AudioComponentDescription& description) const;
    // A new instance, or nothing when no such component is registered.
    std::unique_ptr<QV_AudioUnit> openComponent(const QV_AudioComponentDescription& description) const;

private:
    QV_ComponentRegistry();
    struct Entry {
        QV_AudioComponentDescription description;
        Factory factory;
    };
    std::vector<Entry> _entries;
};
