#pragma once
// One playable song. Records are shared by reference (QV_Track) between the track list, the play
// queue and the playback controller, so a field written through one holder is seen by all.
// Fields are addressed by their key texts for sorting, searching and stored sort records; the
// typed accessors are the fast path. A fresh record is empty: every field is absent until set.
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

namespace QVTrackKey {
inline const QString fileURL = QStringLiteral("fileURL");
inline const QString inode = QStringLiteral("inode");
inline const QString title = QStringLiteral("title");
inline const QString artist = QStringLiteral("artist");
inline const QString album = QStringLiteral("album");
inline const QString durationSeconds = QStringLiteral("durationSeconds");
inline const QString order = QStringLiteral("order");
inline const QString isPlaying = QStringLiteral("isPlaying");
inline const QString hasSettings = QStringLiteral("hasSettings");
} // namespace QVTrackKey

class QV_TrackRecord {
public:
    // The "inode" of a record whose file attributes cannot be read. Real file numbers are
    // unsigned decimal texts, so a leading minus sign can never match one.
    static const QString placeholderInode;

    static std::shared_ptr<QV_TrackRecord> create() { return std::make_shared<QV_TrackRecord>(); }

    // Key-addressed access; an unknown key reads as an invalid QVariant and is not stored.
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    bool hasValue(const QString& key) const;

    std::optional<QUrl> fileURL() const { return _fileURL; }
    void setFileURL(const QUrl& url) { _fileURL = url; }
    QString inode() const { return _inode.value_or(QString()); }
    void setInode(const QString& v) { _inode = v; }
    QString title() const { return _title.value_or(QString()); }
    void setTitle(const QString& v) { _title = v; }
    QString artist() const { return _artist.value_or(QString()); }
    void setArtist(const QString& v) { _artist = v; }
    QString album() const { return _album.value_or(QString()); }
    void setAlbum(const QString& v) { _album = v; }
    float durationSeconds() const { return _durationSeconds.value_or(0.0f); }
    void setDurationSeconds(float v) { _durationSeconds = v; }
    qint64 order() const { return _order.value_or(0); }
    void setOrder(qint64 v) { _order = v; }
    bool isPlaying() const { return _isPlaying.value_or(false); }
    void setIsPlaying(bool v) { _isPlaying = v; }
    bool hasSettings() const { return _hasSettings.value_or(false); }
    void setHasSettings(bool v) { _hasSettings = v; }

    // Equal when both hold the same fields with equal values.
    bool operator==(const QV_TrackRecord& other) const = default;

private:
    std::optional<QUrl> _fileURL;
    std::optional<QString> _inode;
    std::optional<QString> _title;
    std::optional<QString> _artist;
    std::optional<QString> _album;
    std::optional<float> _durationSeconds;
    std::optional<qint64> _order;
    std::optional<bool> _isPlaying;
    std::optional<bool> _hasSettings;
};

using QV_Track = std::shared_ptr<QV_TrackRecord>;

// Equality of the records two references point at (both empty references are equal).
inline bool sameTrackValues(const QV_Track& a, const QV_Track& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// Where `song` stands in `rows`: the very record, else the record of the same file at the same
// place of the list ("order"), else the first record of the same file. A rebuilt or re-sorted list
// holds new records whose marks ("isPlaying", "hasSettings") and display fields may differ from
// the ones the player holds; only the file and its place identify the song. -1 when absent.
qsizetype qvRowOfSong(const QList<QV_Track>& rows, const QV_Track& song);

// The text that names a list of records: a playlist's persistent ID or a folder's path. Empty
// before the first list is loaded.
using QV_ListID = QString;
