/*
 * Carries out an export: qvExport() creates a temporary file, loads the song into a store, has it
 * rendered and encoded, then flushes and renames the file. renderAndWrite() picks the audio to
 * render and writeInto() joins the renderer to the file writer. Each stage hands back a
 * QV_ExportOutcome, from which qvExport() decides whether the temporary file is renamed or
 * deleted. QV_ExportJob runs this on a worker thread that posts progress and result back as queued
 * calls; only _cancelled and _permille, both atomic, are shared directly.
 */
#include "export/QV_ExportJob.h"

#include "audio/engine/QV_SampleLoader.h"
#include "export/QV_AudioFileWriter.h"
#include "export/QV_LoopRepeats.h"
#include "platform/audio/QV_StatusMeaning.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("QV_ExportJob", text);
}

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the user reads when the file could not be made or written, for the system's error.
QString writeFailure(int error, const QString& target)
{
    const QFileInfo file(target);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return tr("There is not enough free space on the disk to export “%1”.").arg(file.fileName());
    case EACCES:
    case EPERM:
    case EROFS:
        return tr("Quaverly cannot write to the folder “%1” (%2). Choose another folder.").arg(folder, systemWords(error));
    case ENOENT:
    case ENOTDIR:
        return tr("The folder “%1” does not exist.").arg(folder);
    default:
        return tr("“%1” could not be written (%2).").arg(file.fileName(), systemWords(error));
    }
}

// A hidden file of our own beside the target, made with the user's usual permissions; its
// path, or empty with errno set.
QString createTemporaryBeside(const QString& target)
{
    const QFileInfo file(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // "Song.flac" gives a name like ".Song.flac.0012ab34.part", the number padded to eight hex
        // digits.
        const QString name = QStringLiteral(".%1.%2.part")
                                 .arg(file.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString path = QDir(file.absolutePath()).filePath(name);
        // O_EXCL makes open() fail on a name already taken, so no existing file is ever reused;
        // only that failure is worth another random name. The user's umask narrows 0666.
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// Flushes the finished file to the disk, so the rename never leaves an empty file under the
// final name after a power cut. 0 or errno.
int flushToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is saved before close() can overwrite it.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result == EINVAL ? 0 : result; // a file system without fsync has nothing to flush
}

// FFmpeg's error as errno where it is one.
int errnoOf(int avError)
{
    // AVERROR(ENOSPC) is -28 and gives 28. FFmpeg's own codes, such as AVERROR_EOF, lie far below
    // -4096 and give 0, which sends encodeFailure() to FFmpeg's wording instead.
    return avError < 0 && avError > -4096 ? -avError : 0;
}

QString encodeFailure(int avError, const QString& target)
{
    if (const int e = errnoOf(avError))
        return writeFailure(e, target);
    return tr("“%1” could not be written (%2).").arg(QFileInfo(target).fileName(), QV_AudioFileWriter::errorText(avError));
}

QV_ExportOutcome failed(const QString& message)
{
    return {QV_ExportOutcome::Failed, message};
}

// Renders frames [startFrame, endFrame) of the store and encodes them into `path`.
QV_ExportOutcome writeInto(const QString& path, QV_SampleStore& store, uint64_t startFrame, uint64_t endFrame,
                           const QV_ExportRequest& request, const std::function<void(double)>& progress,
                           const std::atomic<bool>& cancelled)
{
    QV_AudioFileWriter writer;
    const QMap<QByteArray, QString> tags{
        {"title", qvExportTitle(request.title, request.settings.rate, request.settings.cents)},
        {"artist", request.artist},
        {"album", request.album}};
    int err = writer.open(path, request.format, int(store.audioBufferFormat.mSampleRate), int(store.channelCount()), tags);
    if (err < 0)
        return failed(encodeFailure(err, request.targetPath));
    // The renderer reports only that the sink failed, so the writer's code is kept in err for the
    // message below.
    const auto sink = [&](const float* const* channels, uint32_t frames) {
        err = writer.write(channels, frames);
        return err >= 0;
    };
    // Loading has taken the first tenth of the progress, so half of the rendering shows as 0.1 +
    // 0.9 * 0.5 = 0.55.
    const auto rendered = QV_OfflineRender::render(store, startFrame, endFrame, request.settings, sink,
                                                   [&](double f) { progress(0.1 + 0.9 * f); }, cancelled);
    // finish() is skipped here: the writer's destructor closes the file and qvExport() deletes it.
    if (rendered == QV_OfflineRender::Result::Cancelled)
        return {QV_ExportOutcome::Cancelled, {}};
    if (rendered == QV_OfflineRender::Result::SinkFailed)
        return failed(encodeFailure(err, request.targetPath));
    // The encoder's last packets and the trailer are written here, so a disk can still turn out to
    // be full after all the audio was rendered.
    if ((err = writer.finish()) < 0)
        return failed(encodeFailure(err, request.targetPath));
    return {QV_ExportOutcome::Written, {}};
}

// The part the request names, rendered and encoded into `path`: straight from the song's store,
// or first laid out with its lead-in and repeats.
QV_ExportOutcome renderAndWrite(const QString& path, QV_SampleStore& song, const QV_ExportRequest& request,
                                const std::function<void(double)>& progress, const std::atomic<bool>& cancelled)
{
    // Either a lead-in or a second pass is enough to need the laid-out copy.
    if (request.repeats <= 1 && request.leadInFrames == 0)
        return writeInto(path, song, request.startFrame, request.endFrame, request, progress, cancelled);
    QV_LoopRepeats part;
    part.startFrame = request.startFrame;
    part.endFrame = request.endFrame;
    part.leadInFrames = request.leadInFrames;
    part.repeats = request.repeats;
    QV_SampleStore input;
    if (!part.assemble(song, input)) {
        qvReleaseStore(input);
        return failed(tr("There is not enough memory to export “%1”; choose fewer repeats.")
                          .arg(QFileInfo(request.targetPath).fileName()));
    }
    // Frees the song's memory before the long encoding. qvExport() releases the same store again
    // at its end, so qvReleaseStore() has to accept a store already released.
    qvReleaseStore(song); // only the laid-out part is needed from here on
    // The request's frame numbers count from the song's start and mean nothing in the laid-out
    // part, so all of it is rendered.
    QV_ExportOutcome outcome = writeInto(path, input, 0, UINT64_MAX, request, progress, cancelled);
    qvReleaseStore(input);
    return outcome;
}

} // namespace

QString qvExportTitle(const QString& title, double rate, double cents)
{
    // A rate of 0.8 with 0.3 cents gives "Song (80 %)", as the shift rounds to 0; without a title
    // just "80 %" is left. Negative shifts bring their own minus sign.
    QString changes = QStringLiteral("%1 %").arg(std::lround(rate * 100.0));
    const long roundedCents = std::lround(cents);
    if (roundedCents != 0)
        changes += QStringLiteral(", %1%2 cents").arg(roundedCents > 0 ? QStringLiteral("+") : QString()).arg(roundedCents);
    return title.isEmpty() ? changes : QStringLiteral("%1 (%2)").arg(title, changes);
}

QV_ExportOutcome qvExport(const QV_ExportRequest& request, const std::function<void(double)>& progress,
                          const std::atomic<bool>& cancelled)
{
    progress(0.0);
    // The folder first: a folder that cannot take the file fails before the long part starts.
    const QString temporary = createTemporaryBeside(request.targetPath);
    if (temporary.isEmpty())
        return failed(writeFailure(errno, request.targetPath));
    const QByteArray temporaryName = QFile::encodeName(temporary);

    QV_ExportOutcome outcome;
    QV_SampleStore store;
    bool replaced = false;
    if (const QV_Status status = qvLoadFileIntoStore(store, request.songPath, &replaced); status != 0) {
        outcome = failed(tr("“%1” could not be read: %2 (error %3).")
                             .arg(QFileInfo(request.songPath).fileName(), qvStatusMeaning(status))
                             .arg(status));
    } else if (cancelled.load()) {
        // The loader is not given the cancel flag, so a cancel during loading takes effect here.
        outcome = {QV_ExportOutcome::Cancelled, {}};
    } else {
        progress(0.1);
        outcome = renderAndWrite(temporary, store, request, progress, cancelled);
    }
    qvReleaseStore(store);
    if (outcome.result == QV_ExportOutcome::Written) {
        // rename() replaces an existing target in one step, but only within one file system, which
        // is why the temporary file lies in the target's folder. The cancel flag is no longer
        // looked at from here on, so a late cancel still ends as Written.
        if (const int e = flushToDisk(temporary))
            outcome = failed(writeFailure(e, request.targetPath));
        else if (::rename(temporaryName.constData(), QFile::encodeName(request.targetPath).constData()) != 0)
            outcome = failed(writeFailure(errno, request.targetPath));
    }
    // Also reached when the flush or the rename failed, since both turn the outcome into Failed.
    // Full progress is reported only once the file has its final name.
    if (outcome.result != QV_ExportOutcome::Written)
        ::unlink(temporaryName.constData());
    else
        progress(1.0);
    return outcome;
}

QV_ExportJob::QV_ExportJob(QObject* parent) : QObject(parent)
{
    // Lets the outcome travel through queued signal connections, which copy their arguments by
    // registered type.
    qRegisterMetaType<QV_ExportOutcome>();
}

QV_ExportJob::~QV_ExportJob()
{
    // The worker uses this object, so it must have ended before the members go; destroying a
    // joinable std::thread would also terminate the program. Calls still queued for the object are
    // dropped with it, so finished() is not emitted then.
    cancel();
    join();
}

void QV_ExportJob::join()
{
    // A thread never started or already joined is not joinable, so start(), the finishing call and
    // the destructor can all come here.
    if (_thread.joinable())
        _thread.join();
}

bool QV_ExportJob::start(const QV_ExportRequest& request)
{
    // _running stays true until the queued finishing call has run, so a start just after the
    // worker's last step is still refused.
    if (_running)
        return false;
    join();
    _running = true;
    _cancelled.store(false);
    // No real progress value is -1, so the first report, 0, counts as a change and is sent.
    _permille.store(-1);
    _thread = std::thread([this, request] {
        const auto progress = [this](double fraction) {
            // A fraction of 0.25 gives 250; further reports that also come to 250 are swallowed by
            // the exchange below.
            const int permille = int(std::clamp(fraction, 0.0, 1.0) * 1000.0);
            // Only a change the dialog can show is sent on, so the window is not flooded.
            if (_permille.exchange(permille) != permille)
                QMetaObject::invokeMethod(this, [this, permille] { emit progressed(permille); }, Qt::QueuedConnection);
        };
        const QV_ExportOutcome outcome = qvExport(request, progress, _cancelled);
        // Runs on the object's own thread, because a thread cannot join itself. The wait is short,
        // as posting this call is the last thing the worker does.
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                join();
                // Cleared before the signal, so a slot connected to finished() can start the next
                // export right away.
                _running = false;
                emit finished(outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}
