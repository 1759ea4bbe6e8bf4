#pragma once
// The subfolder listing shared by the folder outline and the directory browser: a directory's
// own entries, one level deep, that are real directories (not files, not symbolic links, not
// hidden; a folder is listed whatever its name ends in), sorted by name in natural,
// case-insensitive order. Names are the file system's bytes: a folder whose name is not UTF-8
// (Latin-1 "caf\xe9" from an older system) is listed too, shown with a replacement character
// and opened by its bytes. Any error ends the listing quietly with what was read so far. Safe to
// call from any thread (plain POSIX calls, no Qt objects shared).
#include "platform/workspace/QV_NativePath.h"

#include <QString>

#include <functional>
#include <vector>

class QObject;

class QV_FolderItemListing {
public:
    struct Entry {
        QV_NativePath path;  // absolute path of the subfolder
        bool hasSubfolders;  // whether it has at least one subfolder of its own
    };

    // Lists dirPath. When probeChildren is true each entry's hasSubfolders is found too (one more
    // directory read per entry, stopping at the first subfolder); otherwise it is true.
    static std::vector<Entry> list(const QV_NativePath& dirPath, bool probeChildren = true);
    // Lists dirPath on a worker thread. When it is done within quickWaitMs, done runs before this
    // returns (and the result is true); otherwise done runs later on context's thread, unless
    // context is destroyed first. Keeps the window painting while a huge or slow folder is read.
    static bool listInBackground(QObject* context, const QV_NativePath& dirPath, int quickWaitMs,
                                 std::function<void(const std::vector<Entry>&)> done);
    // Whether dirPath has at least one subfolder by the rule above; stops at the first one.
    static bool hasSubfolders(const QV_NativePath& dirPath);

    // Natural, case-insensitive order: runs of digits compare by value ("Take 2" < "Take 10"),
    // the rest letter by letter ignoring case; ties broken by the exact text. <0, 0 or >0.
    static int naturalCompare(const QString& a, const QString& b);

    // path without a trailing slash (the file-system root stays "/").
    static QString withoutTrailingSlash(const QString& path);
};
