#pragma once
// One property-list file in the program folder that its owner keeps in memory and writes as the
// settings store writes its own: atomically, about a second after the first unsaved change (a
// stream of edits is still saved within that second), again at the same pace while a write
// fails (the failure stands in QV_WriteProblems meanwhile), and at once when asked at quit.
//
// A file that is there but cannot be read as a property list is not overwritten by the first
// save: read() moves it aside to "NAME (unreadable).plist" first, so what the user had is kept.
//
// Main thread only.
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

class QV_KeptPlistFile : public QObject {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 1000;

    // `fileName` like "Loops.plist"; `contents` gives the value to write when a save runs.
    QV_KeptPlistFile(const QString& fileName, std::function<QVariant()> contents, QObject* parent = nullptr);
    ~QV_KeptPlistFile() override;

    // The folder the file lives in (the program folder; tests point it elsewhere). Empty: no file.
    void setFolder(const QString& folder) { _folder = folder; }
    QString path() const;

    // The file's top-level value; nothing when there is no file or it cannot be read (then it
    // has been moved aside, see above).
    std::optional<QVariant> read();
    // Moves the file aside as read() does with one it cannot read (for a file whose contents
    // its owner cannot use).
    void moveAside();
    // Schedules a save.
    void markChanged();
    bool hasPendingSave() const { return _timer.isActive(); }
    // Writes now if anything is unsaved; true when nothing is left unsaved.
    bool saveNow();
    // Writes now whether or not anything changed (at quit).
    bool saveAlways();

private:
    bool write();

    QString _fileName;
    QString _folder;
    std::function<QVariant()> _contents;
    QTimer _timer;
    bool _dirty = false;
};
