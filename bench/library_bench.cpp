// Start-up with a large iTunes library, the memory reading it takes, and building the records of
// a large playlist, each against a reference measured in the same run.
//
// The bench writes a 50,000-track library (about 25 keys per track, percent-escaped locations,
// 200 playlists with 300,000 items in all, the music playlist holding 30,000 items whose files
// exist) into a temporary home, then:
// - starts itself as the program (the real window layout, QV_Program) with that home, the music
//   playlist remembered and sorted by title, and times process start to the filled track table,
//   against pugixml's parse of the same file alone (the way the library was read before, which
//   does far less: no records, no window); the child then reports its own resident memory, and
//   the same start-up with no library gives the resident memory the library adds, nothing trimmed;
// - reads the library in a fresh process and reports its peak resident growth against the file;
// - times the reader alone against pugixml's parse, and Python's plistlib for reference;
// - builds the 30,000 records (a stat for every file) against a bare stat loop over the same paths.
//
// Lines: startup_50k_library_ms, startup_parse_ms, startup_build_records_ms, startup_sort_ms,
// pugixml_parse_ms, startup_50k_vs_pugixml_parse_ratio, library_read_ms,
// library_read_vs_pugixml_parse_ratio, plistlib_parse_ms, startup_vs_plistlib_parse_ratio,
// library_file_mb, library_resident_after_startup_mb, library_resident_after_startup_vs_file_ratio,
// library_heap_held_mb, library_parse_peak_mb, library_parse_peak_vs_file_ratio,
// pugixml_parse_peak_vs_file_ratio, playlist_build_ms, stat_loop_ms, playlist_build_vs_stat_ratio.
#include "app/QV_Program.h"
#include "audio/engine/QV_AudioEngine.h"
#include "library/QV_TrackController.h"
#include "library/QV_TrackListBuilder.h"
#include "library/QV_TrackSorting.h"
#include "library/QV_iTunesLibrary.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_OfflineOutputUnit.h"
#include "platform/defaults/QV_IAppsDomain.h"
#include "platform/plist/QV_PropertyList.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <pugixml.hpp>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTracks = 50000;
constexpr int kMusicItems = 30000;
constexpr int kPlaylists = 200;
constexpr int kAllItems = 300000;
const char* kMusicID = "0000000000MUSIC0";

QString trackPath(const QString& root, int id)
{
    return QString("%1/Music/Artist %2/Album %3 (Deluxe Edition)/%4 Song Number %5 – Take.mp3")
        .arg(root).arg(id % 900).arg(id % 3000).arg(id % 20 + 1, 2, 10, QLatin1Char('0')).arg(id);
}

QByteArray escapeXml(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Writes the library; the first kMusicItems tracks get (empty) files.
QString writeLibrary(const QString& root)
{
    const QString path = root + "/iTunes Music Library.xml";
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray out;
    out.reserve(1 << 20);
    auto flush = [&] {
        file.write(out);
        out.clear();
    };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>Major Version</key><integer>1</integer>\n\t<key>Minor Version</key><integer>1</integer>\n"
           "\t<key>Application Version</key><string>12.9.5.5</string>\n\t<key>Tracks</key>\n\t<dict>\n";
    for (int id = 1; id <= kTracks; ++id) {
        const QString location = "file://localhost" + QString::fromLatin1(QUrl::toPercentEncoding(trackPath(root, id), "/"));
        const QByteArray n = QByteArray::number(id);
        out += "\t\t<key>" + n + "</key>\n\t\t<dict>\n";
        out += "\t\t\t<key>Track ID</key><integer>" + n + "</integer>\n";
        out += "\t\t\t<key>Size</key><integer>" + QByteArray::number(3000000 + id * 7) + "</integer>\n";
        out += "\t\t\t<key>Total Time</key><integer>" + QByteArray::number(120000 + id % 240000) + "</integer>\n";
        out += "\t\t\t<key>Disc Number</key><integer>1</integer>\n\t\t\t<key>Disc Count</key><integer>1</integer>\n";
        out += "\t\t\t<key>Track Number</key><integer>" + QByteArray::number(id % 20 + 1) + "</integer>\n";
        out += "\t\t\t<key>Track Count</key><integer>20</integer>\n\t\t\t<key>Year</key><integer>1999</integer>\n";
        out += "\t\t\t<key>Date Modified</key><date>2019-03-02T10:11:12Z</date>\n";
        out += "\t\t\t<key>Date Added</key><date>2019-03-02T10:11:12Z</date>\n";
        out += "\t\t\t<key>Bit Rate</key><integer>256</integer>\n\t\t\t<key>Sample Rate</key><integer>44100</integer>\n";
        out += "\t\t\t<key>Play Count</key><integer>" + QByteArray::number(id % 50) + "</integer>\n";
        out += "\t\t\t<key>Play Date</key><integer>3600000000</integer>\n";
        out += "\t\t\t<key>Play Date UTC</key><date>2020-01-01T00:00:00Z</date>\n";
        out += "\t\t\t<key>Artwork Count</key><integer>1</integer>\n";
        out += "\t\t\t<key>Persistent ID</key><string>" + QByteArray::number(0xA000000000000ull + id, 16).toUpper() + "</string>\n";
        out += "\t\t\t<key>Track Type</key><string>File</string>\n";
        out += "\t\t\t<key>File Folder Count</key><integer>5</integer>\n\t\t\t<key>Library Folder Count</key><integer>1</integer>\n";
        out += "\t\t\t<key>Name</key><string>" + escapeXml(QString("Song Number %1 – Take").arg(id)) + "</string>\n";
        out += "\t\t\t<key>Artist</key><string>Artist " + QByteArray::number(id % 900) + "</string>\n";
        out += "\t\t\t<key>Album Artist</key><string>Artist " + QByteArray::number(id % 900) + "</string>\n";
        out += "\t\t\t<key>Composer</key><string>Composer &amp; Friends</string>\n";
        out += "\t\t\t<key>Album</key><string>Album " + QByteArray::number(id % 3000) + " (Deluxe Edition)</string>\n";
        out += "\t\t\t<key>Genre</key><string>Jazz</string>\n\t\t\t<key>Kind</key><string>MPEG audio file</string>\n";
        out += "\t\t\t<key>Location</key><string>" + escapeXml(location) + "</string>\n";
        out += "\t\t</dict>\n";
        if (out.size() > (1 << 20))
            flush();
    }
    out += "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
    auto playlist = [&](const QByteArray& name, const QByteArray& id, const QByteArray& extra, int first, int count) {
        out += "\t\t<dict>\n\t\t\t<key>Name</key><string>" + name + "</string>\n";
        out += "\t\t\t<key>Playlist Persistent ID</key><string>" + id + "</string>\n" + extra;
        out += "\t\t\t<key>All Items</key><true/>\n\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
        for (int i = 0; i < count; ++i) {
            out += "\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key><integer>" +
                   QByteArray::number((first + i) % kTracks + 1) + "</integer>\n\t\t\t\t</dict>\n";
            if (out.size() > (1 << 20))
                flush();
        }
        out += "\t\t\t</array>\n\t\t</dict>\n";
    };
    playlist("Library", "00000000LIBRARY0", "\t\t\t<key>Master</key><true/>\n\t\t\t<key>Visible</key><false/>\n", 0, kTracks);
    playlist("Music", kMusicID, "\t\t\t<key>Distinguished Kind</key><integer>4</integer>\n", 0, kMusicItems);
    const int rest = kAllItems - kTracks - kMusicItems;
    for (int p = 0; p < kPlaylists - 2; ++p)
        playlist("Playlist " + QByteArray::number(p), "00000000PLAYL" + QByteArray::number(100 + p),
                 QByteArray(), p * 97, rest / (kPlaylists - 2));
    out += "\t</array>\n</dict>\n</plist>\n";
    flush();
    file.commit();

    for (int id = 1; id <= kMusicItems; ++id) {
        const QString p = trackPath(root, id);
        QDir().mkpath(p.section('/', 0, -2));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
    }
    return path;
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The process's resident memory now, as the system counts it (nothing trimmed first).
qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * qint64(sysconf(_SC_PAGESIZE));
}

// The process's peak resident memory so far (VmHWM: unlike getrusage's figure it starts afresh
// at exec, not at the parent's peak).
long peakResidentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The way the library was read before: pugixml's document of the whole file.
constexpr unsigned pugixmlOptions = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_eol;

bool pugixmlParse(const QString& path)
{
    pugi::xml_document doc;
    return bool(doc.load_file(QFile::encodeName(path).constData(), pugixmlOptions, pugi::encoding_auto));
}

// ---- the peak child: one read in a fresh process ---------------------------------------------

int runPeakChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[3]);
    const bool pugixml = QByteArray(argv[2]) == "pugixml";
    const long before = peakResidentKb();
    bool read = false;
    if (pugixml) {
        read = pugixmlParse(path);
    } else {
        const auto library = QV_iTunesLibrary::readFile(path);
        read = library && library->trackCount() > 0;
    }
    std::printf("peak %ld\n", read ? peakResidentKb() - before : -1L);
    return 0;
}

// ---- the child: the program's start-up, then the phases on their own -------------------------

int runStartupChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quaverly"));
    // The sound server's connection is not the library's cost: render offline.
    QV_ComponentRegistry::shared().registerComponent(
        QV_AudioComponent::halOutput, [] { return std::make_unique<QV_OfflineOutputUnit>(); });
    QV_AudioEngine::shared().setFollowsDefaultDevice(false);
    QV_Program program;
    if (!program.build())
        return 1;
    // The library comes in on the pool; the remembered playlist is listed once it is in (or the
    // start-up is over when there is no library).
    QV_TrackController* tracks = program.tracks();
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    const auto check = [&] {
        if (!tracks->iTunesLibrary().isReading() && (tracks->trackCount() > 0 || !tracks->iTunesLibrary().iTunesLibraryDictionary()))
            loop.quit();
    };
    QObject::connect(tracks, &QV_TrackController::listLoaded, &loop, check);
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(1);
    loop.exec();
    poll.stop();
    std::printf("filled %llu\n", (unsigned long long)tracks->trackCount());
    std::fflush(stdout);
    // What the program holds once started, the library in and the list shown.
    std::printf("resident %lld\n", (long long)residentBytes());
    if (!tracks->iTunesLibrary().iTunesLibraryDictionary()) {
        std::printf("phases 0 0 0\n");
        return 0;
    }

    const QString path = QUrl(QV_IAppsDomain::read().value("iTunesRecentDatabases").toList().value(0).toString()).toLocalFile();
    QElapsedTimer t;
    t.start();
    const auto library = QV_iTunesLibrary::readFile(path);
    const double parseMs = msSince(t);
    const QV_iTunesPlaylist* music = nullptr;
    for (const auto& p : library->playlists())
        if (p->persistentID == kMusicID)
            music = p.get();
    t.restart();
    QList<QV_Track> records = QV_TrackListBuilder::recordsForPlaylist(*library, music->items);
    const double buildMs = msSince(t);
    t.restart();
    qvSortTracks(records, {{"title", true}});
    const double sortMs = msSince(t);
    std::printf("phases %.3f %.3f %.3f\n", parseMs, buildMs, sortMs);
    return 0;
}

// ---- the parent ------------------------------------------------------------------------------

double plistlibParseMs(const QString& path)
{
    QProcess python;
    python.start("python3", {"-c", "import plistlib,sys,time\n"
                                   "f=open(sys.argv[1],'rb'); t=time.perf_counter(); plistlib.load(f)\n"
                                   "print((time.perf_counter()-t)*1000)",
                             path});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toDouble();
}

struct Startup {
    double ms = -1, parseMs = 0, buildMs = 0, sortMs = 0;
    quint64 rows = 0;
    qint64 resident = -1;
};

Startup startOnce(const QString& home)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    Startup result;
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {"--startup-child"});
    QByteArray out;
    while (!out.contains("filled") && child.waitForReadyRead(120000))
        out += child.readAllStandardOutput();
    while (out.indexOf('\n', out.indexOf("filled")) < 0 && child.waitForReadyRead(1000))
        out += child.readAllStandardOutput();
    result.ms = msSince(clock);
    child.waitForFinished(120000);
    out += child.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.value(0) == "filled")
            result.rows = f.value(1).toULongLong();
        if (f.value(0) == "resident")
            result.resident = f.value(1).toLongLong();
        if (f.value(0) == "phases" && f.size() == 4) {
            result.parseMs = f[1].toDouble();
            result.buildMs = f[2].toDouble();
            result.sortMs = f[3].toDouble();
        }
    }
    return result;
}

long peakOfChild(const char* reader, const QString& path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--peak-child", reader, path});
    if (!child.waitForFinished(600000))
        return -1;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("peak "))
            return line.mid(5).toLong();
    return -1;
}

template <typename Work>
double bestOfThreeMs(Work&& work)
{
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, msSince(t));
    }
    return best;
}

// A home whose domain names libraryPath ("" for a home with no library at all).
void prepareHome(const QString& home, const QString& libraryPath)
{
    QDir().mkpath(home + "/.config/Quaverly");
    QDir().mkpath(home + "/.local/share/Quaverly");
    if (!libraryPath.isEmpty())
        QV_PropertyList::writeFile(QVariantMap{{"iTunesRecentDatabases", QVariantList{QUrl::fromLocalFile(libraryPath).toString()}}},
                                   home + "/.config/com.apple.iApps.plist");
    QFile conf(home + "/.config/Quaverly/Quaverly.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write(QByteArray("[General]\nplaylist=") + kMusicID + "\nlastTab=0\n");
    conf.close();
    const QVariantMap sort{{"id", QString(kMusicID)}, {"key", "title"}, {"ascending", true}};
    QV_PropertyList::writeFile(QVariantMap{{"sorts", QVariantList{sort}}, {"songSettings", QVariantList()}},
                               home + "/.local/share/Quaverly/UserSettings.plist");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--startup-child")
        return runStartupChild(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--peak-child")
        return runPeakChild(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path();
    std::fprintf(stderr, "writing a %d-track library...\n", kTracks);
    const QString libraryPath = writeLibrary(root);
    const qint64 fileBytes = QFileInfo(libraryPath).size();
    const QString home = root + "/home";
    prepareHome(home, libraryPath);

    const QString emptyHome = root + "/empty-home";
    prepareHome(emptyHome, QString());

    // Start-up: best of three (the first also warms the page cache); the resident memory is the
    // smallest seen, with the library and without, so a stray page does not count.
    Startup best;
    qint64 residentWith = -1, residentWithout = -1;
    for (int run = 0; run < 3; ++run) {
        const Startup s = startOnce(home);
        if (s.rows > 0 && (best.ms < 0 || s.ms < best.ms))
            best = s;
        if (s.resident > 0 && (residentWith < 0 || s.resident < residentWith))
            residentWith = s.resident;
        const Startup none = startOnce(emptyHome);
        if (none.resident > 0 && (residentWithout < 0 || none.resident < residentWithout))
            residentWithout = none.resident;
    }
    const double pugixmlMs = bestOfThreeMs([&] { pugixmlParse(libraryPath); });
    const double readMs = bestOfThreeMs([&] { QV_iTunesLibrary::readFile(libraryPath); });
    std::printf("startup_50k_library_ms: %.1f ms (rows listed: %llu)\n", best.ms, (unsigned long long)best.rows);
    std::printf("startup_parse_ms: %.1f ms\nstartup_build_records_ms: %.1f ms\nstartup_sort_ms: %.1f ms\n",
                best.parseMs, best.buildMs, best.sortMs);
    std::printf("pugixml_parse_ms: %.1f ms (the document alone, same file, same run)\n", pugixmlMs);
    if (best.ms > 0)
        std::printf("startup_50k_vs_pugixml_parse_ratio: %.3f (goal <= 1.2)\n", best.ms / pugixmlMs);
    std::printf("library_read_ms: %.1f ms\nlibrary_read_vs_pugixml_parse_ratio: %.3f\n", readMs, readMs / pugixmlMs);
    const double plistlibMs = plistlibParseMs(libraryPath);
    std::printf("plistlib_parse_ms: %.1f ms\n", plistlibMs);
    if (plistlibMs > 0 && best.ms > 0)
        std::printf("startup_vs_plistlib_parse_ratio: %.3f (goal <= 0.25)\n", best.ms / plistlibMs);

    // Memory against the file: what the started program holds for the library, and the peak of
    // reading it in a fresh process.
    std::printf("library_file_mb: %.1f MB\n", fileBytes / 1e6);
    if (residentWith > 0 && residentWithout > 0) {
        const qint64 added = residentWith - residentWithout;
        std::printf("library_resident_after_startup_mb: %.1f MB (program %.1f MB, without a library %.1f MB)\n",
                    added / 1e6, residentWith / 1e6, residentWithout / 1e6);
        std::printf("library_resident_after_startup_vs_file_ratio: %.3f (goal <= 1)\n", double(added) / double(fileBytes));
    }
    const qint64 heapBefore = heapInUse();
    auto library = QV_iTunesLibrary::readFile(libraryPath);
    std::printf("library_heap_held_mb: %.1f MB (heap the held library takes)\n", (heapInUse() - heapBefore) / 1e6);
    const long peakKb = peakOfChild("stream", libraryPath);
    const long pugixmlPeakKb = peakOfChild("pugixml", libraryPath);
    std::printf("library_parse_peak_mb: %.1f MB (peak resident growth while reading, fresh process)\n", peakKb / 1024.0);
    std::printf("library_parse_peak_vs_file_ratio: %.3f (goal <= 2)\n", peakKb * 1024.0 / double(fileBytes));
    std::printf("pugixml_parse_peak_vs_file_ratio: %.3f\n", pugixmlPeakKb * 1024.0 / double(fileBytes));

    // Building the music playlist's records against a bare stat loop over the same files.
    const QV_iTunesPlaylist* music = nullptr;
    for (const auto& p : library->playlists())
        if (p->persistentID == kMusicID)
            music = p.get();
    std::vector<QByteArray> paths;
    for (qint64 id : music->items)
        paths.push_back(QFile::encodeName(QUrl(library->trackForID(id)->location).path()));
    double buildMs = 1e18, statMs = 1e18;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        const QList<QV_Track> records = QV_TrackListBuilder::recordsForPlaylist(*library, music->items);
        buildMs = std::min(buildMs, msSince(t));
        if (records.size() != kMusicItems || records.last()->inode() == QV_TrackRecord::placeholderInode)
            std::fprintf(stderr, "playlist build gave %lld records\n", (long long)records.size());
        t.restart();
        int found = 0;
        for (const QByteArray& p : paths) {
            struct stat info {};
            found += ::stat(p.constData(), &info) == 0;
        }
        statMs = std::min(statMs, msSince(t));
        if (found != kMusicItems)
            std::fprintf(stderr, "stat found %d files\n", found);
    }
    std::printf("playlist_build_ms: %.1f ms (30,000 records, every core)\nstat_loop_ms: %.1f ms\n", buildMs, statMs);
    std::printf("playlist_build_vs_stat_ratio: %.2f\n", buildMs / statMs);
    return 0;
}
