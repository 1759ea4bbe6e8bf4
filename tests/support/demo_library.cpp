/*
 * Builds the library in one pass over the songs: each is generated through writeToneFile, then a
 * track entry and a playlist item are appended to two growing strings. The XML is put together
 * from those strings only after the last song has succeeded, so it lists just the files that were
 * written. The track ID ties an item to its entry.
 */
#include "support/demo_library.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace qvtest {

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString trackEntry(int id, const DemoSong& song, const QString& path)
{
    // The time is in whole milliseconds, so 2.5 seconds becomes 2500. The location is filled in
    // last because its percent-escapes, such as %20 for a space, would be taken for place markers
    // by a later arg().
    return QStringLiteral("<key>%1</key><dict><key>Track ID</key><integer>%1</integer>"
                          "<key>Name</key><string>%2</string><key>Artist</key><string>%3</string>"
                          "<key>Album</key><string>%4</string><key>Total Time</key><integer>%5</integer>"
                          "<key>Location</key><string>%6</string></dict>")
        .arg(id)
        .arg(escaped(song.title), escaped(song.artist), escaped(song.album))
        .arg(qlonglong(song.seconds * 1000))
        .arg(escaped(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)));
}

QString playlistEntry(int id, const QString& name, const QString& items, bool master)
{
    // The persistent ID is the same number as 16 hex digits, padded with zeros: 2 gives
    // 0000000000000002.
    return QStringLiteral("<dict><key>Name</key><string>%1</string>%2<key>Playlist ID</key><integer>%3</integer>"
                          "<key>Playlist Persistent ID</key><string>%4</string>"
                          "<key>Playlist Items</key><array>%5</array></dict>")
        .arg(escaped(name),
             master ? QStringLiteral("<key>Master</key><true/><key>Visible</key><false/>") : QString())
        .arg(id)
        .arg(QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper(), items);
}

} // namespace

QString writeDemoLibrary(const QString& home, const QList<DemoSong>& songs, const QString& playlistName)
{
    const QString music = home + QStringLiteral("/Music");
    // Making the inner folder also makes Music, which the songs need before the first is written.
    if (!QDir().mkpath(music + QStringLiteral("/iTunes")))
        return QStringLiteral("cannot make ") + music;
    QString tracks, items;
    for (int i = 0; i < songs.size(); ++i) {
        const DemoSong& song = songs[i];
        const QString path = music + QLatin1Char('/') + song.fileName;
        ToneFile tone;
        tone.kind = song.kind;
        tone.seconds = song.seconds;
        tone.frequencies = {song.frequency};
        tone.amplitude = 0.3;
        tone.title = song.title;
        tone.artist = song.artist;
        tone.album = song.album;
        if (song.kind != AudioFileKind::Wav)
            tone.artwork = song.artwork;
        const QString error = writeToneFile(path, tone);
        // The first failure ends the run; songs already written stay on disk, without a library
        // file.
        if (!error.isEmpty())
            return song.fileName + QStringLiteral(": ") + error;
        tracks += trackEntry(i + 1, song, path);
        items += QStringLiteral("<dict><key>Track ID</key><integer>%1</integer></dict>").arg(i + 1);
    }
    // One arg() call fills all three markers in a single pass, so percent-escapes inside the track
    // locations are left alone.
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<plist version=\"1.0\"><dict><key>Tracks</key><dict>%1</dict>"
                                       "<key>Playlists</key><array>%2%3</array></dict></plist>\n")
                            .arg(tracks, playlistEntry(1, QStringLiteral("Library"), items, true),
                                 playlistEntry(2, playlistName, items, false));
    QFile file(music + QStringLiteral("/iTunes/iTunes Music Library.xml"));
    if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0)
        return QStringLiteral("cannot write ") + file.fileName();
    return {};
}

} // namespace qvtest
