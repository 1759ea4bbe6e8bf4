#pragma once
// Where the program's own files currently cannot be written, and why: the settings store, the
// user defaults and the practice journal report a failed save here and clear it when a save
// succeeds, so the main window can tell the user once, in one place, and take the message away
// when saving works again.
//
// Main thread only.
#include <QMap>
#include <QObject>
#include <QString>

// Why no file can be made in `folder`, in the system's words ("Read-only file system", "Not a
// directory"), found by trying; `otherwise` when a file can be made there (the failure lay in
// writing it: a full disk, a size limit).
QString qvWhyFolderIsNotWritable(const QString& folder, const QString& otherwise);

class QV_WriteProblems : public QObject {
    Q_OBJECT
public:
    static QV_WriteProblems& shared();

    // What a store keeps, for the words the user reads.
    enum class Kept { settings, journal };

    // `store` (a name of the caller's own) could not write into `folder` for `reason` (the
    // system's words). Replaces that store's earlier report.
    void report(const QString& store, const QString& folder, const QString& reason, Kept kept = Kept::settings);
    // The store's last save succeeded.
    void clear(const QString& store);

    // What the user reads: empty while everything saves; otherwise the folders that cannot be
    // written and why, and that the program keeps trying.
    QString message() const;

signals:
    // The message changed (it is not sent again while a failing save fails the same way).
    void changed();

private:
    struct Problem {
        QString folder;
        QString reason;
        Kept kept = Kept::settings;
        bool operator==(const Problem&) const = default;
    };
    // The folders (and reasons) where what `kept` names cannot be saved, joined for a sentence.
    QString placesOf(Kept kept) const;
    void setProblems(const QMap<QString, Problem>& problems);

    QMap<QString, Problem> _problems;
};
