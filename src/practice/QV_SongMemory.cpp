/*
 * Remembers where a song's settings were last kept and moves them when the song turns up under a
 * new inode.
 */
#include "practice/QV_SongMemory.h"

#include "practice/QV_SongIdentities.h"
#include "settings/QV_SettingsController.h"

std::optional<QString> QV_SongMemory::recallSettings(QV_SettingsController& settings, QV_SongIdentities& identities,
                                                     const QString& fingerprint, const QString& inode)
{
    if (fingerprint.isEmpty() || inode.isEmpty())
        return std::nullopt;
    // Has to be read before the next call overwrites the mapping with the present inode.
    const QString earlier = identities.inodeForFingerprint(fingerprint);
    identities.setInodeForFingerprint(inode, fingerprint);
    // Settings already kept under the present inode win over the earlier ones.
    if (settings.hasSettingsForInode(inode) || earlier.isEmpty() || earlier == inode
        || !settings.hasSettingsForInode(earlier))
        return std::nullopt;
    settings.moveValuesFromInodeToInode(earlier, inode);
    return earlier;
}
