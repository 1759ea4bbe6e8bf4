// The iTunes library's text, read in one streaming pass: a generated library that uses every
// kind of property-list value gives exactly what the program's general property-list reader finds
// in it, and text that is not well-formed gives no library and a message, never a crash or a hang.
#include "library/QV_iTunesLibrary.h"
#include "platform/plist/QV_PropertyList.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Tests the iTunes library reader against text built here, so the right answers can be worked out
// in the test itself. generatedLibrary joins tracks and playlists whose values cycle through the
// form tables, and plist wraps the result as a complete document. One test reads that text with
// the general reader too and compares field by field, with the expected helpers turning a general
// value into what the library should hold. Others compare the library with itself: one walk
// against parts, a file against bytes. The rest feed in malformed, cut or damaged text, where a
// read must give either a library or a message.
QByteArray plist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Values a track's kept keys take in the generated library, in every form a writer may use.
const QByteArray stringForms[] = {
    "<string>Plain Text</string>",
    "<string>Rock &amp; Roll &lt;Live&gt; &quot;Take&quot; &apos;2&apos;</string>",
    "<string>Caf&#233; &#x1F3B8; \xC3\xA9t\xC3\xA9</string>",
    "<string><![CDATA[Raw <text> & more]]></string>",
    "<string>line one\r\nline two\rthree</string>",
    "<string></string>",
    "<string/>",
    "<string>  spaced  </string>",
    "<integer>12</integer>",
    "<dict><key>Nested</key><string>not a text</string></dict>",
    "<array><string>one</string></array>",
    "<true/>",
};
// Only the integer elements among these count as integers to expectedInteger. The real, the string
// of digits, the date and the boolean must all come out as absent, even where their text looks
// like a number.
const QByteArray integerForms[] = {
    "<integer>215000</integer>", "<integer> 42 </integer>", "<integer>-7</integer>", "<integer>0</integer>",
    "<real>215.5</real>",        "<string>215000</string>", "<date>2019-03-02T10:11:12Z</date>",
    "<false/>",
};
// Keys the program does not keep, with values of every type and depth, which must be passed over.
const QByteArray otherValues =
    "<key>Rating</key><real>0.75</real>"
    "<key>Date Added</key><date>2019-03-02T10:11:12Z</date>"
    "<key>Artwork</key><data>\n\tAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n\t</data>"
    "<key>Compilation</key><true/><key>Disabled</key><false/>"
    "<!-- a comment between keys -->"
    "<key>Extra</key><dict><key>Deep</key><array><dict><key>Location</key><string>not this one</string>"
    "</dict><array><array/><integer>1</integer></array></array><key>Empty</key><dict/></dict>";

// trackIndent goes before each track's key, as library writers indent it ("\t\t").
QByteArray generatedLibrary(int tracks, int playlists = 12, const QByteArray& trackIndent = QByteArray(),
                            const QByteArray& trackExtra = QByteArray())
{
    // Tracks come before Playlists, and the closing tag of Tracks is directly followed by the
    // Playlists key. The large-library test searches for exactly that text to find where the
    // tracks end.
    QByteArray body = "<dict>\n<key>Major Version</key><integer>1</integer>\n<key>Tracks</key>\n<dict>\n";
    for (int id = 1; id <= tracks; ++id) {
        // Picks a form by ID, with a different salt for each key so that one track mixes forms.
        // For track 1 the name takes (7 + 1) % 12 = 8, an integer, while the artist takes 9, a
        // dictionary; both must be read as no text. The step of 7 shares no factor with either
        // table size, so neighbouring IDs never repeat a form.
        const auto form = [&](int salt, auto& forms) -> const QByteArray& {
            return forms[size_t(id * 7 + salt) % std::size(forms)];
        };
        // The extra text goes first in the track's dictionary, ahead of the keys that are
        // compared, so a reader that loses its place in it gets the following values wrong.
        body += trackIndent + "<key>" + QByteArray::number(id) + "</key>\n<dict>\n" + trackExtra;
        body += "<key>Track ID</key><integer>" + QByteArray::number(id) + "</integer>\n";
        // Keys are left out at different intervals, so absent values appear in changing
        // combinations: track 15 has neither name nor artist, track 20 neither name nor total
        // time.
        if (id % 5 != 0)
            body += "<key>Name</key>" + form(1, stringForms) + "\n";
        if (id % 3 != 0)
            body += "<key>Artist</key>" + form(2, stringForms) + "\n";
        body += "<key>Album</key>" + form(3, stringForms) + "\n" + otherValues + "\n";
        if (id % 4 != 0)
            body += "<key>Total Time</key>" + form(4, integerForms) + "\n";
        // Odd tracks have an escaped ampersand in their location. The reader must decode the
        // entity but leave the percent escapes alone, since those belong to the URL.
        body += "<key>Location</key><string>file://localhost/Music/Song%20" + QByteArray::number(id) +
                (id % 2 ? "&amp;Co.mp3" : ".mp3") + "</string>\n</dict>\n";
    }
    body += "</dict>\n<key>Playlists</key>\n<array>\n";
    // Playlist names go through the string table in order, so the default of 12 playlists uses
    // each form once.
    for (int p = 0; p < playlists; ++p) {
        body += "<dict><key>Name</key>" + stringForms[size_t(p) % std::size(stringForms)];
        body += "<key>Playlist Persistent ID</key><string>ID" + QByteArray::number(p) + "</string>";
        if (p % 3 == 1)
            body += "<key>Parent Persistent ID</key><string>ID0</string>";
        // Three cases by position: playlists 2 and 10 are marked false, playlist 6 true, and those
        // where p % 4 is not 2 have no such key, which must stay distinct from false.
        if (p % 4 == 2)
            body += QByteArray("<key>Visible</key>") + (p % 8 == 2 ? "<false/>" : "<true/>");
        if (p % 5 == 3)
            body += "<key>Distinguished Kind</key>" + integerForms[size_t(p) % std::size(integerForms)];
        body += otherValues;
        // Playlists 5 and 11 have no items key at all, and must give an empty item list.
        if (p % 6 != 5) {
            body += "<key>Playlist Items</key><array>";
            for (int i = 0; i < 40; ++i) {
                // Items 12, 25 and 38 carry their track ID as a string, which is no integer. They
                // must still take a place in the list, as noTrackID. The other IDs run from 1 to
                // tracks + 5, so some may name no track; the reader is expected to keep them as
                // they stand.
                if (i % 13 == 12)
                    body += "<dict><key>Track ID</key><string>7</string></dict>";
                else
                    body += "<dict><key>Track ID</key><integer>" + QByteArray::number((p * 31 + i) % (tracks + 5) + 1) +
                            "</integer></dict>";
            }
            body += "</array>";
        }
        body += "</dict>\n";
    }
    body += "</array>\n</dict>";
    return plist(body);
}

// What the general reader's value of a key means to the library reader: a text, or absent.
QString expectedText(const QVariantMap& dict, const char* key)
{
    // A missing key gives an invalid QVariant, whose type is not QString, so absent keys and
    // values of another type both end as a null string.
    const QVariant v = dict.value(QString::fromLatin1(key));
    if (v.typeId() != QMetaType::QString)
        return QString();
    const QString s = v.toString();
    // An empty text becomes an empty string that is not null. Null is kept for "absent", and the
    // tests tell the two apart with isNull.
    return s.isEmpty() ? QString(QLatin1String("")) : s;
}

// The type must match exactly, without conversion: QVariant would gladly turn the string "215000"
// into a number, and the comparison would then expect what the library must not give.
std::optional<qint64> expectedInteger(const QVariantMap& dict, const char* key)
{
    const QVariant v = dict.value(QString::fromLatin1(key));
    if (v.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return v.toLongLong();
}

// Three states matter here: true, false and absent. An integer or a text under the key counts as
// absent.
std::optional<bool> expectedBool(const QVariantMap& dict, const char* key)
{
    const QVariant v = dict.value(QString::fromLatin1(key));
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

TEST(ITunesLibraryText, GivesWhatTheGeneralReaderFindsForEveryKindOfValue)
{
    constexpr int tracks = 240;
    const QByteArray xml = generatedLibrary(tracks);
    // Both readers get the same bytes, so the general reader's result serves as the expected
    // value, and a change to the generator needs no change to the checks.
    const std::optional<QVariant> general = QV_PropertyList::readData(xml);
    ASSERT_TRUE(general);
    const QVariantMap top = general->toMap();

    QString problem;
    const auto library = QV_iTunesLibrary::readData(xml, &problem);
    ASSERT_TRUE(library) << problem.toStdString();

    const QVariantMap trackDicts = top.value("Tracks").toMap();
    // The counts are compared first, because the loop below starts from the general reader's
    // tracks and would not notice an extra one in the library.
    ASSERT_EQ(library->trackCount(), trackDicts.size());
    for (auto it = trackDicts.cbegin(); it != trackDicts.cend(); ++it) {
        const QVariantMap dict = it.value().toMap();
        const QV_iTunesTrack* track = library->trackForID(it.key().toLongLong());
        ASSERT_TRUE(track) << it.key().toStdString();
        const std::string where = "track " + it.key().toStdString();
        EXPECT_EQ(track->location, expectedText(dict, "Location")) << where;
        // QString compares a null and an empty string as equal, so the check above cannot tell an
        // absent location from an empty one. This one does.
        EXPECT_EQ(track->location.isNull(), expectedText(dict, "Location").isNull()) << where;
        EXPECT_EQ(track->name, expectedText(dict, "Name")) << where;
        EXPECT_EQ(track->name.isNull(), expectedText(dict, "Name").isNull()) << where;
        EXPECT_EQ(track->artist, expectedText(dict, "Artist")) << where;
        EXPECT_EQ(track->artist.isNull(), expectedText(dict, "Artist").isNull()) << where;
        EXPECT_EQ(track->album, expectedText(dict, "Album")) << where;
        EXPECT_EQ(track->totalTime, expectedInteger(dict, "Total Time")) << where;
    }
    // The forms the general reader decodes are the ones a user's library holds.
    EXPECT_EQ(library->trackForID(1)->location, "file://localhost/Music/Song%201&Co.mp3");

    const QVariantList playlistDicts = top.value("Playlists").toList();
    ASSERT_EQ(library->playlists().size(), size_t(playlistDicts.size()));
    for (qsizetype p = 0; p < playlistDicts.size(); ++p) {
        const QVariantMap dict = playlistDicts[p].toMap();
        const QV_iTunesPlaylist& playlist = *library->playlists()[size_t(p)];
        const std::string where = "playlist " + std::to_string(p);
        // A playlist named by a number is named by that number's text.
        const QVariant name = dict.value("Name");
        // Only for the name is a number accepted as text: playlist 8 gets the integer form and
        // must be named "12". For a track's name the same form counts as absent.
        const bool numeric = name.typeId() == QMetaType::LongLong || name.typeId() == QMetaType::Double;
        EXPECT_EQ(playlist.name, numeric ? name.toString() : expectedText(dict, "Name")) << where;
        EXPECT_EQ(playlist.persistentID, expectedText(dict, "Playlist Persistent ID")) << where;
        EXPECT_EQ(playlist.parentPersistentID, expectedText(dict, "Parent Persistent ID")) << where;
        EXPECT_EQ(playlist.parentPersistentID.isNull(), expectedText(dict, "Parent Persistent ID").isNull()) << where;
        EXPECT_EQ(playlist.visible, expectedBool(dict, "Visible")) << where;
        EXPECT_EQ(playlist.distinguishedKind, expectedInteger(dict, "Distinguished Kind")) << where;
        // The expected list keeps the order and number of the items: one whose track ID is no
        // integer becomes noTrackID and is not dropped, so later items stay at their positions.
        QV_PlaylistItemArray items;
        for (const QVariant& item : dict.value("Playlist Items").toList())
            items.push_back(expectedInteger(item.toMap(), "Track ID").value_or(noTrackID));
        EXPECT_EQ(playlist.items, items) << where;
    }
}

// Compares two libraries for IDs 1 to tracks. A failed ASSERT leaves only this function, so the
// calling test goes on with its next step.
void expectSameLibrary(const QV_iTunesLibrary& a, const QV_iTunesLibrary& b, int tracks)
{
    ASSERT_EQ(a.trackCount(), b.trackCount());
    for (int id = 1; id <= tracks; ++id) {
        const QV_iTunesTrack* x = a.trackForID(id);
        const QV_iTunesTrack* y = b.trackForID(id);
        // Both must have the track or both must lack it; after this check, testing x alone is
        // enough to skip an absent one.
        ASSERT_EQ(bool(x), bool(y)) << id;
        if (!x)
            continue;
        ASSERT_EQ(x->location, y->location) << id;
        ASSERT_EQ(x->name, y->name) << id;
        ASSERT_EQ(x->name.isNull(), y->name.isNull()) << id;
        ASSERT_EQ(x->artist, y->artist) << id;
        ASSERT_EQ(x->album, y->album) << id;
        ASSERT_EQ(x->totalTime, y->totalTime) << id;
    }
    ASSERT_EQ(a.playlists().size(), b.playlists().size());
    for (size_t p = 0; p < a.playlists().size(); ++p) {
        EXPECT_EQ(a.playlists()[p]->name, b.playlists()[p]->name);
        EXPECT_EQ(a.playlists()[p]->items, b.playlists()[p]->items);
    }
}

TEST(ITunesLibraryText, ALargeLibraryReadInPartsGivesWhatOneWalkGives)
{
    // Large enough to be read in parts where its layout shows where tracks start; unindented,
    // the same library is read in one walk.
    constexpr int tracks = 12000;
    // Without indentation this is the reference for the comparisons below, so its track count is
    // checked before anything is measured against it.
    const auto oneWalk = QV_iTunesLibrary::readData(generatedLibrary(tracks, 3));
    ASSERT_TRUE(oneWalk);
    ASSERT_EQ(oneWalk->trackCount(), tracks);
    // A later duplicate of a track's key wins, across parts as within one.
    const QByteArray duplicate = "\n\t\t<key>5</key><dict><key>Name</key><string>Replaced</string></dict>";
    QByteArray indented = generatedLibrary(tracks, 3, "\t\t");
    const auto inParts = QV_iTunesLibrary::readData(indented);
    ASSERT_TRUE(inParts);
    expectSameLibrary(*oneWalk, *inParts, tracks);
    // The second key 5 lands after track 12000, just before the end of Tracks, as far as possible
    // from the first one.
    indented.insert(indented.indexOf("</dict>\n<key>Playlists</key>"), duplicate);
    const auto withDuplicate = QV_iTunesLibrary::readData(indented);
    ASSERT_TRUE(withDuplicate);
    EXPECT_EQ(withDuplicate->trackForID(5)->name, "Replaced");

    // Lines that look like a track's start inside a CDATA text or a comment: wherever a part is
    // guessed to start there, the parts do not meet, and the library is read in one walk.
    const QByteArray traps = "<key>Comments</key><string><![CDATA[\n\t\t<key>1</key><dict>]]></string>"
                             "<!--\n\t\t<key>2</key><dict><key>Name</key><string>x</string></dict>-->";
    // The trap text goes into every one of the 12000 tracks, so a guessed start is likely to hit
    // it. Taken for markup, the comment would rename track 2 to "x", while the reference has "Raw
    // <text> & more" there: (14 + 1) % 12 = 3, the CDATA form.
    const auto trapped = QV_iTunesLibrary::readData(generatedLibrary(tracks, 3, "\t\t", traps));
    ASSERT_TRUE(trapped);
    expectSameLibrary(*oneWalk, *trapped, tracks);

    // A fault in a later part is found as in one walk.
    QByteArray broken = generatedLibrary(tracks, 3, "\t\t");
    // The last match is the end of track 11999, since track 12000 is followed by no further
    // indented key. The 7 replaced characters are exactly "</dict>", so only that tag's name
    // changes.
    broken.replace(broken.lastIndexOf("</dict>\n\t\t<key>"), 7, "</dictx>");
    QString problem;
    EXPECT_EQ(QV_iTunesLibrary::readData(broken, &problem), nullptr);
    EXPECT_TRUE(problem.contains("does not match")) << problem.toStdString();
}

TEST(ITunesLibraryText, ReadsAFileAsItReadsTheSameBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Library.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray xml = generatedLibrary(60);
    file.write(xml);
    // Closing writes out what QFile still buffers; without it, readFile could see a shorter file.
    file.close();
    const auto fromFile = QV_iTunesLibrary::readFile(path);
    const auto fromData = QV_iTunesLibrary::readData(xml);
    ASSERT_TRUE(fromFile && fromData);
    EXPECT_EQ(fromFile->trackCount(), fromData->trackCount());
    // Track 17 takes form (119 + 1) % 12 = 0, so an actual text is compared here and not two
    // absent names.
    EXPECT_EQ(fromFile->trackForID(17)->name, fromData->trackForID(17)->name);
    EXPECT_EQ(fromFile->playlists().back()->items, fromData->playlists().back()->items);
}

TEST(ITunesLibraryText, TextThatIsNotWellFormedGivesNoLibraryAndSaysWhy)
{
    const QByteArray track = "<key>7</key><dict><key>Name</key><string>Seven</string></dict>";
    // Puts a fragment inside the Tracks dictionary of an otherwise correct document, so that the
    // fragment is the only fault.
    const auto library = [&](const QByteArray& inside) {
        return plist("<dict><key>Tracks</key><dict>" + inside + "</dict></dict>");
    };
    // 20000 arrays are opened and none is closed. The depth limit has to stop the reader before it
    // reaches the end tag that does not match, or the message would be another one.
    QByteArray deep = plist("<dict><key>Tracks</key>" + QByteArray(20000, 'x').replace("x", "<array>") + "</dict>");
    struct Case {
        const char* what;
        QByteArray data;
        const char* says;
    };
    // The third field is only a fragment of the expected message, so the wording around it may
    // change. Some cases are well-formed XML and fail for what they hold, such as another root
    // element or an array where the dictionary belongs.
    const Case cases[] = {
        {"an end tag of another element", library(track + "<key>8</key><dict></array>"), "does not match"},
        {"an unknown entity", library("<key>8</key><dict><key>Name</key><string>&nbsp;</string></dict>"), "entity"},
        {"a bare ampersand", library("<key>8</key><dict><key>Name</key><string>Tom & Jerry</string></dict>"), "entity"},
        {"a reference to no character", library("<key>8</key><dict><key>Name</key><string>&#0;</string></dict>"), "character"},
        {"an element inside a text", library("<key>8</key><dict><key>Name</key><string>a<b/></string></dict>"), "only text"},
        {"an unquoted attribute", "<plist version=1.0><dict/></plist>", "quoted"},
        {"an unclosed comment", library(track + "<!-- no end"), "comment"},
        {"text after the root", plist("<dict/>") + "trailing words", "follows the root"},
        {"a second root", plist("<dict/>") + "<plist/>", "follows the root"},
        {"nesting without end", deep, "nested too deeply"},
        {"random words", "just some words, no markup", "not an XML property list"},
        {"another kind of document", "<html><body>hi</body></html>", "not a property list"},
        {"a property list of an array", plist("<array/>"), "does not hold a dictionary"},
        {"an empty file", QByteArray(), "empty"},
        {"only white space", "   \n\t ", "not an XML property list"},
    };
    for (const Case& c : cases) {
        QString problem;
        EXPECT_EQ(QV_iTunesLibrary::readData(c.data, &problem), nullptr) << c.what;
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << c.what << ": " << problem.toStdString();
    }
}

TEST(ITunesLibraryText, EveryCutOfALibraryEndsCleanly)
{
    // A library cut short anywhere (a copy that stopped, a full disk) is no library, and says so.
    const QByteArray whole = generatedLibrary(2, 2);
    ASSERT_TRUE(QV_iTunesLibrary::readData(whole));
    // The longest cut ends right after the top dictionary's closing tag. Even then, with all the
    // tracks and playlists complete, the missing end of the root must make the read fail.
    const qsizetype rootEnd = whole.lastIndexOf("</plist>");
    for (qsizetype length = 0; length < rootEnd; ++length) {
        QString problem;
        const auto library = QV_iTunesLibrary::readData(whole.left(length), &problem);
        ASSERT_EQ(library, nullptr) << "cut at " << length;
        ASSERT_FALSE(problem.isEmpty()) << "cut at " << length;
    }
    QString problem;
    // A cut in the middle must also say that the text ends too early and on which line, not merely
    // that something is wrong.
    QV_iTunesLibrary::readData(whole.left(whole.size() / 2), &problem);
    EXPECT_TRUE(problem.contains("ends")) << problem.toStdString();
    EXPECT_TRUE(problem.contains("line")) << problem.toStdString();
}

TEST(ITunesLibraryText, RandomBytesNeverCrashOrHang)
{
    // The fixed seed gives the same bytes in each run, so a failing round number can be
    // reproduced.
    QRandomGenerator random(20261218);
    const QByteArray whole = generatedLibrary(4);
    QFile binaryFile(QV_FIXTURES_DIR "/itunes/Library.bplist");
    ASSERT_TRUE(binaryFile.open(QIODevice::ReadOnly));
    const QByteArray binary = binaryFile.readAll();
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = whole;
        // Damage a few places of a real library (XML or binary), or make noise of markup characters.
        if (round % 3 == 2) {
            // The first 8 bytes, the signature of a binary property list, stay whole. Otherwise
            // the data might be turned away at once and the binary reader would not be exercised.
            bytes = binary;
            for (int hit = 0; hit < 3; ++hit)
                bytes[8 + random.bounded(qsizetype(bytes.size() - 8))] = char(random.bounded(256));
        } else if (round % 3 == 1) {
            // The literal holds ten characters, the last an explicit zero byte, so index 9 puts a
            // NUL into the text.
            for (int hit = 0; hit < 4; ++hit)
                bytes[random.bounded(qsizetype(bytes.size()))] = "<>/&;![]x\0"[random.bounded(10)];
        } else {
            // Noise of 1 to 399 bytes, as the upper bound is exclusive. The 26 characters are
            // markup signs, a space and the letters of common tag names, so tags form by chance
            // now and then.
            bytes = QByteArray(random.bounded(1, 400), '\0');
            for (char& c : bytes)
                c = "<>/&;!?[]-\"'= dictkeyplist"[random.bounded(26)];
        }
        QString problem;
        const auto library = QV_iTunesLibrary::readData(bytes, &problem);
        // Damage may leave a library readable, for example when it hits a letter in a name, so
        // success is allowed. What must hold is that a library comes without a message and a
        // missing one comes with it.
        EXPECT_EQ(library == nullptr, !problem.isEmpty()) << "round " << round;
    }
}

} // namespace
