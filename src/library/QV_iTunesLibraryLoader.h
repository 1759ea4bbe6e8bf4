#pragma once
// The iTunes library for the whole program: read once, on first use or in the background at
// start-up, through the "com.apple.iApps" domain, and then held. The track list builds
// playlists from it; the playlist source shows its playlists and may put a library the user
// chose in its place.
//
// Main thread only; the background read itself runs on the worker pool.
#include "library/QV_iTunesLibrary.h"
#include "library/QV_iTunesLibraryReading.h"

#include <QFuture>
#include <QObject>

#include <memory>

class QV_iTunesLibraryLoader : public QObject {
    Q_OBJECT
public:
    explicit QV_iTunesLibraryLoader(QObject* parent = nullptr);

    // The library, or nullptr when there is none; either outcome stands until forget(). While a
    // read started by readInBackground() runs, this waits for it.
    std::shared_ptr<const QV_iTunesLibrary> iTunesLibraryDictionary() { return reading().library; }
    // The file read and, when it gave no library, why (for the playlist tree's message).
    const QV_iTunesLibraryReading& reading();
    // Starts reading the library on the worker pool, so that start-up goes on meanwhile;
    // libraryRead() is emitted on the main thread when it is in.
    void readInBackground();
    bool isReading() const { return _pending.isValid(); }
    // Holds a library read elsewhere (one the user just chose).
    void useReading(QV_iTunesLibraryReading reading);
    // Drops the held library so the next call reads the domain again (a new library was chosen).
    void forget();

signals:
    // The library read in the background is in (or is known to be missing or unreadable).
    void libraryRead();

private:
    QV_iTunesLibraryReading _reading;
    bool _lookedFor = false;
    QFuture<QV_iTunesLibraryReading> _pending;
    quint64 _generation = 0; // a background read's result is taken only in its own
};
