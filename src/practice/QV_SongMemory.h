#pragma once
// Gives a re-saved song back what was kept for it. Called once a loaded song's fingerprint is
// known: when its inode has no settings record but the fingerprint was last seen under another
// inode that has one, that record moves to the new inode (its three keys unchanged). Either way
// the fingerprint is then mapped to the song's inode.
#include <QString>

#include <optional>

class QV_SettingsController;
class QV_SongIdentities;

namespace QV_SongMemory {
// The inode the record came from when one moved; nothing otherwise.
std::optional<QString> recallSettings(QV_SettingsController& settings, QV_SongIdentities& identities,
                                      const QString& fingerprint, const QString& inode);
} // namespace QV_SongMemory
