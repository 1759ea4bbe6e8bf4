#pragma once
// Tells when an entry of one of the given names is made in a folder (created, or moved in),
// through inotify on the main thread. Entries of other names cost a look at the event's name and
// nothing more; and after each look the watch rests a second before it looks again (what was made
// meanwhile waits in the kernel's queue), so a folder busy with other programs' files (/dev/shm)
// wakes the program at most about once a second, and a quiet one never.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QSocketNotifier;

class QV_CreatedNameWatch : public QObject {
    Q_OBJECT
public:
    QV_CreatedNameWatch(const QString& folder, const QStringList& names, QObject* parent = nullptr);
    ~QV_CreatedNameWatch() override;

    // False when the folder could not be watched (it does not exist, or inotify is not there).
    bool isWatching() const { return _watch >= 0; }

signals:
    void created(const QString& name);

private:
    void readEvents();

    QStringList _names;
    int _fd = -1;
    int _watch = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    QTimer _rest;
};
