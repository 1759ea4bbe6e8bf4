#pragma once
// The player on the desktop's session bus under org.mpris.MediaPlayer2.quaverly, so media keys,
// the lock screen and the desktop's media widget can see and control it. Every command triggers
// the playback core's own commands (play/pause, next song, previous song) or asks the core for
// the seek the position bar makes, so the player behaves the same whichever way it is driven;
// what the desktop is told follows the core's signals.
#include "library/record/QV_TrackRecord.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class QAction;
class QWidget;
class QV_AudioController;

struct QV_MprisControls {
    QPointer<QV_AudioController> audio;
    QPointer<QWidget> mainWindow;
    QPointer<QAction> quit;
    QPointer<QAction> shuffle; // the queue's checkable shuffle toggle
};

class QV_MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.quaverly";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    explicit QV_MprisService(const QV_MprisControls& controls, QObject* parent = nullptr);
    ~QV_MprisService() override;

    // Registers on the bus; false (and nothing happens) when there is no session bus.
    bool registerOn(QDBusConnection connection);

    // --- what the two interfaces ask for ---
    void raise();
    void quit();
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong offsetMicroseconds);
    void setPosition(const QString& trackID, qlonglong positionMicroseconds);
    // A file: address is handed on to be opened and played; any other address is ignored.
    void openUri(const QString& uri);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double volume() const;
    void setVolume(double volume);
    // The practice speed as the protocol's rate (1.0 is 100 %), within the speed range. A rate
    // of 0 pauses, as the protocol asks; others are held to the range.
    double rate() const;
    void setRate(double rate);
    static double minimumRate();
    static double maximumRate();
    // "Track" while an A-B loop plays, else "None". Setting "None" clears a playing loop; the
    // other values cannot make a loop without its two ends and are ignored.
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    bool shuffle() const;
    void setShuffle(bool shuffle);
    bool canPlay() const;
    bool canSeek() const;
    bool canGoNext() const;
    bool canGoPrevious() const;

signals:
    void openRequested(const QStringList& paths);

private:
    void refresh();
    void announceSeek();
    void trigger(const char* command) const;
    void emitChanged(const QString& interface, const QVariantMap& changed);
    // Gives the current song its own track id (and art file) the first time it is seen, so
    // every answer names a song the same way, whether or not the poll has run since it loaded.
    void followCurrentTrack() const;
    QString currentTrackPath() const;
    QString writeArtwork() const;
    uint64_t framesForMicroseconds(qlonglong us) const;

    QV_MprisControls _c;
    QDBusConnection _connection;
    QString _lastStatus;
    QVariantMap _lastMetadata;
    double _lastVolume = -1;
    double _lastRate = -1;
    QString _lastLoopStatus;
    bool _lastShuffle = false;
    mutable QV_Track _shownTrack;
    mutable quint64 _trackSerial = 0;
    mutable QString _artPath;
};
