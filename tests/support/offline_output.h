#pragma once
// Makes the engine build its chain around an output that the test pulls itself, away from the
// sound server (and from any test elsewhere that switches the server's default sink).
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_OfflineOutputUnit.h"

#include <memory>

namespace qvtest {

inline void useOfflineOutput()
{
    QV_ComponentRegistry::shared().registerComponent(QV_AudioComponent::halOutput,
                                                     [] { return std::make_unique<QV_OfflineOutputUnit>(); });
    QV_AudioEngine::shared().setFollowsDefaultDevice(false);
}

// A first base of a fixture whose members build the playback core: the offline output is chosen
// before the core builds its chain.
struct OfflineOutputFirst {
    OfflineOutputFirst() { useOfflineOutput(); }
};

// The output of the chain the engine has built, when it is the offline one.
inline QV_OfflineOutputUnit* offlineOutput()
{
    return dynamic_cast<QV_OfflineOutputUnit*>(QV_AudioEngine::shared().outputUnit());
}

} // namespace qvtest
