#pragma once
// Builds the track records of a list: one per playlist item of the iTunes library, or one per
// audio file directly inside a folder. Both fan the per-item work (URL parsing, stat, opening the
// file) out over the global thread pool and return only when done, the records in the list's
// order. Both may be called from any thread (the track list runs the folder scan on a worker). "isPlaying" and "hasSettings" are left for the caller, which asks the playback
// controller and the settings store on the main thread.
#include "library/QV_iTunesLibrary.h"
#include "library/record/QV_TrackRecord.h"
#include "platform/workspace/QV_NativePath.h"

#include <QList>
#include <QUrl>

#include <atomic>

class QV_AudioFileProbe;

namespace QV_TrackListBuilder {

// The file number of the file at path as decimal text, or the placeholder when it cannot be read.
QString inodeForPath(const QString& path);
QString inodeForPath(const QV_NativePath& path);

// A library "Location" as a URL. "file://localhost/…" becomes "file:///…", which names the same
// file and which every file API reads as a local path.
QUrl urlForLocation(const QString& location);

// A library written on another system may spell a location in the other Unicode form than the
// disk's names (decomposed where the disk has precomposed, or the reverse). For a path that does
// not exist as written: its other form when that exists, else an empty path.
QV_NativePath otherFormOfMissingPath(const QV_NativePath& path);

// The records of a playlist. "order" is the item's position (first 1). An item whose "Track ID"
// names no track of the library is left out (it has no name, no file, nothing to show).
QList<QV_Track> recordsForPlaylist(const QV_iTunesLibrary& library, const QV_PlaylistItemArray& items);

// A record for an opened audio file: "fileURL", "title", "artist", "album", "durationSeconds".
QV_Track trackObjectForFileIDAtURL(const QV_AudioFileProbe& fileID, const QUrl& url);

// The record of the audio file at path as a folder's listing makes it ("order" left unset, as are
// the marks); none when the file is not one the player can open.
QV_Track recordForFile(const QV_NativePath& path);

// The records of the audio files directly inside the folder (not hidden; subfolders are not
// entered), in name order (names that are not UTF-8 included: their records' "fileURL" keeps the
// bytes and their titles show U+FFFD where a byte is not text), "order" counting only the files accepted. threads 0 uses every core.
// Once *cancelled is set the scan opens no more files and gives an empty list (nobody wants it).
QList<QV_Track> recordsForFolder(const QUrl& folder, int threads = 0,
                                 const std::atomic<bool>* cancelled = nullptr);

} // namespace QV_TrackListBuilder
