// Reading the iTunes library: only the keys the program uses, and libraries of the wrong shape
// giving the quiet fallbacks (no library, or one with what could be read) instead of a crash.
#include "library/QV_iTunesLibrary.h"
#include "library/QV_iTunesLibraryLoader.h"
#include "itunes_fixture.h"
#include "platform/plist/QV_PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace qvtest;

namespace {

// The body goes in as it stands, with no escaping, so a case can pass broken or misplaced
// elements. The wrapper adds 60 characters before it, which matters to a case that cuts the result
// at a fixed length.
QByteArray plist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

TEST(ITunesLibrary, ReadsTheFixtureKeepingOnlyWhatTheProgramUses)
{
    // Read straight from the fixtures folder, without ITunesFixture, so "@DIR@" is still literal
    // in the location checked below. Nothing here touches the audio files.
    const auto library = QV_iTunesLibrary::readFile(QV_FIXTURES_DIR "/itunes/Library.xml");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->trackCount(), 7);

    const QV_iTunesTrack* blackbird = library->trackForID(101);
    ASSERT_TRUE(blackbird);
    EXPECT_EQ(blackbird->name, "Blackbird");
    EXPECT_EQ(blackbird->artist, "The Beatles");
    EXPECT_EQ(blackbird->album, "White Album");
    // In milliseconds: the track list shows this same song as 215 seconds.
    EXPECT_EQ(blackbird->totalTime, 215000);
    EXPECT_EQ(blackbird->location, "file://localhost@DIR@/blackbird.wav");

    // Absent keys stay absent; "&amp;" is unescaped.
    const QV_iTunesTrack* unnamed = library->trackForID(102);
    ASSERT_TRUE(unnamed);
    // isNull() rather than isEmpty(): a null string means the key was absent, which an empty but
    // present string would not show.
    EXPECT_TRUE(unnamed->name.isNull());
    EXPECT_TRUE(unnamed->artist.isNull());
    EXPECT_EQ(unnamed->album, "Demos & Sketches");

    // Values of the wrong type read as absent.
    const QV_iTunesTrack* wrong = library->trackForID(106);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->name, "Wrong Types");
    EXPECT_TRUE(wrong->artist.isNull());
    EXPECT_TRUE(wrong->album.isNull());
    // The length is an optional, so an unusable value stays distinct from a length of 0.
    EXPECT_FALSE(wrong->totalTime.has_value());

    // The Music playlist below still lists 999. The library keeps such an item as it was read, and
    // it is the lookup that gives null, so callers have to check the pointer.
    EXPECT_EQ(library->trackForID(999), nullptr);

    // Must stop the test on a mismatch, since the lines below index up to playlist 4 without a
    // bounds check.
    ASSERT_EQ(library->playlists().size(), 9u);
    const QV_iTunesPlaylist& music = *library->playlists()[1];
    EXPECT_EQ(music.name, "Music");
    EXPECT_EQ(music.persistentID, musicPlaylistID);
    EXPECT_EQ(music.distinguishedKind, 4);
    // Visibility has three states: absent here, an explicit false on playlist 0, and true on the
    // last playlist of the binary fixture.
    EXPECT_FALSE(music.visible.has_value());
    // The item whose "Track ID" is a text names no track.
    EXPECT_EQ(music.items, (QV_PlaylistItemArray{101, 102, 103, 104, 105, 106, 107, 999, noTrackID}));
    EXPECT_EQ(library->playlists()[0]->visible, false);
    EXPECT_EQ(library->playlists()[4]->parentPersistentID, practiceFolderID);
    EXPECT_TRUE(library->playlists()[2]->items.empty());
}

TEST(ITunesLibrary, ReadsABinaryLibraryAsItsXMLTwin)
{
    // The binary fixture is the XML one written by another program's binary writer, plus a track
    // and a playlist with nested arrays and dictionaries and every kind of value.
    const auto xml = QV_iTunesLibrary::readFile(QV_FIXTURES_DIR "/itunes/Library.xml");
    QString problem;
    const auto binary = QV_iTunesLibrary::readFile(QV_FIXTURES_DIR "/itunes/Library.bplist", &problem);
    ASSERT_TRUE(xml);
    ASSERT_TRUE(binary) << problem.toStdString();
    // The one extra track is 108, checked by itself after the loop.
    ASSERT_EQ(binary->trackCount(), xml->trackCount() + 1);
    for (qint64 id : {101, 102, 103, 104, 105, 106, 107}) {
        const QV_iTunesTrack* a = xml->trackForID(id);
        const QV_iTunesTrack* b = binary->trackForID(id);
        // Both lookups must agree on whether the track exists before either pointer is used; when
        // both are null there is nothing to compare.
        ASSERT_EQ(bool(a), bool(b)) << id;
        if (!a)
            continue;
        EXPECT_EQ(b->location, a->location) << id;
        EXPECT_EQ(b->name, a->name) << id;
        // Needed beside the comparison of the names, because QString treats a null and an empty
        // string as equal. Without it, an absent name read as "" would pass.
        EXPECT_EQ(b->name.isNull(), a->name.isNull()) << id;
        EXPECT_EQ(b->artist, a->artist) << id;
        EXPECT_EQ(b->artist.isNull(), a->artist.isNull()) << id;
        EXPECT_EQ(b->album, a->album) << id;
        EXPECT_EQ(b->totalTime, a->totalTime) << id;
    }
    const QV_iTunesTrack* nested = binary->trackForID(108);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->name, "Nested Values");
    EXPECT_EQ(nested->artist, QString::fromUtf8("Caf\u00e9 & Co"));
    // A negative integer comes through with its sign, neither clamped to 0 nor dropped.
    EXPECT_EQ(nested->totalTime, -5);
    EXPECT_EQ(nested->location, "file://localhost/Music/nested.mp3");

    // The extra playlist is the last one, so the indices of the XML library name the same
    // playlists in both. This check also keeps the loop's index within the binary library.
    ASSERT_EQ(binary->playlists().size(), xml->playlists().size() + 1);
    for (size_t p = 0; p < xml->playlists().size(); ++p) {
        const QV_iTunesPlaylist& a = *xml->playlists()[p];
        const QV_iTunesPlaylist& b = *binary->playlists()[p];
        EXPECT_EQ(b.name, a.name) << p;
        EXPECT_EQ(b.persistentID, a.persistentID) << p;
        EXPECT_EQ(b.parentPersistentID, a.parentPersistentID) << p;
        EXPECT_EQ(b.visible, a.visible) << p;
        EXPECT_EQ(b.distinguishedKind, a.distinguishedKind) << p;
        EXPECT_EQ(b.items, a.items) << p;
    }
    // Arrays nested before "Playlist Items" do not shift or swallow its items.
    const QV_iTunesPlaylist& last = *binary->playlists().back();
    EXPECT_EQ(last.name, "Nested");
    EXPECT_EQ(last.visible, true);
    EXPECT_EQ(last.items, (QV_PlaylistItemArray{101, 108, 102}));
}

TEST(ITunesLibrary, WrongShapesGiveTheFallbacks)
{
    // "tracks" and "playlists" are compared only when "readable" is true; in the other rows their
    // zeros are fillers. "what" labels a failure.
    struct Case {
        const char* what;
        QByteArray data;
        bool readable;
        qsizetype tracks;
        size_t playlists;
    };
    // The inner dictionary has no "Track ID", so a count of 1 in the cases shows that the key 7
    // alone is enough for the track to be counted.
    const QByteArray track = "<key>7</key><dict><key>Name</key><string>Seven</string></dict>";
    // The same library as UTF-16 with a byte-order mark, as some exporters write it.
    const QString utf8Text = QString::fromUtf8(plist("<dict><key>Tracks</key><dict>" + track + "</dict></dict>"));
    // FF FE announces little-endian text, which is what utf16() yields on a little-endian host.
    // size() counts 16-bit units, hence the doubling to bytes. The XML header inside still says
    // UTF-8, so the mark has to win over it.
    const QByteArray utf16 = QByteArray("\xff\xfe", 2) +
                             QByteArray(reinterpret_cast<const char*>(utf8Text.utf16()), utf8Text.size() * 2);
    // A part of the wrong shape costs only itself: beside "abc", "007" or a key without a value,
    // track 7 still counts, and an empty playlist dictionary counts as a playlist. Only an
    // unusable whole gives null. The truncated case keeps 120 characters: 60 of wrapper, 29 up to
    // the inner dictionary, 12 for the key 7, and 19 that end inside the closing tag after "Name".
    const Case cases[] = {
        {"UTF-16 with a byte-order mark", utf16, true, 1, 0},
        {"no Tracks and no Playlists", plist("<dict><key>Major Version</key><integer>1</integer></dict>"), true, 0, 0},
        {"Tracks is an array", plist("<dict><key>Tracks</key><array><dict/></array></dict>"), true, 0, 0},
        {"Playlists is a dict", plist("<dict><key>Playlists</key><dict/></dict>"), true, 0, 0},
        {"a track that is not a dict", plist("<dict><key>Tracks</key><dict><key>1</key><string>x</string>" + track + "</dict></dict>"), true, 1, 0},
        {"track keys that are not IDs", plist("<dict><key>Tracks</key><dict><key>abc</key><dict/><key>007</key><dict/>" + track + "</dict></dict>"), true, 1, 0},
        {"a playlist that is not a dict", plist("<dict><key>Playlists</key><array><string>x</string><dict/></array></dict>"), true, 0, 1},
        {"a key with no value", plist("<dict><key>Tracks</key><dict>" + track + "<key>8</key></dict><key>Playlists</key></dict>"), true, 1, 0},
        {"top level is an array", plist("<array><dict/></array>"), false, 0, 0},
        {"not a property list", "<html><body>hello</body></html>", false, 0, 0},
        {"truncated", plist("<dict><key>Tracks</key><dict>" + track).left(120), false, 0, 0},
        {"binary property list", QByteArray("bplist00\xd1\x01\x02", 11), false, 0, 0},
        {"empty", QByteArray(), false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto library = QV_iTunesLibrary::readData(c.data);
        EXPECT_EQ(bool(library), c.readable) << c.what;
        if (!library)
            continue;
        EXPECT_EQ(library->trackCount(), c.tracks) << c.what;
        EXPECT_EQ(library->playlists().size(), c.playlists) << c.what;
    }
}

TEST(ITunesLibrary, FoundThroughTheDomainAndReadOnce)
{
    // Constructed before the loader is asked, as it sets up the temporary home, the library file
    // and the domain entry that the lookup follows.
    ITunesFixture fixture;
    QV_iTunesLibraryLoader loader;
    const auto first = loader.iTunesLibraryDictionary();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->trackCount(), 7);

    // Once read, the library is held: a changed file is not read again.
    QFile::remove(fixture.libraryPath());
    // Compares pointers, so the loader must hand out the very same object, not an equal one.
    EXPECT_EQ(loader.iTunesLibraryDictionary(), first);
}

TEST(ITunesLibrary, NoLibraryWhenTheDomainLeadsNowhere)
{
    // A bare temporary home, unlike ITunesFixture, has neither a domain entry nor a library at the
    // usual place, so no fallback can hide a wrong answer.
    TempHome home;
    QV_iTunesLibraryLoader loader;
    // No domain file and nothing at the usual places.
    EXPECT_EQ(loader.iTunesLibraryDictionary(), nullptr);

    const QString fifo = home.home() + "/library.xml";
    // Asserted because without the FIFO its case would pass merely as a missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* what;
        QVariantMap domain;
    };
    const Case cases[] = {
        {"empty list", {{"iTunesRecentDatabases", QVariantList()}}},
        {"list of the wrong type", {{"iTunesRecentDatabases", QString("file:///x.xml")}}},
        {"not a URL text", {{"iTunesRecentDatabases", QVariantList{42}}}},
        {"a file that does not exist", {{"iTunesRecentDatabases", QVariantList{"file:///nowhere/lib.xml"}}}},
        // A FIFO must not block the start: it is not read at all.
        {"a FIFO", {{"iTunesRecentDatabases", QVariantList{QUrl::fromLocalFile(fifo).toString()}}}},
    };
    for (const Case& c : cases) {
        // The property list's folder may not exist yet in the fresh home, and the write below
        // needs it.
        QDir().mkpath(QFileInfo(QV_IAppsDomain::plistPath()).path());
        ASSERT_TRUE(QV_PropertyList::writeFile(c.domain, QV_IAppsDomain::plistPath())) << c.what;
        // The same loader serves all the cases, so it must drop the previous outcome and look at
        // the domain file just written.
        loader.forget();
        EXPECT_EQ(loader.iTunesLibraryDictionary(), nullptr) << c.what;
    }
}

TEST(ITunesLibrary, AMovedLibraryFallsBackToTheUsualPlace)
{
    ITunesFixture fixture;
    // The domain names a library that is no longer there; one lies at the usual place.
    const QString moved = fixture.home().home() + "/Old Disk/iTunes Music Library.xml";
    // Replaces the entry the fixture's constructor wrote, while the library itself stays at the
    // usual place.
    QV_PropertyList::writeFile(QVariantMap{{"iTunesRecentDatabases", QVariantList{QUrl::fromLocalFile(moved).toString()}}},
                               QV_IAppsDomain::plistPath());
    QV_iTunesLibraryLoader loader;
    const auto library = loader.iTunesLibraryDictionary();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->trackCount(), 7);
    // The reading names the file that was really used, not the one the domain asked for.
    EXPECT_EQ(loader.reading().path, fixture.libraryPath());

    // With nothing at the usual place either, there is no library, and nothing to name.
    QFile::remove(fixture.libraryPath());
    loader.forget();
    EXPECT_EQ(loader.iTunesLibraryDictionary(), nullptr);
    EXPECT_EQ(loader.reading().message(), "No iTunes library found.");
}

TEST(ITunesLibrary, ALibraryThatCannotBeReadIsNamedWithTheReason)
{
    TempHome home;
    const QString usual = home.home() + "/Music/iTunes/iTunes Music Library.xml";
    QDir().mkpath(QFileInfo(usual).path());
    // Half of these bytes make the truncated case, so it breaks off inside a real library.
    const QByteArray fixtureText = [] {
        QFile f(QV_FIXTURES_DIR "/itunes/Library.xml");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // "make" puts the unreadable thing at the given path, and "reason" is a fragment the message
    // must contain, not its full text.
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    const auto write = [](const QByteArray& bytes) {
        // The bytes are captured by value because the returned function runs later, when the
        // temporary passed to write() is gone. It returns nothing, as ASSERT_TRUE requires of the
        // function it stands in.
        return [bytes](const QString& path) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
    };
    // Noise by formula, so a failure repeats on the next run: the bytes start 13, 151, 38 and stay
    // between 0 and 250.
    QByteArray noise(4096, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const Case cases[] = {
        {"a folder", [](const QString& path) { QDir().mkpath(path); }, "folder"},
        {"a FIFO", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }, "FIFO"},
        {"a binary property list", write(QByteArray("bplist00\xd1\x01\x02", 11)), "binary property list"},
        {"a truncated library", write(fixtureText.left(fixtureText.size() / 2)), "ends before"},
        {"random bytes", write(noise), "not an XML property list"},
        {"an empty file", write(QByteArray()), "empty"},
    };
    for (const Case& c : cases) {
        // At the usual place, with no domain file; and at the place the domain names.
        for (const bool named : {false, true}) {
            const QString path = named ? home.home() + "/Elsewhere/Library.xml" : usual;
            QDir().mkpath(QFileInfo(path).path());
            // Clears the entry left by an earlier named round; otherwise the round for the usual
            // place would be sent elsewhere.
            QFile::remove(QV_IAppsDomain::plistPath());
            if (named)
                QV_IAppsDomain::setLibraryPath(path);
            c.make(path);
            // A new loader for each round, so nothing held from the previous one can answer.
            QV_iTunesLibraryLoader loader;
            EXPECT_EQ(loader.iTunesLibraryDictionary(), nullptr) << c.what;
            const QString message = loader.reading().message();
            // Unlike the plain "No iTunes library found.", a library that exists but fails has to
            // be named by its path.
            EXPECT_TRUE(message.contains(path)) << c.what << ": " << message.toStdString();
            EXPECT_TRUE(message.contains(c.reason)) << c.what << ": " << message.toStdString();
            // Two removals, because a folder needs the first and a file or FIFO the second; the
            // one that does not apply changes nothing. A leftover at the usual place would be
            // within reach of the fallback in the next, named round.
            QDir(path).removeRecursively();
            QFile::remove(path);
        }
    }
}

} // namespace
