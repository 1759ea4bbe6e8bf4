// The fuzz targets' work on inputs kept as regression cases (tests/fixtures/fuzz/<target>/: inputs
// the fuzzers made that reach the readers' error paths, and any that once did harm), and the
// in-memory reader they fuzz against the file reader.
#include "../../fuzz/fuzz_inputs.h"

#include "support/audio_fixtures.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qvtest;

namespace {

using Target = void (*)(const uint8_t*, size_t);

// A file that cannot be read gives the same empty array as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FuzzInputs, KeptInputsRunThroughTheirReaderWithoutHarm)
{
    const std::pair<const char*, Target> targets[] = {
        {"audio_reader", qvfuzz::audioReader},
        {"property_list", qvfuzz::propertyList},
        {"itunes_library", qvfuzz::iTunesLibrary},
    };
    for (const auto& [name, target] : targets) {
        const QDir dir(QStringLiteral(QV_FIXTURES_DIR "/fuzz/") + name);
        const QStringList files = dir.entryList(QDir::Files);
        // An empty or misplaced folder would otherwise let the test pass without having run a
        // single input.
        EXPECT_FALSE(files.isEmpty()) << name;
        for (const QString& file : files) {
            SCOPED_TRACE(std::string(name) + "/" + file.toStdString());
            const QByteArray input = fileBytes(dir.filePath(file));
            // The target returns nothing to compare: an input passes when the call comes back. The
            // trace above names the input if a check fails on the way.
            target(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        }
    }
}

// Decodes the whole file through `open` and gives the left channel.
template <typename Open>
std::vector<float> decodedLeft(Open open)
{
    // A reader that cannot be opened or set to the client format gives an empty vector, so callers
    // must check the size before comparing two results.
    QV_AudioFileReader reader;
    std::vector<float> all;
    if (open(reader) != QVStatus::noErr || reader.setClientDataFormat(QV_AudioStreamBasicDescription::canonical()) != 0)
        return all;
    std::vector<float> left(4096), right(4096);
    float* buffers[] = {left.data(), right.data()};
    for (;;) {
        // Set anew for each read, because the call replaces the wanted count with the number of
        // frames it delivered, and that may be smaller.
        uint32_t frames = 4096;
        // An error ends the loop just as the end of the file does, so a file that breaks off
        // midway shows as a shorter result.
        if (reader.read(&frames, buffers) != QVStatus::noErr || frames == 0)
            break;
        // After a short read the rest of the buffer still holds older samples, so only the
        // delivered frames are taken.
        all.insert(all.end(), left.begin(), left.begin() + frames);
    }
    return all;
}

TEST(FuzzInputs, AFileInMemoryReadsAsTheFileOnDisk)
{
    TempHome home;
    for (AudioFileKind kind : {AudioFileKind::Wav, AudioFileKind::Mp3, AudioFileKind::M4a, AudioFileKind::Flac,
                               AudioFileKind::OggVorbis}) {
        const QString path = home.home() + "/tone" + audioFileSuffix(kind);
        SCOPED_TRACE(path.toStdString());
        ToneFile spec;
        spec.kind = kind;
        spec.seconds = 0.5;
        spec.title = "Tone";
        ASSERT_EQ(writeToneFile(path, spec), "");
        const QByteArray bytes = fileBytes(path);
        const std::vector<float> fromFile = decodedLeft([&](QV_AudioFileReader& r) { return r.open(path); });
        const std::vector<float> fromMemory = decodedLeft([&](QV_AudioFileReader& r) { return r.openData(bytes); });
        // Without this, two failed decodes would compare as equal empty vectors below.
        ASSERT_GT(fromFile.size(), 20000u);
        // Both paths decode the same bytes, so the samples must match exactly, even for the lossy
        // formats.
        EXPECT_EQ(fromMemory, fromFile);

        // A fresh reader shows that the tags, too, can be read from memory, without a path to go
        // by.
        QV_AudioFileReader reader;
        ASSERT_EQ(reader.openData(bytes), 0);
        EXPECT_EQ(reader.infoDictionary().value("title").toString(), "Tone");
    }
    QV_AudioFileReader reader;
    // Text and an empty array must be refused on opening, not accepted as a file without sound.
    EXPECT_NE(reader.openData(QByteArray("not audio at all, only text", 27)), 0);
    EXPECT_NE(reader.openData(QByteArray()), 0);
}

} // namespace
