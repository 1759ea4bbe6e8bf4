#pragma once
// Finding and reading the iTunes library, and what to tell the user when that fails.
//
// The library is the first of the "iTunesRecentDatabases" that the "com.apple.iApps" domain
// lists. When that file is gone (the library moved, the domain names nothing usable) the first
// library at the usual places is taken instead. Whatever is found there is read: a folder, a FIFO
// or a file that is no library gives no library and a message that names the file and says why.
#include "library/QV_iTunesLibrary.h"

#include <QString>
#include <QVariantMap>

#include <memory>

struct QV_iTunesLibraryReading {
    std::shared_ptr<const QV_iTunesLibrary> library;
    QString path;    // the file looked at; "" when no library was found anywhere
    QString problem; // why the file at path gave no library; "" when it gave one

    // The library file the domain leads to, else the first library at the usual places; "".
    static QString libraryPath(const QVariantMap& iAppsDomain);
    // Reads the library at path ("" reads as no library found). Safe on any thread.
    static QV_iTunesLibraryReading read(const QString& path);

    // What the playlist tree says when there is no library: "No iTunes library found." or which
    // file could not be read and why.
    QString message() const;
};
