// The folder scan on real files: only the folder's own audio files, in name order, tags read
// from the files, and entries that are not regular files never opened (so never blocking).
#include "library/QV_TrackController.h"
#include "library/QV_TrackListBuilder.h"
#include "support/audio_fixtures.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qvtest;

namespace {

// Shifts give the low byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
// The explicit length of 4 keeps the zero bytes, at which a plain C string would end.
QByteArray le32(quint32 v)
{
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(bytes, 4);
}

// A Vorbis comment block: vendor, count, then each "NAME=value", lengths little-endian.
QByteArray commentBlock(const QStringList& entries)
{
    QByteArray block = le32(4) + "test" + le32(quint32(entries.size()));
    // The length counts UTF-8 bytes, not QString characters, which differ once a value has an
    // accent. "ARTIST=Ann" is preceded by 0A 00 00 00.
    for (const QString& entry : entries)
        block += le32(quint32(entry.toUtf8().size())) + entry.toUtf8();
    return block;
}

// A file that cannot be opened reads as empty, which setFlacComments() then refuses for lack of
// the "fLaC" marker.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives the FLAC file a comment block of these entries in place of its own (FFmpeg's muxer
// writes each field once).
bool setFlacComments(const QString& path, const QStringList& entries)
{
    const QByteArray file = readAll(path);
    if (!file.startsWith("fLaC"))
        return false;
    QByteArray blocks;
    qsizetype at = 4;
    bool last = false;
    while (!last && at + 4 <= file.size()) {
        // Each metadata block starts with four bytes: a last-block flag in the top bit, the type
        // in the other seven, then a 24-bit big-endian length. With 00 01 2C the body is 300 bytes
        // and the next header lies 304 further on.
        const auto* b = reinterpret_cast<const unsigned char*>(file.constData() + at);
        last = b[0] & 0x80;
        const qsizetype length = qsizetype(b[1]) << 16 | qsizetype(b[2]) << 8 | b[3];
        // Drops the old comment block (type 4) and copies the others with the last-block flag
        // cleared, because the new comments are appended after them and carry the flag instead.
        if ((b[0] & 0x7F) != 4)
            blocks += char(b[0] & 0x7F) + file.mid(at + 1, 3 + length);
        at += 4 + length;
    }
    const QByteArray comments = commentBlock(entries);
    const qsizetype n = comments.size();
    const char header[4] = {char(0x84), char(n >> 16), char(n >> 8), char(n)}; // last block, type 4
    blocks += QByteArray(header, 4) + comments;
    // By now at stands just past the last metadata block, so the audio frames follow unchanged.
    return writeAll(path, "fLaC" + blocks + file.mid(at));
}

// Ogg's CRC takes the high bit first, starts at zero and has no final inversion, so zlib's crc32()
// would give another value. The cast to unsigned char keeps bytes above 0x7F from being
// sign-extended into the upper bits. The caller must have zeroed the page's checksum field.
quint32 oggChecksum(const QByteArray& page)
{
    quint32 crc = 0;
    for (const char c : page) {
        crc ^= quint32(static_cast<unsigned char>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Gives the Opus file's tags page (its second page, which holds the tags alone) these entries.
bool setOpusComments(const QString& path, const QStringList& entries)
{
    const QByteArray file = readAll(path);
    // A page is a 27-byte header whose last byte counts the segments, one length byte per segment,
    // then the segments themselves. One segment of 19 bytes gives 27 + 1 + 19 = 47.
    const auto pageSize = [&](qsizetype at) {
        const int segments = static_cast<unsigned char>(file[at + 26]);
        qsizetype size = 27 + segments;
        for (int s = 0; s < segments; ++s)
            size += static_cast<unsigned char>(file[at + 27 + s]);
        return size;
    };
    const qsizetype second = pageSize(0);
    const qsizetype third = second + pageSize(second);
    if (!file.startsWith("OggS") || file.mid(second + 27 + static_cast<unsigned char>(file[second + 26]), 8) != "OpusTags")
        return false;
    const QByteArray packet = "OpusTags" + commentBlock(entries);
    // A packet's length is stored as a run of 255s closed by a smaller value: 300 becomes 255, 45
    // and 510 becomes 255, 255, 0. The closing byte is needed even when it is 0, or the packet
    // would run on into the next page. The segment count is a single byte, so the packet must stay
    // within 65,024 bytes.
    QByteArray lacing(packet.size() / 255, char(255));
    lacing += char(packet.size() % 255);
    // The first 26 header bytes are kept, including the stream's serial and the page's sequence
    // number. As one page replaces one page, the later pages can be copied as they are.
    QByteArray page = file.mid(second, 26) + char(lacing.size()) + lacing + packet;
    // The checksum is computed with its own field, bytes 22 to 25, set to zero, so clearing it
    // must come before the call below.
    page.replace(22, 4, QByteArray(4, '\0'));
    page.replace(22, 4, le32(oggChecksum(page)));
    return writeAll(path, file.left(second) + page + file.mid(third));
}

class FolderScanTest : public ::testing::Test {
protected:
    TempHome home;
    // Initialised from home, which therefore has to be declared above it.
    QString folder = home.home() + "/Songs";

    void SetUp() override { QDir().mkpath(folder); }

    // writeToneFile() reports success as an empty string, so a failure shows its message. The name
    // may include a subfolder, which must already exist. Tags left out stay empty, and the tests
    // then expect the file name as title.
    void tone(const QString& name, AudioFileKind kind, const QString& title = {}, const QString& artist = {},
              const QString& album = {}, double seconds = 1.0)
    {
        ToneFile spec;
        spec.kind = kind;
        spec.seconds = seconds;
        spec.title = title;
        spec.artist = artist;
        spec.album = album;
        ASSERT_EQ(writeToneFile(folder + "/" + name, spec), "");
    }

    void text(const QString& name)
    {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("practice notes: bars 12-16 slower\n");
    }

    // Calls the builder directly and gets the finished list back, with no controller or event loop
    // involved.
    QList<QV_Track> scan() { return QV_TrackListBuilder::recordsForFolder(QUrl::fromLocalFile(folder)); }
};

TEST_F(FolderScanTest, ListsTheFolderOwnAudioFilesOnly)
{
    tone("a.mp3", AudioFileKind::Mp3, "Alpha", "Ann", "First Album", 1.0);
    QDir().mkpath(folder + "/sub");
    tone("sub/inner.mp3", AudioFileKind::Mp3);
    text("notes.txt");
    tone("b.m4a", AudioFileKind::M4a, {}, {}, {}, 2.0);
    tone(".c.mp3", AudioFileKind::Mp3);

    QV_TrackController tracks;
    tracks.setup();
    // The spy is attached before the scan starts so that the signal cannot be missed.
    QSignalSpy loaded(&tracks, &QV_TrackController::listLoaded);
    tracks.scanForAudioFilesStartingAtURLFolderID(QUrl::fromLocalFile(folder), folder);
    // The scan runs on a worker; its result arrives through the event loop.
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(tracks.listID(), folder);
    const QList<QV_Track>& rows = tracks.arrangedObjects();
    ASSERT_EQ(rows.size(), 2);

    EXPECT_EQ(rows[0]->order(), 1);
    EXPECT_EQ(rows[0]->fileURL(), QUrl::fromLocalFile(folder + "/a.mp3"));
    EXPECT_EQ(rows[0]->title(), "Alpha");
    EXPECT_EQ(rows[0]->artist(), "Ann");
    EXPECT_EQ(rows[0]->album(), "First Album");
    // MP3 holds whole frames plus encoder padding, so the length is close to one second but not
    // exact.
    EXPECT_NEAR(rows[0]->durationSeconds(), 1.0, 0.1);
    EXPECT_EQ(rows[0]->inode(), QV_TrackListBuilder::inodeForPath(folder + "/a.mp3"));
    EXPECT_NE(rows[0]->inode(), QV_TrackRecord::placeholderInode);
    EXPECT_FALSE(rows[0]->hasSettings());
    EXPECT_FALSE(rows[0]->isPlaying());

    // No tags: the file name, "" and "".
    EXPECT_EQ(rows[1]->order(), 2);
    EXPECT_EQ(rows[1]->title(), "b.m4a");
    EXPECT_EQ(rows[1]->artist(), "");
    EXPECT_EQ(rows[1]->album(), "");
    EXPECT_NEAR(rows[1]->durationSeconds(), 2.0, 0.1);
}

TEST_F(FolderScanTest, StreamsWhoseHeaderStatesNoLengthGetAnEstimate)
{
    struct Case {
        const char* name;
        AudioFileKind kind;
        int vbrQuality;
    };
    // Sorted by name these come back as cbr.mp3, raw.aac, vbr.mp3. Twenty seconds with a tolerance
    // of two lets an estimate be off by a tenth.
    const Case cases[] = {{"cbr.mp3", AudioFileKind::Mp3, -1}, {"vbr.mp3", AudioFileKind::Mp3, 2},
                          {"raw.aac", AudioFileKind::M4a, -1}};
    for (const Case& c : cases) {
        ToneFile spec;
        spec.kind = c.kind;
        spec.seconds = 20.0;
        spec.vbrQuality = c.vbrQuality;
        spec.noiseAmplitude = 0.1; // a fuller signal, so the variable rate stays near its mean
        spec.bareStream = true;
        ASSERT_EQ(writeToneFile(folder + "/" + c.name, spec), "") << c.name;
    }
    // The estimate is made without a word on stderr: FFmpeg's own warning about it would print a
    // line for every such file of the folder.
    testing::internal::CaptureStderr();
    // Only the scan runs under the capture: the files were written before it began, and fetching
    // the text ends it, so later failures print normally.
    const QList<QV_Track> rows = scan();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(rows.size(), 3);
    for (const QV_Track& row : rows) // cbr.mp3, raw.aac, vbr.mp3
        EXPECT_NEAR(row->durationSeconds(), 20.0, 2.0) << row->title().toStdString();
}

TEST_F(FolderScanTest, AFieldGivenSeveralTimesShowsItsFirstTitleAndEveryArtist)
{
    // The two artist fields differ in case yet count as one field, and they are joined with ", "
    // while the ";" inside the second value stays: "Ann, Bob; Carl". Of the two titles only the
    // first is shown.
    const QStringList comments = {"TITLE=Living Caves", "TITLE=Crossroads", "ARTIST=Ann", "artist=Bob; Carl",
                                  "ALBUM=Suite; No. 2"}; // the album: one value with a ";" of its own
    tone("song.flac", AudioFileKind::Flac, {}, {}, {}, 0.2);
    ASSERT_TRUE(setFlacComments(folder + "/song.flac", comments));
    tone("song.opus", AudioFileKind::Opus, {}, {}, {}, 0.2);
    ASSERT_TRUE(setOpusComments(folder + "/song.opus", comments));
    // The counterpart: each tag is given once, so its ";" is ordinary text and nothing is split or
    // joined.
    tone("single.mp3", AudioFileKind::Mp3, "Living Caves; Live", "Ann; Bob", "Suite; No. 2", 0.2);

    const QList<QV_Track> rows = scan(); // single.mp3, song.flac, song.opus
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->title(), "Living Caves; Live") << "a single value keeps its \";\"";
    EXPECT_EQ(rows[0]->artist(), "Ann; Bob");
    for (const QV_Track& row : {rows[1], rows[2]}) {
        const std::string name = row->fileURL()->fileName().toStdString();
        EXPECT_EQ(row->title(), "Living Caves") << name;
        EXPECT_EQ(row->artist(), "Ann, Bob; Carl") << name;
        EXPECT_EQ(row->album(), "Suite; No. 2") << name;
    }
}

TEST_F(FolderScanTest, EntriesThatAreNotRegularFilesAreSkippedWithoutBlocking)
{
    tone("a.mp3", AudioFileKind::Mp3);
    // Opening a FIFO for reading normally waits until a writer appears, and none ever does here,
    // so a scan that opened it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo.mp3").constData(), 0600), 0);
    QDir().mkpath(folder + "/x.mp3");
    ASSERT_EQ(::symlink("/nowhere/gone.mp3", QFile::encodeName(folder + "/dangling.mp3").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(folder + "/a.mp3").constData(),
                        QFile::encodeName(folder + "/link.mp3").constData()), 0);
    // A file whose name promises audio but holds none.
    QFile fake(folder + "/fake.mp3");
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(QByteArray(4096, 'x'));
    // Closed before the scan so that the bytes are on disk and not still in QFile's buffer.
    fake.close();

    const QList<QV_Track> rows = scan();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->title(), "a.mp3");
    // A link to an audio file is listed under its own name and keyed by the file it names.
    EXPECT_EQ(rows[1]->title(), "link.mp3");
    // Equal inodes show that the link was followed to its target; a link's own inode would differ
    // from the file's.
    EXPECT_EQ(rows[1]->inode(), rows[0]->inode());
}

TEST_F(FolderScanTest, APlaylistFileInTheFolderNeverReachesTheNetwork)
{
    QTcpServer server;
    // With no port given the system picks a free one, which the playlist below names as the place
    // of its only segment.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QFile playlist(folder + "/stream.m3u8");
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:" +
                   QByteArray::number(server.serverPort()) + "/song.mp3\n#EXT-X-ENDLIST\n");
    playlist.close();
    tone("a.mp3", AudioFileKind::Mp3);

    const QList<QV_Track> rows = scan();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->title(), "a.mp3");
    // No waiting is needed: the scan has returned, and a connection made during it would already
    // be queued on the listening socket.
    EXPECT_FALSE(server.waitForNewConnection(0));
}

TEST_F(FolderScanTest, KeepsNameOrderWhateverFinishesFirst)
{
    // Many files of different sizes, so the parallel opens finish out of order.
    QStringList expected;
    for (int i = 0; i < 24; ++i) {
        // The number is padded to two digits ("track 07.wav"), so name order equals loop order
        // under plain and natural comparison alike.
        const QString name = QString("track %1.wav").arg(i, 2, 10, QLatin1Char('0'));
        // Every third file is ten times as long as its neighbours, and none has tags, so the
        // titles compared below are the file names.
        tone(name, AudioFileKind::Wav, {}, {}, {}, i % 3 == 0 ? 1.0 : 0.1);
        expected << name;
    }
    QStringList titles;
    for (const QV_Track& t : scan())
        titles << t->title();
    EXPECT_EQ(titles, expected);
}

TEST_F(FolderScanTest, AFolderThatCannotBeListedGivesAnEmptyList)
{
    EXPECT_TRUE(QV_TrackListBuilder::recordsForFolder(QUrl::fromLocalFile(folder + "/missing")).isEmpty());
    // The second URL is well formed but names a drive path that does not exist as a folder here;
    // it too must give an empty list.
    EXPECT_TRUE(QV_TrackListBuilder::recordsForFolder(QUrl("file://localhost/C:/Music")).isEmpty());
}

} // namespace
