#include "library/QV_FolderItemListing.h"

#include "platform/threads/QV_BackgroundPool.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the directory stream on every way out.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens a directory for reading. Symbolic links among its entries are never listed (see
// isDirectoryEntry), so a link that points back up the tree cannot lead a listing in circles.
DirHandle openDirectory(const QByteArray& path)
{
    int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return {};
    }
    return DirHandle(dir);
}

// Whether the entry is a real directory (a symbolic link is not, even to one).
bool isDirectoryEntry(DIR* dir, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(info.st_mode);
}

// Calls visit(name) for every listed subfolder of path, in directory order, until it returns false.
template <typename Visit>
void forEachSubfolder(const QV_NativePath& path, Visit visit)
{
    DirHandle dir = openDirectory(path.bytes());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        if (!isDirectoryEntry(dir.get(), entry))
            continue;
        if (!visit(QByteArray(entry->d_name)))
            return;
    }
}

} // namespace

std::vector<QV_FolderItemListing::Entry> QV_FolderItemListing::list(const QV_NativePath& dirPath, bool probeChildren)
{
    // Sorted by the names as shown; names that show alike (bytes that are not UTF-8) by their bytes.
    std::vector<std::pair<QString, QByteArray>> names;
    forEachSubfolder(dirPath, [&](const QByteArray& name) {
        names.emplace_back(QString::fromUtf8(name), name);
        return true;
    });
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        const int order = naturalCompare(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (const auto& name : names) {
        QV_NativePath path = dirPath.childPath(name.second);
        bool sub = probeChildren ? hasSubfolders(path) : true;
        entries.push_back({std::move(path), sub});
    }
    return entries;
}

bool QV_FolderItemListing::listInBackground(QObject* context, const QV_NativePath& dirPath, int quickWaitMs,
                                            std::function<void(const std::vector<Entry>&)> done)
{
    QFuture<std::vector<Entry>> future = QtConcurrent::run(qvBackgroundPool(), [dirPath] { return list(dirPath); });
    // Most folders are read in a millisecond or two: waiting that long spares the view a
    // flicker of an empty expanded row.
    QDeadlineTimer deadline(quickWaitMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QThread::usleep(200);
    if (future.isFinished()) {
        done(future.result());
        return true;
    }
    auto* watcher = new QFutureWatcher<std::vector<Entry>>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(future);
    return false;
}

bool QV_FolderItemListing::hasSubfolders(const QV_NativePath& dirPath)
{
    bool found = false;
    forEachSubfolder(dirPath, [&](const QByteArray&) {
        found = true;
        return false;
    });
    return found;
}

namespace {

// Length of the run of ASCII digits starting at i.
qsizetype digitRun(const QString& s, qsizetype i)
{
    qsizetype j = i;
    while (j < s.size() && s.at(j) >= QLatin1Char('0') && s.at(j) <= QLatin1Char('9'))
        ++j;
    return j - i;
}

// Compares two digit runs by value: leading zeros ignored, then length, then digit by digit.
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

int QV_FolderItemListing::naturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        qsizetype runA = digitRun(a, i), runB = digitRun(b, j);
        if (runA > 0 && runB > 0) {
            int c = compareNumbers(QStringView(a).mid(i, runA), QStringView(b).mid(j, runB));
            if (c != 0)
                return c;
            i += runA;
            j += runB;
            continue;
        }
        QChar ca = a.at(i).toCaseFolded(), cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return a.compare(b);
}

QString QV_FolderItemListing::withoutTrailingSlash(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}
