// Listing the subfolders of a folder of 100,000 entries (90,000 files, 10,000 folders) the way the
// folder outline and the browser do (only real, visible folders; natural order; whether each has
// subfolders of its own), against Qt's own sorted folder listing (QDir::entryList, which does not
// look inside the folders) and a bare readdir() pass, in the same run. Median of five runs each.
//
// Prints: folder_listing_seconds, qdir_entrylist_seconds, readdir_seconds,
// folder_listing_vs_qdir_ratio (ours over QDir's), folder_listing_vs_readdir_ratio.
#include "library/QV_FolderItemListing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int fileCount = 90000;
constexpr int folderCount = 10000;
constexpr int runs = 5;

double medianSeconds(const std::function<size_t()>& work, size_t expected)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        size_t got = work();
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (got != expected)
            std::fprintf(stderr, "listed %zu entries, expected %zu\n", got, expected);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // In memory where possible, so the figures are about listing, not about the disk.
    QTemporaryDir dir(QDir("/dev/shm").exists() ? "/dev/shm/qv-bench-XXXXXX" : QDir::tempPath() + "/qv-bench-XXXXXX");
    if (!dir.isValid())
        return 1;
    QByteArray base = QFile::encodeName(dir.path());
    for (int i = 0; i < fileCount; ++i) {
        int fd = ::open(base + "/Track " + QByteArray::number(i) + ".mp3", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    for (int i = 0; i < folderCount; ++i)
        ::mkdir(base + "/Session " + QByteArray::number(i), 0755);

    const QString path = dir.path();
    const QV_NativePath native = QV_NativePath::fromText(path);
    double ours = medianSeconds([&] { return QV_FolderItemListing::list(native).size(); }, folderCount);
    double qdir = medianSeconds([&] {
        return size_t(QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase).size());
    }, folderCount);
    double bare = medianSeconds([&] {
        size_t folders = 0;
        if (DIR* d = opendir(base.constData())) {
            while (const dirent* e = readdir(d))
                if (e->d_type == DT_DIR && e->d_name[0] != '.')
                    ++folders;
            closedir(d);
        }
        return folders;
    }, folderCount);

    std::printf("folder_listing_seconds: %.4f s\n", ours);
    std::printf("qdir_entrylist_seconds: %.4f s\n", qdir);
    std::printf("readdir_seconds: %.4f s\n", bare);
    std::printf("folder_listing_vs_qdir_ratio: %.2f\n", ours / qdir);
    std::printf("folder_listing_vs_readdir_ratio: %.2f\n", ours / bare);
    return 0;
}
