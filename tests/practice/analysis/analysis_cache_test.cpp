// The analysis cache on disk: what is written comes back; a broken file is set aside under a
// ".corrupt" name with its bytes kept, the song starts afresh, and a message says so.
#include "practice/analysis/QV_AnalysisCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The broken-file test replaces pieces of the JSON text made from these values, such as the three
// beats, the tonic 9 and the tempo 92.25. Change them there too. 92.25 and 14.5 have exact binary
// forms, so they can be compared without a tolerance.
QV_SongAnalysis sampleAnalysis()
{
    QV_SongAnalysis a;
    a.tempoFound = true;
    a.beatsPerMinute = 92.25;
    a.beatSeconds = {0.5, 1.152, 1.804};
    a.onsetSeconds = {0.5, 0.826, 1.152};
    a.keyFound = true;
    a.keyTonic = 9;
    a.keyIsMinor = true;
    a.tuningFound = true;
    a.tuningCents = 14.5;
    return a;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it. A failed open leaves this helper but not the calling
// test. The file is closed on return, so the bytes are there for the next reader.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(AnalysisCache, WhatIsWrittenComesBack)
{
    QTemporaryDir dir;
    // The Analysis folder does not exist yet, so the first write has to create it.
    QV_AnalysisCache cache(dir.path() + "/Analysis");
    EXPECT_FALSE(cache.read("0123abcd").has_value());
    EXPECT_TRUE(cache.lastMessage().isEmpty()) << "a song never analysed is no fault";
    ASSERT_TRUE(cache.write("0123abcd", sampleAnalysis()));
    // A new cache object does the reading, so the result must come from disk and not from the
    // first object's memory.
    const std::optional<QV_SongAnalysis> back = QV_AnalysisCache(dir.path() + "/Analysis").read("0123abcd");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->beatsPerMinute, 92.25);
    EXPECT_EQ(back->beatSeconds, sampleAnalysis().beatSeconds);
    EXPECT_EQ(back->onsetSeconds, sampleAnalysis().onsetSeconds);
    EXPECT_EQ(back->keyTonic, 9);
    EXPECT_TRUE(back->keyIsMinor);
    EXPECT_EQ(back->tuningCents, 14.5);
    EXPECT_EQ(QDir(dir.path() + "/Analysis").entryList(QDir::Files), QStringList{"0123abcd.json"});
}

TEST(AnalysisCache, AKeyThatIsNoPlainNameStaysInsideTheFolder)
{
    QTemporaryDir dir;
    QV_AnalysisCache cache(dir.path() + "/Analysis");
    // Used as it stands, this key would climb two levels above the cache folder.
    ASSERT_TRUE(cache.write("../../escape", sampleAnalysis()));
    EXPECT_TRUE(QFileInfo(cache.pathFor("../../escape")).absolutePath() == QDir(dir.path() + "/Analysis").absolutePath());
    // Reading must turn the key into the same file name as writing did.
    EXPECT_TRUE(cache.read("../../escape").has_value());
}

TEST(AnalysisCache, ABrokenFileIsSetAsideAndTheSongStartsAfresh)
{
    QTemporaryDir dir;
    QV_AnalysisCache cache(dir.path());
    // A valid file serves as the template, so most cases below differ from it in a single detail.
    ASSERT_TRUE(cache.write("good", sampleAnalysis()));
    const QByteArray good = readAll(cache.pathFor("good"));
    QByteArray unordered = good;
    unordered.replace("[0.5,1.152,1.804]", "[1.804,0.5,1.152]");
    // Tonics run from 0 to 11, so 12 is the first value out of range.
    QByteArray badTonic = good;
    badTonic.replace("\"tonic\":9", "\"tonic\":12");
    // The cases go from bytes that are not JSON, through JSON of the wrong shape, to well-formed
    // JSON with unusable values. The explicit length of 10 keeps the leading zero byte, which
    // would otherwise end the string at once.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray("\x00\xff\x13garbage", 10)},
        {"cut short", good.left(good.size() / 2)},
        {"an array", "[1, 2, 3]"},
        {"another version", QByteArray(good).replace("\"version\":1", "\"version\":99")},
        {"beats out of order", unordered},
        {"a tonic past B", badTonic},
        {"a tempo as text", QByteArray(good).replace("\"bpm\":92.25", "\"bpm\":\"fast\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // replace() does nothing when its pattern is absent. This catches a case that has silently
        // stayed valid after a change in the JSON layout.
        ASSERT_NE(c.bytes, good);
        // The same song is used in each round, so files set aside earlier are already present and
        // a new name is needed.
        const QString path = cache.pathFor("song");
        writeAll(path, c.bytes);
        EXPECT_FALSE(cache.read("song").has_value());
        EXPECT_FALSE(cache.lastMessage().isEmpty());
        EXPECT_FALSE(QFile::exists(path)) << "the broken file is moved out of the way";
        const QStringList aside = QDir(dir.path()).entryList({"song.json*.corrupt"}, QDir::Files);
        ASSERT_FALSE(aside.isEmpty());
        // The folder also holds the files of earlier rounds, so the right one is found by its
        // bytes and not by its name.
        bool kept = false;
        for (const QString& name : aside)
            kept = kept || readAll(dir.path() + "/" + name) == c.bytes;
        EXPECT_TRUE(kept) << "the broken file's bytes are kept";
        // Afresh: the next analysis is written and read as usual.
        ASSERT_TRUE(cache.write("song", sampleAnalysis()));
        EXPECT_TRUE(cache.read("song").has_value());
    }
    // Seven rounds must leave seven files. A reused name would give fewer.
    EXPECT_EQ(QDir(dir.path()).entryList({"song.json*.corrupt"}, QDir::Files).size(), int(std::size(cases)))
        << "every broken file is kept, none overwritten";
}

} // namespace
