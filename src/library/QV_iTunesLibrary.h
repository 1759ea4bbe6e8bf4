#pragma once
// The parts of an iTunes library file that the program reads, and nothing else: of every track
// its "Location", "Name", "Artist", "Album" and "Total Time"; of every playlist its name, IDs,
// "Visible", "Distinguished Kind" and the "Track ID" of each item. A library file carries about
// 25 keys per track; keeping only these keeps the library in memory well below the file's size.
//
// A value of the wrong type reads as absent, exactly as a missing key does. A file that is not
// a readable property list (XML, or binary) with a dictionary at the top gives no library at all.
//
// The file is read whole, then walked in one pass, building only the records kept: reading
// needs little more memory than the file itself, and gives it all back except the library.
#include <QHash>
#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

struct QV_iTunesTrack {
    // Null strings stand for absent keys ("" is a present, empty text).
    QString location;
    QString name;
    QString artist;
    QString album;
    std::optional<qint64> totalTime; // milliseconds
};

// The "Track ID" of each playlist item, in the playlist's order. An item without an integer
// "Track ID" holds noTrackID, which names no track.
using QV_PlaylistItemArray = std::vector<qint64>;
inline constexpr qint64 noTrackID = std::numeric_limits<qint64>::min();

struct QV_iTunesPlaylist {
    QString name;                       // "Name"
    QString persistentID;               // "Playlist Persistent ID"
    QString parentPersistentID;         // "Parent Persistent ID"; null when absent
    std::optional<bool> visible;        // "Visible"
    std::optional<qint64> distinguishedKind; // "Distinguished Kind"
    QV_PlaylistItemArray items;         // "Playlist Items"; empty when absent
};

class QV_iTunesLibrary {
public:
    // Reads the library at path; nullptr when it is not a readable property list whose top level
    // is a dictionary, and then, when problem is given, why in plain words ("it is a folder, not
    // a file", "the text ends before the elements are closed (line 812)"). A library without
    // "Tracks" or "Playlists" is read with those left empty.
    static std::shared_ptr<const QV_iTunesLibrary> readFile(const QString& path, QString* problem = nullptr);
    static std::shared_ptr<const QV_iTunesLibrary> readData(const QByteArray& xml, QString* problem = nullptr);

    // The track whose ID is trackID, or nullptr ("Tracks" keys are the IDs as decimal text).
    const QV_iTunesTrack* trackForID(qint64 trackID) const;
    qsizetype trackCount() const { return _tracks.size(); }
    // "Playlists", in the library's order.
    const std::vector<std::shared_ptr<const QV_iTunesPlaylist>>& playlists() const { return _playlists; }

private:
    friend class QV_iTunesLibraryParser;
    friend class QV_iTunesBinaryLibraryParser;
    QHash<qint64, QV_iTunesTrack> _tracks;
    std::vector<std::shared_ptr<const QV_iTunesPlaylist>> _playlists;
};
