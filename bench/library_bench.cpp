// Start-up with a large iTunes library, the memory the held library takes, and building the
// records of a large playlist, each against a reference measured in the same run.
//
// The bench writes a 50,000-track library (about 25 keys per track, percent-escaped locations,
// 200 playlists with 300,000 items in all, the music playlist holding 30,000 items whose files
// exist) into a temporary home, then:
// - starts itself as the program (the real window layout, QV_Program) with that home, the music
//   playlist remembered and sorted by title, and times process start to the filled track table;
//   the child then times parsing, building the records and sorting on their own;
// - times Python's plistlib parsing the same file;
// - measures the heap the held library takes against the file's size;
// - builds the 30,000 records (a stat for every file) against a bare stat loop over the same paths.
//
// Lines: startup_50k_library_ms, startup_parse_share, startup_build_share, startup_sort_share,
// plistlib_parse_ms, startup_vs_plistlib_parse_ratio, library_file_mb, library_resident_mb,
// library_resident_vs_file_ratio, library_parse_peak_mb, playlist_build_ms, stat_loop_ms, playlist_build_vs_stat_ratio.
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
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

// ---- the child: the program's start-up, then the phases on their own -------------------------

int runStartupChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quaverly"));
    // The sound server's connection is not the library's cost: render offline.
    QV_ComponentRegistry::shared().registerComponent(
        QVAudioComponent::halOutput, [] { return std::make_unique<QV_OfflineOutputUnit>(); });
    QV_AudioEngine::shared().setFollowsDefaultDevice(false);
    QV_Program program;
    if (!program.build())
        return 1;
    // build() ran the start-up sequence: the remembered playlist is listed now.
    std::printf("filled %llu\n", (unsigned long long)program.tracks()->trackCount());
    std::fflush(stdout);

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
        if (f.value(0) == "phases" && f.size() == 4) {
            result.parseMs = f[1].toDouble();
            result.buildMs = f[2].toDouble();
            result.sortMs = f[3].toDouble();
        }
    }
    if (result.rows == 0)
        result.ms = -1;
    return result;
}

void prepareHome(const QString& home, const QString& libraryPath)
{
    QDir().mkpath(home + "/.config/Quaverly");
    QDir().mkpath(home + "/.local/share/Quaverly");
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

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path();
    std::fprintf(stderr, "writing a %d-track library...\n", kTracks);
    const QString libraryPath = writeLibrary(root);
    const qint64 fileBytes = QFileInfo(libraryPath).size();
    const QString home = root + "/home";
    prepareHome(home, libraryPath);

    // Start-up: best of three (the first also warms the page cache).
    Startup best;
    for (int run = 0; run < 3; ++run) {
        const Startup s = startOnce(home);
        if (s.ms > 0 && (best.ms < 0 || s.ms < best.ms))
            best = s;
    }
    const double plistlibMs = plistlibParseMs(libraryPath);
    const double phases = best.parseMs + best.buildMs + best.sortMs;
    std::printf("startup_50k_library_ms: %.1f ms (rows listed: %llu)\n", best.ms, (unsigned long long)best.rows);
    std::printf("startup_parse_ms: %.1f ms\nstartup_build_records_ms: %.1f ms\nstartup_sort_ms: %.1f ms\n",
                best.parseMs, best.buildMs, best.sortMs);
    if (best.ms > 0)
        std::printf("startup_parse_share: %.2f\nstartup_build_share: %.2f\nstartup_sort_share: %.2f\n"
                    "startup_other_share: %.2f\n",
                    best.parseMs / best.ms, best.buildMs / best.ms, best.sortMs / best.ms,
                    std::max(0.0, 1.0 - phases / best.ms));
    std::printf("plistlib_parse_ms: %.1f ms\n", plistlibMs);
    if (plistlibMs > 0 && best.ms > 0)
        std::printf("startup_vs_plistlib_parse_ratio: %.3f (goal <= 0.25)\n", best.ms / plistlibMs);

    // The held library against the file.
    malloc_trim(0);
    const qint64 before = heapInUse();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    auto library = QV_iTunesLibrary::readFile(libraryPath);
    getrusage(RUSAGE_SELF, &usage);
    malloc_trim(0);
    const qint64 held = heapInUse() - before;
    std::printf("library_file_mb: %.1f MB\nlibrary_resident_mb: %.1f MB (heap held after the parse)\n",
                fileBytes / 1e6, held / 1e6);
    std::printf("library_parse_peak_mb: %.1f MB (peak resident growth while parsing; the document is freed)\n",
                (usage.ru_maxrss - peakBefore) / 1024.0);
    std::printf("library_resident_vs_file_ratio: %.3f (goal <= 1)\n", double(held) / double(fileBytes));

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
