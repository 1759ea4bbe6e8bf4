// Start-up with large settings files: the whole program built in this process, from its first
// controller to "did finish launching", over settings folders holding many equalizer presets,
// many folders, or a large per-song settings file. The reference, measured in the same run, is
// the plain in-process read of the same files by the property-list reader; the figures are the
// start-up time the files add (over an empty settings folder) against that read. Start-up that
// grows as fast as the files' size keeps the ratios flat from the small case to the large one.
//
// Prints per case: startup_<case>_ms, startup_empty_beside_<case>_ms (the empty folder's
// start-up measured in turn with the case's, so both see the same moment of the machine),
// read_<case>_ms (the reference), startup_<case>_extra_vs_read_ratio; then startup_empty_ms and the
// growth ratios startup_100k_vs_10k_folders_extra_ratio and startup_100k_vs_10k_presets_extra_ratio
// (10 for start-up that grows with the files, 100 for start-up that grows with their square), and
// the same growth against the growth of the reading itself, *_extra_vs_read_growth_ratio (1 for
// start-up that grows as the reading of the same files does).
//
// The first start-up in the process pays once for what later ones find ready (fonts, plugins,
// collation data), so one start-up runs before anything is measured; and a small case's extra
// time is a few milliseconds, so its baseline is the empty start-up measured beside it, not one
// measured minutes earlier.
#include "app/QV_Program.h"
#include "platform/plist/QV_PropertyList.h"
#include "support/temp_home.cpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <memory>

namespace {

QVariantList presets(int count)
{
    QVariantList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        QVariantList levels;
        for (int band = 0; band < 10; ++band)
            levels.append(double((i + band) % 25) - 12.0);
        list.append(QVariantMap{{"id", i + 100}, {"name", QString("Preset %1").arg(i)}, {"levels", levels}});
    }
    return list;
}

QVariantList folders(const QString& home, int count)
{
    QVariantList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = QString("%1/Music/Folder %2").arg(home).arg(i);
        QDir().mkpath(path);
        list.append(path);
    }
    return list;
}

// About 55 MB of per-song settings and sort orders.
QVariantMap songSettings(int count)
{
    QVariantList settings, sorts;
    settings.reserve(count);
    for (int i = 0; i < count; ++i)
        settings.append(QVariantMap{{"inode", QString::number(1000000 + i)}, {"speed", 80.0 + i % 40}, {"pitch", double(i % 7) * 100}});
    for (int i = 0; i < count / 10; ++i)
        sorts.append(QVariantMap{{"id", QString("/home/someone/Music/List %1").arg(i)}, {"key", "title"}, {"ascending", i % 2 == 0}});
    return QVariantMap{{"songSettings", settings}, {"sorts", sorts}};
}

struct Case {
    const char* name;
    std::function<void(const qvtest::TempHome&)> write;
};

double millisecondsToStart()
{
    QElapsedTimer clock;
    clock.start();
    auto program = std::make_unique<QV_Program>();
    if (!program->build())
        return -1;
    while (!program->hasFinishedLaunching())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    program.reset();
    QCoreApplication::processEvents();
    return ms;
}

double millisecondsToRead(const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString& name : QDir(folder).entryList({"*.plist"}, QDir::Files))
        QV_PropertyList::readFile(folder + "/" + name);
    return double(clock.nsecsElapsed()) / 1e6;
}

constexpr int kRuns = 5;

// The smallest of several runs, so a busy moment of the machine does not count.
template <typename F>
double best(F f)
{
    double least = 1e300;
    for (int i = 0; i < kRuns; ++i)
        least = std::min(least, f());
    return least;
}

// The program's folders are found by the environment: HOME and the XDG folders name home's.
void pointAt(const qvtest::TempHome& home)
{
    qputenv("HOME", home.home().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.dataHome().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.configHome().toLocal8Bit());
}

struct Startups {
    double withFiles = 1e300;
    double empty = 1e300;
};

// Start-up over the case's folder and over an empty one, in turn, the smallest of each.
Startups startupsBeside(const qvtest::TempHome& withFiles)
{
    qvtest::TempHome empty;
    QDir().mkpath(empty.programFolder());
    Startups least;
    for (int i = 0; i < kRuns; ++i) {
        pointAt(empty);
        least.empty = std::min(least.empty, millisecondsToStart());
        pointAt(withFiles);
        least.withFiles = std::min(least.withFiles, millisecondsToStart());
    }
    return least;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Case cases[] = {
        {"10k_presets", [](const qvtest::TempHome& h) { QV_PropertyList::writeFile(presets(10000), h.programFolder() + "/EQPresets.plist"); }},
        {"100k_presets", [](const qvtest::TempHome& h) { QV_PropertyList::writeFile(presets(100000), h.programFolder() + "/EQPresets.plist"); }},
        {"10k_folders", [](const qvtest::TempHome& h) { QV_PropertyList::writeFile(folders(h.home(), 10000), h.programFolder() + "/Folders.plist"); }},
        {"100k_folders", [](const qvtest::TempHome& h) { QV_PropertyList::writeFile(folders(h.home(), 100000), h.programFolder() + "/Folders.plist"); }},
        {"55mb_settings", [](const qvtest::TempHome& h) { QV_PropertyList::writeFile(songSettings(400000), h.programFolder() + "/UserSettings.plist"); }},
    };

    double emptyMs = 0;
    {
        qvtest::TempHome home;
        QDir().mkpath(home.programFolder());
        millisecondsToStart(); // what only the first start-up pays
        emptyMs = best(millisecondsToStart);
    }
    std::printf("startup_empty_ms: %.1f ms\n", emptyMs);
    std::map<std::string, double> extra, read;
    // A case name on the command line runs only that case (for a profiler).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const Case& c : cases) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        qvtest::TempHome home;
        QDir().mkpath(home.programFolder());
        c.write(home);
        const double readMs = best([&] { return millisecondsToRead(home.programFolder()); });
        const Startups startups = startupsBeside(home);
        pointAt(home); // the TempHome objects put the environment back in the order they were made
        extra[c.name] = std::max(0.0, startups.withFiles - startups.empty);
        read[c.name] = readMs;
        std::printf("startup_%s_ms: %.1f ms\n", c.name, startups.withFiles);
        std::printf("startup_empty_beside_%s_ms: %.1f ms\n", c.name, startups.empty);
        std::printf("read_%s_ms: %.1f ms\n", c.name, readMs);
        std::printf("startup_%s_extra_vs_read_ratio: %.2f\n", c.name, extra[c.name] / std::max(readMs, 0.1));
        std::fflush(stdout);
    }
    for (const char* kind : {"folders", "presets"}) {
        const std::string small = std::string("10k_") + kind, large = std::string("100k_") + kind;
        if (!extra.count(small) || !extra.count(large))
            continue;
        const double growth = extra[large] / std::max(extra[small], 0.1);
        std::printf("startup_100k_vs_10k_%s_extra_ratio: %.1f\n", kind, growth);
        std::printf("startup_100k_vs_10k_%s_extra_vs_read_growth_ratio: %.2f (read grew %.1f times)\n", kind,
                    growth / std::max(read[large] / std::max(read[small], 0.1), 0.1), read[large] / std::max(read[small], 0.1));
    }
    return 0;
}
