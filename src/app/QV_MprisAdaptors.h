/*
 * Maps D-Bus property reads, writes and method calls onto plain calls of one shared service
 * object. Qt finds the properties and public slots through the meta-object, so their names and
 * argument types are the bus interface itself and can't be renamed like ordinary C++ members. The
 * adaptors keep no playback state and declare no signals: the service compares values and sends
 * its change messages itself.
 */
#pragma once
// The two interfaces of the desktop's media-player protocol, as thin adaptors over
// QV_MprisService, which does the work.
#include "app/QV_AudioMimeTypes.h"
#include "app/QV_MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>

// Covers the program as a whole: bringing up its window, quitting and telling what it can open.
// The capability flags and names are constants, so they need no change message.
class QV_MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // The service is the parent, which lets Qt find the adaptor when the service is registered
    // with ExportAdaptors, and deletes it together with the service, so the pointer can't dangle.
    explicit QV_MprisRootAdaptor(QV_MprisService* service) : QDBusAbstractAdaptor(service), _s(service) {}
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quaverly"); }
    QString desktopEntry() const { return QStringLiteral("quaverly"); }
    // Only files on this computer are opened.
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const { return audioMimeTypes(); }
public slots:
    void Raise() { _s->raise(); }
    void Quit() { _s->quit(); }

private:
    QV_MprisService* _s;
};

// Covers playback. The interface name must stay equal to the one the service puts in its own
// signals, or clients would look for changes on the wrong interface.
class QV_MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit QV_MprisPlayerAdaptor(QV_MprisService* service) : QDBusAbstractAdaptor(service), _s(service) {}
    QString playbackStatus() const { return _s->playbackStatus(); }
    QString loopStatus() const { return _s->loopStatus(); }
    void setLoopStatus(const QString& status) { _s->setLoopStatus(status); }
    // The protocol's rate is the practice speed.
    double rate() const { return _s->rate(); }
    void setRate(double rate) { _s->setRate(rate); }
    double minimumRate() const { return QV_MprisService::minimumRate(); }
    double maximumRate() const { return QV_MprisService::maximumRate(); }
    bool shuffle() const { return _s->shuffle(); }
    void setShuffle(bool shuffle) { _s->setShuffle(shuffle); }
    QVariantMap metadata() const { return _s->metadata(); }
    double volume() const { return _s->volume(); }
    void setVolume(double v) { _s->setVolume(v); }
    qlonglong position() const { return _s->position(); }
    bool canGoNext() const { return _s->canGoNext(); }
    bool canGoPrevious() const { return _s->canGoPrevious(); }
    // Also answers CanPause, since one toggling command does both.
    bool canPlay() const { return _s->canPlay(); }
    bool canSeek() const { return _s->canSeek(); }
    bool canControl() const { return true; }
public slots:
    void Next() { _s->next(); }
    void Previous() { _s->previous(); }
    void Pause() { _s->pause(); }
    void PlayPause() { _s->playPause(); }
    void Stop() { _s->stop(); }
    void Play() { _s->play(); }
    void Seek(qlonglong offset) { _s->seek(offset); }
    // The track arrives as an object path and is compared as text with the path of the current
    // song, so it must be the one given out in Metadata.
    void SetPosition(const QDBusObjectPath& track, qlonglong position) { _s->setPosition(track.path(), position); }
    void OpenUri(const QString& uri) { _s->openUri(uri); }

private:
    QV_MprisService* _s;
};
