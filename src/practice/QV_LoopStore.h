#pragma once
// The saved loops of every song, kept in "Loops.plist" in the program folder and keyed by the
// song's fingerprint (QV_SongFingerprint), so a song's loops stay with its audio whatever its
// file is called or wherever it lies.
//
// The file is a dictionary: fingerprint -> array of loop records (QV_SavedLoop). A hand-edited
// file is read as far as it makes sense: records that make no loop are not shown but are kept
// and written back after the song's good loops; values under a key that are not an array are
// kept as they are; loops without a name get the next default name ("Loop 1", "Loop 2"...);
// duplicate names stay as they are. A file that is no property list at all is moved aside
// (QV_KeptPlistFile) and the store starts empty.
//
// The part of each song the user chose to hear (QVHeardPart) is kept beside its loops, in the
// top-level dictionary "heardParts": fingerprint -> mode name. A song heard whole has no entry;
// a name this program does not know is heard whole and kept as it is until the user chooses.
// Files written before this dictionary existed read as before.
//
// Saved like the settings files: atomically, about a second after a change, and at quit.
// Main thread only.
#include "practice/QV_HeardPart.h"
#include "practice/QV_KeptPlistFile.h"
#include "practice/QV_SavedLoop.h"

#include <QList>
#include <QMap>
#include <QObject>

inline constexpr const char* QVLoopsFileName = "Loops.plist";
inline constexpr const char* QVHeardPartsKey = "heardParts";

class QV_LoopStore : public QObject {
    Q_OBJECT
public:
    explicit QV_LoopStore(QObject* parent = nullptr);

    // Reads the file in `folder` (the program folder). Call once at start.
    void setup(const QString& folder);

    QList<QV_SavedLoop> loopsForFingerprint(const QString& fingerprint) const;
    // Replaces a song's loops (an empty list removes its entry) and schedules a save.
    void setLoopsForFingerprint(const QList<QV_SavedLoop>& loops, const QString& fingerprint);

    QV_PartMode heardPartForFingerprint(const QString& fingerprint) const;
    // Keeps the part heard of a song (off removes its entry) and schedules a save.
    void setHeardPartForFingerprint(QV_PartMode mode, const QString& fingerprint);

    // "Loop N" for the next loop of a list: N is one more than the list's length, or the next
    // number after that no loop of the list is named for.
    static QString nextDefaultName(const QList<QV_SavedLoop>& loops);

    // Writes the file now (at quit).
    void appWillTerminate() { _file.saveAlways(); }
    QV_KeptPlistFile& file() { return _file; }

signals:
    void loopsChanged(const QString& fingerprint);

private:
    struct SongLoops {
        QList<QV_SavedLoop> loops;
        QVariantList unreadable; // records that make no loop, written back as they were
    };
    void read(const QVariant& contents);
    QVariant contents() const;

    QMap<QString, SongLoops> _songs;
    QVariantMap _otherValues; // top-level values that are not arrays of loops, "heardParts" among them
    QV_KeptPlistFile _file;
};
