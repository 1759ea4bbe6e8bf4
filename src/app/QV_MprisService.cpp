/*
 * Translates between the media-player protocol and the audio controller. Calls from the bus come
 * in through the adaptors and end in actions or in the controller's setters. In the other
 * direction, signals reach refresh(), which compares the present values with the last known ones
 * and announces the differences, or announceSeek() for jumps; both stay silent until registerOn()
 * has succeeded. Times are microseconds on the bus and frames in the controller, and speed is a
 * factor on the bus and a percentage in the controller. The track serial and artwork file are
 * cached by followCurrentTrack(), which the getters that need them call first.
 */
#include "app/QV_MprisService.h"

#include "app/QV_CommandLine.h"
#include "app/QV_MprisAdaptors.h"
#include "audio/QV_AudioController.h"

#include <QAction>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryFile>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

QV_MprisService::QV_MprisService(const QV_MprisControls& controls, QObject* parent)
    : QObject(parent), _c(controls), _connection(QStringLiteral("none"))
{
    // Both are children of this object, so they need no stored pointers and are exported when it
    // is registered.
    new QV_MprisRootAdaptor(this);
    new QV_MprisPlayerAdaptor(this);
    // The core announces every change, including what the engine does by itself while a song
    // plays (the stop at its end, a loop's jump back), which its clock sees.
    if (_c.audio) {
        connect(_c.audio, &QV_AudioController::transportStateChanged, this, &QV_MprisService::refresh);
        connect(_c.audio, &QV_AudioController::playingChanged, this, &QV_MprisService::refresh);
        connect(_c.audio, &QV_AudioController::positionJumped, this, &QV_MprisService::announceSeek);
        connect(_c.audio, &QV_AudioController::speedChanged, this, &QV_MprisService::refresh);
        connect(_c.audio, &QV_AudioController::loopChanged, this, &QV_MprisService::refresh);
    }
    if (_c.shuffle)
        connect(_c.shuffle, &QAction::toggled, this, &QV_MprisService::refresh);
}

QV_MprisService::~QV_MprisService()
{
    if (_connection.isConnected()) {
        _connection.unregisterService(QString::fromLatin1(kServiceName));
        _connection.unregisterObject(QString::fromLatin1(kObjectPath));
    }
    if (!_artPath.isEmpty())
        QFile::remove(_artPath);
}

bool QV_MprisService::registerOn(QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    // The object comes before the name, so a client that sees the name appear finds the interfaces
    // ready. If the name can't be had, the object is withdrawn and the stored connection stays as
    // it was, which keeps refresh() and announceSeek() silent.
    if (!connection.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    if (!connection.registerService(QString::fromLatin1(kServiceName))) {
        connection.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    _connection = connection;
    // The starting values count as known, so the first refresh() sends just what changed after
    // registration.
    _lastStatus = playbackStatus();
    _lastMetadata = metadata();
    _lastVolume = volume();
    _lastRate = rate();
    _lastLoopStatus = loopStatus();
    _lastShuffle = shuffle();
    return true;
}

void QV_MprisService::raise()
{
    if (QWidget* w = _c.mainWindow) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void QV_MprisService::openUri(const QString& uri)
{
    // The protocol's addresses are always absolute: a bare word is no file of ours.
    if (!uri.contains(QLatin1Char(':')))
        return;
    const QString path = localPathForArgument(uri);
    if (!path.isEmpty())
        emit openRequested({path});
}

void QV_MprisService::quit()
{
    if (_c.quit)
        _c.quit->trigger();
}

void QV_MprisService::trigger(const char* command) const
{
    // Without a controller or an action nothing happens, and a disabled QAction ignores trigger().
    if (QAction* action = _c.audio ? _c.audio->action(command) : nullptr)
        action->trigger();
}

void QV_MprisService::play()
{
    // The command toggles, so the state is tested first: Play while playing would otherwise pause.
    // pause() needs the same test the other way round.
    if (canPlay() && playbackStatus() != QLatin1String("Playing"))
        trigger(QVActionName::playPause);
}

void QV_MprisService::pause()
{
    if (playbackStatus() == QLatin1String("Playing"))
        trigger(QVActionName::playPause);
}

void QV_MprisService::playPause()
{
    trigger(QVActionName::playPause);
}

void QV_MprisService::stop()
{
    pause();
    if (_c.audio && _c.audio->currentTrack())
        _c.audio->seekToFrame(0);
}

void QV_MprisService::next()
{
    trigger(QVActionName::nextSong);
}

void QV_MprisService::previous()
{
    trigger(QVActionName::previousSong);
}

uint64_t QV_MprisService::framesForMicroseconds(qlonglong us) const
{
    // Times at or before the start become frame 0, which also keeps a negative double out of the
    // unsigned conversion. At 44100 Hz, 2000000 microseconds give 88200 frames.
    if (!_c.audio || us <= 0)
        return 0;
    return uint64_t(double(us) / 1e6 * _c.audio->audioBufferFormat().mSampleRate);
}

void QV_MprisService::seek(qlonglong offset)
{
    if (!canSeek())
        return;
    // A desktop may send any offset: the sum saturates instead of wrapping round, so a huge
    // offset forward goes to the next song and a huge one back to the start.
    qlonglong target = 0;
    if (__builtin_add_overflow(position(), offset, &target))
        target = offset > 0 ? std::numeric_limits<qlonglong>::max() : std::numeric_limits<qlonglong>::min();
    // With 441000 frames at 44100 Hz the song ends at 10000000. From 8000000, an offset of 3000000
    // gives 11000000 and goes to the next song; an offset of -9000000 gives -1000000, which
    // becomes frame 0.
    if (target >= qlonglong(double(_c.audio->totalFrames()) / _c.audio->audioBufferFormat().mSampleRate * 1e6)) {
        next(); // the protocol: seeking past the end goes to the next track
        return;
    }
    _c.audio->seekToFrame(framesForMicroseconds(target));
}

void QV_MprisService::setPosition(const QString& trackID, qlonglong us)
{
    // A request naming an earlier song is dropped, so it can't move the song that replaced it.
    // Unlike in seek(), a position past the end is ignored, while one exactly at the end is
    // accepted.
    if (!canSeek() || trackID != currentTrackPath() || us < 0)
        return;
    if (framesForMicroseconds(us) > _c.audio->totalFrames())
        return;
    _c.audio->seekToFrame(framesForMicroseconds(us));
}

QString QV_MprisService::playbackStatus() const
{
    // Stopped means there is no current song; a loaded song that isn't running is Paused, also
    // after stop().
    if (!_c.audio || !_c.audio->currentTrack())
        return QStringLiteral("Stopped");
    return _c.audio->isRunning() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

void QV_MprisService::followCurrentTrack() const
{
    // Runs from const getters, so the cached fields change only when the song does. A change, also
    // to no song, raises the serial and deletes the old artwork file; the early return keeps
    // repeated reads from writing the image again.
    const QV_Track track = _c.audio ? _c.audio->currentTrack() : QV_Track();
    if (track == _shownTrack)
        return;
    _shownTrack = track;
    ++_trackSerial;
    if (!_artPath.isEmpty())
        QFile::remove(_artPath);
    _artPath = track ? writeArtwork() : QString();
}

QString QV_MprisService::currentTrackPath() const
{
    followCurrentTrack();
    // The serial rather than the song identifies the entry: going from A to B and back to A gives
    // three different paths, once each change is noticed.
    return QStringLiteral("/org/quaverly/track/%1").arg(_trackSerial);
}

QVariantMap QV_MprisService::metadata() const
{
    // Must come first: the artwork path read below belongs to the song noticed here.
    followCurrentTrack();
    QVariantMap map;
    if (!_c.audio || !_c.audio->currentTrack()) {
        map.insert(QStringLiteral("mpris:trackid"),
                   QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
        return map;
    }
    const QV_Track track = _c.audio->currentTrack();
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(currentTrackPath())));
    const double rate = _c.audio->audioBufferFormat().mSampleRate;
    if (rate > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(double(_c.audio->totalFrames()) / rate * 1e6));
    map.insert(QStringLiteral("xesam:title"), track->title());
    if (!track->artist().isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{track->artist()});
    if (!track->album().isEmpty())
        map.insert(QStringLiteral("xesam:album"), track->album());
    if (track->fileURL())
        map.insert(QStringLiteral("xesam:url"), track->fileURL()->toString());
    if (!_artPath.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(_artPath).toString());
    return map;
}

qlonglong QV_MprisService::position() const
{
    if (!_c.audio || !_c.audio->currentTrack())
        return 0;
    const double rate = _c.audio->audioBufferFormat().mSampleRate;
    return rate > 0 ? qlonglong(double(_c.audio->heardFrame()) / rate * 1e6) : 0;
}

double QV_MprisService::volume() const
{
    return _c.audio ? double(_c.audio->outputVolume()) : 0.0;
}

void QV_MprisService::setVolume(double v)
{
    if (!_c.audio || !std::isfinite(v))
        return;
    _c.audio->setOutputVolume(float(std::clamp(v, 0.0, 1.0))); // the volume slider follows
}

double QV_MprisService::minimumRate()
{
    return QV_AudioController::kSpeedMinimum / 100.0;
}

double QV_MprisService::maximumRate()
{
    return QV_AudioController::kSpeedMaximum / 100.0;
}

double QV_MprisService::rate() const
{
    // Rounded to whole percent, as setRate() writes it, so a speed of 76 percent reads back as
    // 0.76.
    return _c.audio ? std::round(double(_c.audio->playbackSpeedPct())) / 100.0 : 1.0;
}

void QV_MprisService::setRate(double value)
{
    if (!_c.audio || !std::isfinite(value))
        return;
    // Zero or less pauses and leaves the speed alone. Other values are clamped, then rounded:
    // 0.756 becomes 76 percent if the limits allow it.
    if (value <= 0.0) {
        pause();
        return;
    }
    const double percent = std::round(std::clamp(value, minimumRate(), maximumRate()) * 100.0);
    _c.audio->setPlaybackSpeedPct(float(percent));
}

QString QV_MprisService::loopStatus() const
{
    return _c.audio && _c.audio->isLooping() ? QStringLiteral("Track") : QStringLiteral("None");
}

void QV_MprisService::setLoopStatus(const QString& status)
{
    // Only switching off is taken from the bus: Track and Playlist are ignored, as is None when
    // nothing loops.
    if (status != QLatin1String("None") || !_c.audio || !_c.audio->isLooping())
        return;
    // The loop command clears a loop it made; a loop set another way just stops acting.
    if (_c.audio->loopState() == QV_AudioController::LoopState::Looping)
        trigger(QVActionName::loop);
    else
        _c.audio->setIsLooping(false);
}

bool QV_MprisService::shuffle() const
{
    return _c.shuffle && _c.shuffle->isChecked();
}

void QV_MprisService::setShuffle(bool value)
{
    // trigger() flips the action, so it is called only when the wanted state differs.
    if (_c.shuffle && _c.shuffle->isEnabled() && _c.shuffle->isChecked() != value)
        _c.shuffle->trigger();
}

bool QV_MprisService::canPlay() const
{
    return _c.audio && _c.audio->action(QVActionName::playPause)->isEnabled();
}

bool QV_MprisService::canSeek() const
{
    return _c.audio && _c.audio->currentTrack() && _c.audio->totalFrames() > 0;
}

bool QV_MprisService::canGoNext() const
{
    return _c.audio && _c.audio->action(QVActionName::nextSong)->isEnabled();
}

bool QV_MprisService::canGoPrevious() const
{
    return _c.audio && _c.audio->action(QVActionName::previousSong)->isEnabled();
}

QString QV_MprisService::writeArtwork() const
{
    if (!_c.audio)
        return {};
    const QImage art = _c.audio->albumArtImage();
    if (art.isNull())
        return {};
    // The desktop reads the art from a file. The user's runtime folder is private to them; in
    // the shared temporary folder the file gets a name nobody can have prepared in advance.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    QTemporaryFile file(dir + QStringLiteral("/quaverly-art-XXXXXX.png"));
    // The file must remain for the desktop to read after this object goes, so removal falls to
    // followCurrentTrack() and the destructor, and to the branch below when saving fails.
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    if (!art.save(&file, "PNG")) {
        file.remove();
        return {};
    }
    return file.fileName();
}

void QV_MprisService::refresh()
{
    // Leaving before metadata() also means that no artwork file is written from here while nothing
    // is registered.
    if (!_connection.isConnected())
        return;
    QVariantMap changed;
    const QVariantMap meta = metadata();
    if (meta != _lastMetadata) {
        _lastMetadata = meta;
        changed.insert(QStringLiteral("Metadata"), meta);
        // What can be done next depends on the song, so these flags travel with its metadata.
        changed.insert(QStringLiteral("CanSeek"), canSeek());
        changed.insert(QStringLiteral("CanGoNext"), canGoNext());
        changed.insert(QStringLiteral("CanGoPrevious"), canGoPrevious());
    }
    const QString status = playbackStatus();
    if (status != _lastStatus) {
        _lastStatus = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
        changed.insert(QStringLiteral("CanPlay"), canPlay());
        changed.insert(QStringLiteral("CanPause"), canPlay());
    }
    const double level = volume();
    // Exact comparison is enough: an unchanged level converts to the same double.
    if (level != _lastVolume) {
        _lastVolume = level;
        changed.insert(QStringLiteral("Volume"), level);
    }
    const double speed = rate();
    if (speed != _lastRate) {
        _lastRate = speed;
        changed.insert(QStringLiteral("Rate"), speed);
    }
    const QString loop = loopStatus();
    if (loop != _lastLoopStatus) {
        _lastLoopStatus = loop;
        changed.insert(QStringLiteral("LoopStatus"), loop);
    }
    if (shuffle() != _lastShuffle) {
        _lastShuffle = shuffle();
        changed.insert(QStringLiteral("Shuffle"), _lastShuffle);
    }
    if (!changed.isEmpty())
        emitChanged(kPlayerInterface, changed);
}

// A jump of the position (a seek, a loop going back) is announced; steady playback is not.
void QV_MprisService::announceSeek()
{
    if (!_connection.isConnected())
        return;
    QDBusMessage seeked =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), kPlayerInterface, QStringLiteral("Seeked"));
    seeked << position();
    _connection.send(seeked);
}

void QV_MprisService::emitChanged(const QString& interface, const QVariantMap& changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The order is fixed by the standard Properties interface: interface name, new values, then
    // the names of properties that changed without a value being sent, here none.
    signal << interface << changed << QStringList();
    _connection.send(signal);
}
