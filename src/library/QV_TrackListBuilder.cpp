#include "library/QV_TrackListBuilder.h"

#include "platform/audio/QV_AudioFileProbe.h"
#include "platform/threads/QV_BackgroundPool.h"
#include "platform/threads/QV_ParallelBlocks.h"

#include <QCollator>
#include <QThreadPool>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace QV_TrackListBuilder {

QString inodeForPath(const QString& path)
{
    return inodeForPath(QV_NativePath::fromText(path));
}

QString inodeForPath(const QV_NativePath& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0)
        return QV_TrackRecord::placeholderInode;
    return QString::number(quint64(info.st_ino));
}

QUrl urlForLocation(const QString& location)
{
    QUrl url(location);
    if (url.isLocalFile() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    return url;
}

QV_NativePath otherFormOfMissingPath(const QV_NativePath& path)
{
    // Only a name that is text has Unicode forms; other bytes are left as they are.
    const QString text = QString::fromUtf8(path.bytes());
    if (text.toUtf8() != path.bytes())
        return {};
    for (const QString::NormalizationForm form : {QString::NormalizationForm_C, QString::NormalizationForm_D}) {
        const QV_NativePath other = QV_NativePath::fromText(text.normalized(form));
        struct stat info {};
        if (!(other == path) && ::lstat(other.constData(), &info) == 0)
            return other;
    }
    return {};
}

namespace {

QV_Track recordForTrack(const QV_iTunesTrack& track, qint64 order)
{
    QV_Track record = QV_TrackRecord::create();
    record->setOrder(order);
    QV_NativePath path;
    if (!track.location.isNull()) {
        QUrl url = urlForLocation(track.location);
        // Only a file URL names a file here; any other address gets the placeholder inode. The
        // URL's escapes are the name's bytes ("caf%E9.mp3" is a Latin-1 name, not text).
        path = QV_NativePath::fromFileURL(url);
        if (!path.isEmpty() && inodeForPath(path) == QV_TrackRecord::placeholderInode) {
            if (const QV_NativePath other = otherFormOfMissingPath(path); !other.isEmpty()) {
                path = other;
                url = other.fileURL();
            }
        }
        record->setFileURL(url);
    }
    record->setInode(inodeForPath(path));
    const std::optional<QUrl> url = record->fileURL();
    record->setTitle(!track.name.isNull() ? track.name : (url ? url->fileName() : QString()));
    record->setArtist(!track.artist.isNull() ? track.artist : QString(QLatin1String("")));
    record->setAlbum(!track.album.isNull() ? track.album : QString(QLatin1String("")));
    record->setDurationSeconds(track.totalTime ? float(*track.totalTime) / 1000.0f : 0.0f);
    return record;
}

} // namespace

QList<QV_Track> recordsForPlaylist(const QV_iTunesLibrary& library, const QV_PlaylistItemArray& items)
{
    const qsizetype count = qsizetype(items.size());
    std::vector<QV_Track> built(static_cast<size_t>(count));
    QV_ParallelBlocks::run(count, 256, QThreadPool::globalInstance(), [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            if (const QV_iTunesTrack* track = library.trackForID(items[size_t(i)]))
                built[size_t(i)] = recordForTrack(*track, i + 1);
    });
    QList<QV_Track> records;
    records.reserve(count);
    for (QV_Track& record : built)
        if (record)
            records.append(std::move(record));
    return records;
}

QV_Track trackObjectForFileIDAtURL(const QV_AudioFileProbe& fileID, const QUrl& url)
{
    QV_Track record = QV_TrackRecord::create();
    record->setFileURL(url);
    // Tags first; with no metadata index on this platform the file name comes next.
    const QString title = fileID.title();
    record->setTitle(!title.isNull() ? title : url.fileName());
    const QString artist = fileID.artist();
    record->setArtist(!artist.isNull() ? artist : QString(QLatin1String("")));
    const QString album = fileID.album();
    record->setAlbum(!album.isNull() ? album : QString(QLatin1String("")));
    record->setDurationSeconds(float(fileID.approximateDurationSeconds().value_or(0.0)));
    return record;
}

QV_Track recordForFile(const QV_NativePath& path)
{
    std::optional<QV_AudioFileProbe> file = QV_AudioFileProbe::open(path);
    if (!file)
        return {};
    QV_Track record = trackObjectForFileIDAtURL(*file, path.fileURL());
    record->setInode(inodeForPath(path));
    file->close();
    return record;
}

namespace {

// The folder's own entries but the hidden ones, by their bytes, in name order: letter case aside
// first, as the file manager sorts, then by the bytes so the order is always the same.
// FIFOs, sockets, devices and dangling links are listed too; the probe, which opens regular files
// only, is what turns them away.
std::vector<QV_NativePath> folderEntries(const QV_NativePath& folder)
{
    std::vector<QV_NativePath> entries;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return entries;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            entries.push_back(folder.childPath(QByteArray(entry->d_name)));
    ::closedir(dir);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(entries.size());
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i)
        keys.emplace_back(QString::fromUtf8(entries[size_t(i)].fileName()), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : entries[size_t(a.second)].bytes() < entries[size_t(b.second)].bytes();
    });
    std::vector<QV_NativePath> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(entries[size_t(key.second)]));
    return sorted;
}

} // namespace

QList<QV_Track> recordsForFolder(const QUrl& folder, int threads, const std::atomic<bool>* cancelled)
{
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    const std::vector<QV_NativePath> entries = folderEntries(QV_NativePath::fromFileURL(folder));
    const qsizetype count = qsizetype(entries.size());
    std::vector<QV_Track> built(static_cast<size_t>(count));

    // The scan itself runs on a background thread; the caller takes blocks too, so `threads`
    // counts it. Idle background threads help; Qt's global pool is left to the painting.
    QThreadPool ownPool;
    QThreadPool* pool = qvBackgroundPool();
    int helpers = pool->maxThreadCount() - 1;
    if (threads > 0) {
        ownPool.setMaxThreadCount(std::max(1, threads - 1));
        pool = &ownPool;
        helpers = threads - 1;
    }
    QV_ParallelBlocks::run(count, 4, pool, helpers, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end && !isCancelled(); ++i) {
            built[size_t(i)] = recordForFile(entries[size_t(i)]);
        }
    });

    QList<QV_Track> records;
    if (isCancelled())
        return records;
    qint64 counter = 0;
    for (QV_Track& record : built) {
        if (!record)
            continue;
        record->setOrder(++counter);
        records.append(std::move(record));
    }
    return records;
}

} // namespace QV_TrackListBuilder
