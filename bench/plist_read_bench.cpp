// Reading a large iTunes-style library (50,000 tracks of about 25 keys, percent-escaped
// locations, 200 playlists with 300,000 items; about 90 MB) into QVariant through the program's
// property-list layer, against Python's plistlib on the same file in the same run.
//
// Prints: plist_read_file_mb, plist_read_seconds, plistlib_read_seconds,
// plist_read_speedup_vs_plistlib (plistlib's time over ours), and both peak memories.
#include "platform/plist/QV_PropertyList.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// Generates a large library file, reads it with the program's property-list reader and with a
// Python script, and compares time and peak memory. The writer streams the XML piece by piece from
// a random generator with a fixed seed, so the content does not change from run to run. Our reads
// happen in this process, with the kernel's peak memory mark reset before each; the script runs in
// a process of its own and reports its figures as text. The comparison is printed only if our last
// read found every track and the script succeeded.
constexpr int trackCount = 50000;
constexpr int playlistCount = 200;
constexpr int playlistItemCount = 300000;

const char* const genres[] = {"Rock", "Jazz", "Classical", "Blues", "Folk", "Pop", "Soundtrack", "Latin"};
const char* const kinds[] = {"MPEG audio file", "AAC audio file", "Apple Lossless audio file", "WAV audio file"};
// The accented words bring multi-byte UTF-8 into the names and longer escapes into the locations:
// "É" becomes %C3%89 there.
const char* const words[] = {"Blue", "Night", "River", "Song", "Waltz", "Für", "Élise", "Moon", "Café",
                             "Rhythm", "Lonely", "Road", "Summer", "Étude", "Dance", "Heart", "Fire", "Rain"};

// The calls draw from one random sequence, so adding or reordering a draw changes the records
// after it. The file is complete only once the writer is destroyed, which closes the stream.
class LibraryWriter {
public:
    explicit LibraryWriter(const QString& path) : _out(path.toStdString(), std::ios::binary) {}

    void write()
    {
        _out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                "<plist version=\"1.0\">\n<dict>\n"
                "\t<key>Major Version</key><integer>1</integer>\n"
                "\t<key>Minor Version</key><integer>1</integer>\n"
                "\t<key>Date</key><date>2024-05-01T10:00:00Z</date>\n"
                "\t<key>Application Version</key><string>12.9.5.5</string>\n"
                "\t<key>Show Content Ratings</key><true/>\n"
                "\t<key>Music Folder</key><string>file:///home/user/Music/iTunes/iTunes%20Media/</string>\n"
                "\t<key>Library Persistent ID</key><string>0123456789ABCDEF</string>\n"
                "\t<key>Tracks</key>\n\t<dict>\n";
        for (int id = 1; id <= trackCount; ++id)
            track(id);
        _out << "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
        int remaining = playlistItemCount;
        for (int p = 0; p < playlistCount; ++p) {
            // The last playlist takes what is left, so the items add up to exactly 300,000. The
            // others draw 500 to 2,499 each, about 1,500 on average, which leaves roughly 1,500
            // for the last. Should the items run out early, the remaining playlists are empty.
            const int items = p == playlistCount - 1 ? remaining : int(_random.bounded(500, 2500));
            playlist(p, std::min(items, remaining));
            remaining -= std::min(items, remaining);
        }
        _out << "\t</array>\n</dict>\n</plist>\n";
    }

private:
    // Words may repeat within a phrase, and a count of 0 gives an empty string.
    std::string phrase(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (i)
                s += ' ';
            s += words[_random.bounded(int(std::size(words)))];
        }
        return s;
    }

    // Needed for well-formed XML: each album title holds an " & ", which has to be written as an
    // entity and gives the readers something to decode.
    static std::string xmlEscaped(const std::string& s)
    {
        return QString::fromStdString(s).toHtmlEscaped().toStdString();
    }

    // Writes no line break, because the value follows on the same line.
    void key(const char* k) { _out << "\t\t\t<key>" << k << "</key>"; }
    void integer(const char* k, qint64 v) { key(k); _out << "<integer>" << v << "</integer>\n"; }
    void string(const char* k, const std::string& v) { key(k); _out << "<string>" << xmlEscaped(v) << "</string>\n"; }
    // Builds a valid date from fixed and varying digits: months 01 to 09, days 10 to 18, minutes
    // 30 to 39. For day 1 it writes 2011-02-11T12:31:00Z.
    void date(const char* k, int day) { key(k); _out << "<date>20" << 10 + day % 14 << "-0" << 1 + day % 9 << "-1" << day % 9 << "T12:3" << day % 10 << ":00Z</date>\n"; }

    // The id is both the key in the Tracks dictionary and the Track ID inside, and it picks the
    // genre, kind, year and dates by remainder. Names, sizes and durations are random.
    void track(int id)
    {
        const std::string artist = phrase(2);
        const std::string album = phrase(3) + " & " + phrase(1);
        const std::string name = phrase(int(_random.bounded(1, 5)));
        _out << "\t\t<key>" << id << "</key>\n\t\t<dict>\n";
        integer("Track ID", id);
        string("Name", name);
        string("Artist", artist);
        string("Album Artist", artist);
        string("Composer", phrase(2));
        string("Album", album);
        string("Genre", genres[id % std::size(genres)]);
        string("Kind", kinds[id % std::size(kinds)]);
        integer("Size", 3000000 + _random.bounded(9000000));
        integer("Total Time", 120000 + _random.bounded(300000));
        integer("Disc Number", 1);
        integer("Disc Count", 1);
        integer("Track Number", 1 + id % 14);
        integer("Track Count", 14);
        integer("Year", 1960 + id % 60);
        date("Date Modified", id);
        date("Date Added", id + 3);
        integer("Bit Rate", 256);
        integer("Sample Rate", 44100);
        integer("Play Count", id % 40);
        // Too large for a signed 32-bit integer, so a reader has to keep it in a wider type.
        integer("Play Date", 3600000000LL + id);
        date("Play Date UTC", id + 5);
        integer("Artwork Count", 1);
        // The base sets the top hex digit, which gives 16 digits without padding: id 255 becomes
        // A0000000000000FF.
        _out << "\t\t\t<key>Persistent ID</key><string>" << QByteArray::number(0xA000000000000000ULL + quint64(id), 16).toUpper().constData() << "</string>\n";
        string("Track Type", "File");
        const QByteArray path = QByteArray("/home/user/Music/iTunes/iTunes Media/Music/") + artist.c_str() + "/" +
                                album.c_str() + "/" + QByteArray::number(id % 14 + 1) + " " + name.c_str() + ".m4a";
        // The slashes are kept and the rest is percent-escaped, so "iTunes Media" turns into
        // "iTunes%20Media" and the album's "&" into %26.
        key("Location");
        _out << "<string>file://" << xmlEscaped(QUrl::toPercentEncoding(QString::fromUtf8(path), "/").toStdString())
             << "</string>\n";
        integer("File Folder Count", 5);
        integer("Library Folder Count", 1);
        _out << "\t\t</dict>\n";
    }

    void playlist(int index, int items)
    {
        _out << "\t\t<dict>\n";
        _out << "\t\t\t<key>Name</key><string>" << xmlEscaped(phrase(2)) << " " << index << "</string>\n";
        _out << "\t\t\t<key>Playlist ID</key><integer>" << 100000 + index << "</integer>\n";
        _out << "\t\t\t<key>Playlist Persistent ID</key><string>" << QByteArray::number(0xB000000000000000ULL + quint64(index), 16).toUpper().constData() << "</string>\n";
        _out << "\t\t\t<key>All Items</key><true/>\n";
        // Only the first playlist carries these two keys, so the dictionaries do not all have the
        // same shape.
        if (index == 0)
            _out << "\t\t\t<key>Master</key><true/>\n\t\t\t<key>Visible</key><false/>\n";
        _out << "\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
        // Items are drawn from 1 to 50,000, the range of the track ids, so each refers to a track
        // in the file. The same track may come up more than once.
        for (int i = 0; i < items; ++i)
            _out << "\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key><integer>" << 1 + _random.bounded(trackCount)
                 << "</integer>\n\t\t\t\t</dict>\n";
        _out << "\t\t\t</array>\n\t\t</dict>\n";
    }

    std::ofstream _out;
    QRandomGenerator _random{20240501};
};

// VmHWM is the highest resident memory so far, given in kB: 204800 kB is 200 MB. If it cannot be
// read the result is 0.
double peakMegabytes()
{
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Writing 5 sets the kernel's peak mark back to the memory now in use. Without it a later run
// would only see the highest peak of the earlier ones.
void resetPeak()
{
    QFile refs("/proc/self/clear_refs");
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The colon is part of the match, so a name that merely begins another one is not taken for it.
// "plistlib_seconds: 2.5 s" gives 2.5, and a missing name gives -1.
double valueOf(const QByteArray& output, const QByteArray& name)
{
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(name + ":"))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toDouble();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("iTunes Music Library.xml");
    // The temporary writer dies at the end of this statement, which flushes and closes the file
    // before its size is taken and it is read.
    LibraryWriter(path).write();
    const double fileMB = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("plist_read_file_mb: %.1f MB\n", fileMB);
    std::fflush(stdout);

    // Ours: best of three, the file already in the page cache for both sides.
    double best = 1e9;
    double peak = 0;
    qsizetype tracks = 0;
    for (int run = 0; run < 3; ++run) {
        resetPeak();
        const double baseline = peakMegabytes();
        QElapsedTimer timer;
        timer.start();
        std::optional<QVariant> library = QV_PropertyList::readFile(path);
        const double seconds = timer.nsecsElapsed() / 1e9;
        // Only growth over the baseline counts, as Qt and the program were in memory before the
        // read. The allocator may keep memory from an earlier run, which makes later growth look
        // smaller, so the largest of the three is kept.
        peak = std::max(peak, peakMegabytes() - baseline);
        best = std::min(best, seconds);
        // Counted after the clock was read, so walking the result is not part of the time. A
        // failed read gives -1 and fails the check below.
        tracks = library ? library->toMap().value("Tracks").toMap().size() : -1;
    }
    if (tracks != trackCount) {
        std::fprintf(stderr, "plist_read_bench: read %lld tracks, expected %d\n", (long long)tracks, trackCount);
        return 1;
    }

    QProcess python;
    python.start("python3", {QStringLiteral(QV_SOURCE_DIR "/bench/plist_read_bench_plistlib.py"), path});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "plist_read_bench: plistlib run failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const QByteArray reference = python.readAllStandardOutput();
    const double plistlibSeconds = valueOf(reference, "plistlib_seconds");
    const double plistlibPeak = valueOf(reference, "plistlib_peak_mb");

    std::printf("plist_read_seconds: %.3f s\n", best);
    std::printf("plistlib_read_seconds: %.3f s\n", plistlibSeconds);
    // Above 1 our reader is faster: 3.0 s against 0.5 s gives 6.
    std::printf("plist_read_speedup_vs_plistlib: %.2f\n", plistlibSeconds / best);
    std::printf("plist_read_peak_mb: %.1f MB\n", peak);
    std::printf("plistlib_read_peak_mb: %.1f MB\n", plistlibPeak);
    return 0;
}
