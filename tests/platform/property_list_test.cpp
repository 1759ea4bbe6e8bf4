/*
 * Tests reading and writing XML property lists, both in memory and through files in temporary
 * folders. Most tests build a QVariant tree, write it and compare what is read back; others feed
 * in hand-written XML to fix which input is accepted and which gives an empty optional. The last
 * tests check that a failed write leaves the file already at that path as it was.
 */
#include "platform/plist/QV_PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace {

// Serves as both the input and the expected result. Several values are awkward in XML: a raw
// carriage return is read back as a line feed, \x01 is not allowed in XML 1.0, and the largest
// quint64 does not fit a signed integer. The byte array is given its length of 11 because its
// first byte is a zero, which would end a C string.
QVariantMap everyType()
{
    return QVariantMap{
        {"text", QStringLiteral("caf\u00e9 <&> \"quoted\" \u266b")},
        {"empty text", QString("")},
        {"spaces", QStringLiteral("   ")},
        {"line ends", QStringLiteral("one\r\ntwo\rthree\n\tfour\x01")},
        {"integer", qlonglong(-42)},
        {"big integer", qlonglong(std::numeric_limits<qint64>::max())},
        {"huge unsigned", qulonglong(std::numeric_limits<quint64>::max())},
        {"real", 0.1},
        {"negative real", -1234.5e-7},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"yes", true},
        {"no", false},
        {"date", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC)},
        {"data", QByteArray("\x00\x01\xfe\xff binary", 11)},
        {"empty data", QByteArray()},
        {"list", QVariantList{qlonglong(1), QStringLiteral("two"), QVariantList{}, QVariantMap{}}},
        {"nested", QVariantMap{{"levels", QVariantList{0.5, -12.0}}, {"deeper", QVariantMap{{"k", true}}}}},
    };
}

QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    // The file is closed when f goes out of scope, so all bytes are written out before the caller
    // opens the path.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(PropertyList, EveryValueTypeSurvivesAFileRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("all.plist");
    ASSERT_TRUE(QV_PropertyList::writeFile(everyType(), path));
    const std::optional<QVariant> back = QV_PropertyList::readFile(path);
    ASSERT_TRUE(back.has_value());
    const QVariantMap expected = everyType();
    const QVariantMap got = back->toMap();
    // The keys are compared first, so a lost or extra entry is reported as such; the loop below
    // only visits the expected keys.
    ASSERT_EQ(got.keys(), expected.keys());
    for (const QString& key : expected.keys())
        EXPECT_EQ(got[key], expected[key]) << key.toStdString();
    // Equality of QVariants converts between number types, so a whole number read back as a double
    // could still compare equal. The types are therefore checked separately.
    EXPECT_EQ(got["integer"].typeId(), QMetaType::LongLong);
    EXPECT_EQ(got["real"].typeId(), QMetaType::Double);
    EXPECT_EQ(got["yes"].typeId(), QMetaType::Bool);
}

TEST(PropertyList, LargeContainersReadInDocumentOrder)
{
    // Big enough that the reader shares the work out; the result must be what a serial read gives.
    QVariantList tracks;
    QVariantMap byID;
    // i % 28 and i % 24 keep each day and hour valid. The same tracks go into a dictionary and a
    // list, so both kinds of container are large.
    for (int i = 0; i < 5000; ++i) {
        const QVariantMap track{{"Track ID", qlonglong(i)}, {"Name", QStringLiteral("Song %1").arg(i)},
                                {"Date Added", QDateTime(QDate(2020, 1, 1 + i % 28), QTime(i % 24, 0), Qt::UTC)}};
        tracks.append(track);
        // The map sorts its keys as text, so "10" comes before "2" and the dictionary's order in
        // the file differs from the list's.
        byID.insert(QString::number(i), track);
    }
    const QVariantMap library{{"Tracks", byID}, {"Playlists", QVariantList{QVariantMap{{"Playlist Items", tracks}}}}};
    const std::optional<QVariant> back = QV_PropertyList::readData(QV_PropertyList::toXml(library).value());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toMap(), library);

    // One bad value anywhere makes the whole file unreadable, as in a serial read.
    QByteArray xml = QV_PropertyList::toXml(library).value();
    // Replaces the track's id in both places, in the dictionary and in the playlist. The
    // dictionary's own key 4321 is a key element and stays as it is.
    xml.replace("<integer>4321</integer>", "<integer>43x21</integer>");
    EXPECT_FALSE(QV_PropertyList::readData(xml).has_value());
}

TEST(PropertyList, FloatsAreWrittenShortestAndReadBackExactly)
{
    // These are floats, not doubles. Widened to a double, 85.3f would print as about 85.300003, so
    // the writer has to find the shortest text for the float itself.
    const QVariantList values{QVariant::fromValue(85.3f), QVariant::fromValue(-1200.0f), QVariant::fromValue(0.1f)};
    const QByteArray xml = QV_PropertyList::toXml(values).value();
    EXPECT_TRUE(xml.contains("<real>85.3</real>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<real>-1200</real>"));
    const QVariantList back = QV_PropertyList::readData(xml)->toList();
    // The values are compared as floats, since the shortest text names the exact float but not the
    // same double.
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(back[i].toFloat(), values[i].toFloat());
}

TEST(PropertyList, WritesTheStandardHeaderAndTabIndentation)
{
    const QByteArray xml = QV_PropertyList::toXml(QVariantMap{{"a", QVariantList{qlonglong(1)}}}).value();
    // Compared byte for byte, including the final line end. The top-level dict is not indented
    // under plist; each level inside it adds one tab.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>a</key>\n"
        "\t<array>\n"
        "\t\t<integer>1</integer>\n"
        "\t</array>\n"
        "</dict>\n"
        "</plist>\n";
    EXPECT_EQ(xml, expected);
}

TEST(PropertyList, ReadsWhatOtherWritersProduce)
{
    // CDATA, entities, CRLF line ends, a comment, no DOCTYPE, integers with '+', reals in
    // exponent form, base64 broken over lines.
    const QByteArray xml =
        "<?xml version=\"1.0\"?>\r\n<plist version=\"1.0\"><!-- note -->\r\n<dict>\r\n"
        "<key>a&amp;b</key><string><![CDATA[x<y]]></string>\r\n"
        "<key>n</key><integer> +7 </integer><key>r</key><real>1e3</real>"
        "<key>d</key><data>\n\tAAEC\n\tAw==\n</data>"
        "<key>t</key><string>line one\r\nline two</string>"
        "</dict></plist>";
    const QVariantMap m = QV_PropertyList::readData(xml)->toMap();
    EXPECT_EQ(m.value("a&b").toString(), "x<y");
    // The spaces around the number and its plus sign must not make it a bad integer, while the
    // "12abc" in the next test must.
    EXPECT_EQ(m.value("n").toLongLong(), 7);
    EXPECT_EQ(m.value("r").toDouble(), 1000.0);
    EXPECT_EQ(m.value("d").toByteArray(), QByteArray("\x00\x01\x02\x03", 4));
    // XML readers turn a raw CRLF into one line feed. The carriage returns in everyType() must
    // survive all the same, so the writer cannot put them out as raw line ends.
    EXPECT_EQ(m.value("t").toString(), "line one\nline two");
}

TEST(PropertyList, UnreadableInputReadsAsNothing)
{
    QTemporaryDir dir;
    // A valid document, cut in half for the truncated case below, so that the cut is the only
    // thing wrong with it.
    const QByteArray good = QV_PropertyList::toXml(QVariantMap{{"sorts", QVariantList{}}}).value();
    // Each name is both the file name in the temporary folder and the label shown on failure, so
    // the names must differ.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"binary", QByteArray("bplist00\xd1\x01\x02\x51\x61\x51\x62\x08\x0b", 18)},
        {"truncated", good.left(good.size() / 2)},
        {"not xml", QByteArray("speed=85\n")},
        {"other root", QByteArray("<?xml version=\"1.0\"?><html><dict/></html>")},
        {"unknown element", QByteArray("<plist><dict><key>a</key><float>1</float></dict></plist>")},
        {"key without value", QByteArray("<plist><dict><key>a</key></dict></plist>")},
        {"value without key", QByteArray("<plist><dict><string>a</string></dict></plist>")},
        {"bad integer", QByteArray("<plist><integer>12abc</integer></plist>")},
        {"bad real", QByteArray("<plist><real>fast</real></plist>")},
        {"bad date", QByteArray("<plist><date>yesterday</date></plist>")},
        {"empty plist", QByteArray("<plist version=\"1.0\"></plist>")},
    };
    for (const auto& c : cases) {
        const QString path = writeBytes(dir, QString::fromLatin1(c.name), c.bytes);
        EXPECT_FALSE(QV_PropertyList::readFile(path).has_value()) << c.name;
    }
    EXPECT_FALSE(QV_PropertyList::readFile(dir.filePath("missing.plist")).has_value());
    // The reader needs a depth limit somewhere between the 100 levels that must read and these
    // 100000 that must be refused. Without one, a reader that calls itself for each level would
    // crash here instead of failing.
    const QByteArray deep = "<plist>" + QByteArray("<array>").repeated(100000) + QByteArray("</array>").repeated(100000) + "</plist>";
    EXPECT_FALSE(QV_PropertyList::readData(deep).has_value()) << "nesting deep enough to exhaust the stack";
    const QByteArray nested = "<plist>" + QByteArray("<array>").repeated(100) + QByteArray("</array>").repeated(100) + "</plist>";
    EXPECT_TRUE(QV_PropertyList::readData(nested).has_value()) << "ordinary nesting reads";
    EXPECT_FALSE(QV_PropertyList::readFile(dir.path()).has_value()) << "a folder";
}

TEST(PropertyList, TypedReadsRefuseTheOtherTopLevel)
{
    QTemporaryDir dir;
    const QString list = dir.filePath("list.plist");
    const QString dict = dir.filePath("dict.plist");
    ASSERT_TRUE(QV_PropertyList::writeFile(QVariantList{QStringLiteral("x")}, list));
    ASSERT_TRUE(QV_PropertyList::writeFile(QVariantMap{{"x", true}}, dict));
    EXPECT_FALSE(QV_PropertyList::readDictionary(list).has_value());
    EXPECT_FALSE(QV_PropertyList::readArray(dict).has_value());
    // Reading each file with the matching call shows that the refusals above were due to the
    // top-level type and not to a bad file.
    EXPECT_EQ(QV_PropertyList::readArray(list)->size(), 1);
    EXPECT_EQ(QV_PropertyList::readDictionary(dict)->size(), 1);
}

TEST(PropertyList, AValueOfAnotherTypeWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.plist");
    // Puts a good file in place first, so that the refused writes below have something they could
    // damage.
    ASSERT_TRUE(QV_PropertyList::writeFile(QVariantList{qlonglong(1)}, path));
    // QSize has no property list type. It sits inside a valid list, so the writer must refuse the
    // whole tree and not just leave the element out.
    EXPECT_FALSE(QV_PropertyList::writeFile(QVariantList{QVariant::fromValue(QSize(1, 2))}, path));
    EXPECT_FALSE(QV_PropertyList::writeFile(QVariant(), path));
    EXPECT_EQ(QV_PropertyList::readArray(path)->value(0).toLongLong(), 1) << "previous file intact";
}

TEST(PropertyList, AWriteThatRunsOutOfSpaceLeavesThePreviousFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.plist");
    const QVariantList previous{QStringLiteral("keep me")};
    ASSERT_TRUE(QV_PropertyList::writeFile(previous, path));

    // A file-size limit makes the write fail part-way, as a full disk does (and works as root).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call returns an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    // Only the soft limit is lowered; the hard limit stays, so the process can raise it again
    // without special rights. The 100000 characters written below are far more than 4096 bytes.
    limit.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = QV_PropertyList::writeFile(QVariantList{QString(100000, QLatin1Char('x'))}, path);
    // The limit applies to the whole process, so it is lifted before any check runs and could
    // write to a log file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(QV_PropertyList::readArray(path).value_or(QVariantList()), previous);
    // The folder must hold only the original file: a writer that fills a second file before
    // swapping it in has to delete it on failure.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.plist"}) << "no temporary left";
}
