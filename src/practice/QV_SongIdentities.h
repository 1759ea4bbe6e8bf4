#pragma once
// Which inode each song was last seen under, by the fingerprint of its audio: the map that lets
// a song whose file was re-saved (a new inode, the same audio) find the settings kept under its
// old inode. Kept in "SongIdentities.plist" in the program folder, a dictionary of fingerprint ->
// inode (both strings); entries of any other shape in a hand-edited file are dropped.
//
// Saved like the settings files: atomically, about a second after a change, and at quit.
// Main thread only.
#include "practice/QV_KeptPlistFile.h"

#include <QHash>
#include <QObject>

inline constexpr const char* QVSongIdentitiesFileName = "SongIdentities.plist";

class QV_SongIdentities : public QObject {
    Q_OBJECT
public:
    explicit QV_SongIdentities(QObject* parent = nullptr);

    void setup(const QString& folder);
    // The inode the song was last seen under; empty when it never was.
    QString inodeForFingerprint(const QString& fingerprint) const { return _inodes.value(fingerprint); }
    void setInodeForFingerprint(const QString& inode, const QString& fingerprint);

    void appWillTerminate() { _file.saveAlways(); }
    QV_KeptPlistFile& file() { return _file; }

private:
    QHash<QString, QString> _inodes;
    QV_KeptPlistFile _file;
};
