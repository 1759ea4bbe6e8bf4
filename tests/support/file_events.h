#pragma once
// Records, in order, the names of files that appear in a folder: created, renamed into it, or
// closed after writing (inotify), so a test can check the order in which a program wrote its files.
#include <QString>
#include <QStringList>

namespace qvtest {

class FileEvents {
public:
    explicit FileEvents(const QString& folder);
    ~FileEvents();
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    // The names that arrived since the last call (one entry per event).
    QStringList takeArrivals();

private:
    int _fd = -1;
};

} // namespace qvtest
