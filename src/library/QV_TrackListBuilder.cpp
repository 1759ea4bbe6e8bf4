#include "library/QV_TrackListBuilder.h"

#include "library/QV_AudioFileProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/stat.h>

#include <optional>
#include <vector>

namespace QV_TrackListBuilder {

QString inodeForPath(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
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

namespace {

QV_Track recordForTrack(const QV_iTunesTrack& track, qint64 order)
{
    QV_Track record = QV_TrackRecord::create();
    record->setOrder(order);
    QString path;
    if (!track.location.isNull()) {
        const QUrl url = urlForLocation(track.location);
        record->setFileURL(url);
        // Only a file URL names a file here; any other address gets the placeholder inode.
        if (url.isLocalFile())
            path = url.path();
    }
    record->setInode(inodeForPath(path));
    const std::optional<QUrl> url = record->fileURL();
    record->setTitle(!track.name.isNull() ? track.name : (url ? url->fileName() : QString()));
    record->setArtist(!track.artist.isNull() ? track.artist : QString(QLatin1String("")));
    record->setAlbum(!track.album.isNull() ? track.album : QString(QLatin1String("")));
    record->setDurationSeconds(track.totalTime ? float(*track.totalTime) / 1000.0f : 0.0f);
    return record;
}

// Runs work(begin, end) over [0, count) in blocks on the global pool; returns when all are done.
template <typename Work>
void inBlocks(qsizetype count, qsizetype blockSize, QThreadPool* pool, Work work)
{
    std::vector<std::pair<qsizetype, qsizetype>> blocks;
    for (qsizetype begin = 0; begin < count; begin += blockSize)
        blocks.emplace_back(begin, std::min(count, begin + blockSize));
    QtConcurrent::blockingMap(pool, blocks, [&](const std::pair<qsizetype, qsizetype>& block) {
        work(block.first, block.second);
    });
}

} // namespace

QList<QV_Track> recordsForPlaylist(const QV_iTunesLibrary& library, const QV_PlaylistItemArray& items)
{
    const qsizetype count = qsizetype(items.size());
    std::vector<QV_Track> built(static_cast<size_t>(count));
    inBlocks(count, 256, QThreadPool::globalInstance(), [&](qsizetype begin, qsizetype end) {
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

QList<QV_Track> recordsForFolder(const QUrl& folder, int threads, const std::atomic<bool>* cancelled)
{
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    // Only the folder's own entries, hidden ones left out; System lets FIFOs, sockets, devices
    // and dangling links through here so that the probe, which opens regular files only, is
    // what turns them away.
    const QDir dir(folder.toLocalFile());
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    const qsizetype count = entries.size();
    std::vector<QV_Track> built(static_cast<size_t>(count));

    QThreadPool ownPool;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (threads > 0) {
        ownPool.setMaxThreadCount(threads);
        pool = &ownPool;
    }
    inBlocks(count, 4, pool, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end && !isCancelled(); ++i) {
            const QString path = entries[i].absoluteFilePath();
            std::optional<QV_AudioFileProbe> file = QV_AudioFileProbe::open(path);
            if (!file)
                continue;
            QV_Track record = trackObjectForFileIDAtURL(*file, QUrl::fromLocalFile(path));
            record->setInode(inodeForPath(path));
            file->close();
            built[size_t(i)] = std::move(record);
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
