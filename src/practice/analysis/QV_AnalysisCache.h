#pragma once
// The analyses of songs kept on disk, so a song is analysed once: one small JSON file per song
// in a folder of the program folder, named by the song's key (its fingerprint). Files are
// written atomically. A file that cannot be read as an analysis (broken, cut short, values out
// of range, another version) is set aside under a ".corrupt" name, never deleted, and the song
// is analysed afresh; the message says so.
#include "practice/analysis/QV_SongAnalysis.h"

#include <QString>

#include <optional>

class QV_AnalysisCache {
public:
    // An empty folder keeps nothing: reads find nothing, writes keep nothing, quietly.
    explicit QV_AnalysisCache(QString folder);

    // The analysis kept for the song, if there is a good one.
    std::optional<QV_SongAnalysis> read(const QString& songKey);
    // Keeps the analysis; false (and a message) if it could not be written.
    bool write(const QString& songKey, const QV_SongAnalysis& analysis);
    // What went wrong last, for the user; empty when nothing did.
    QString lastMessage() const { return _message; }
    // The file a song's analysis lives in.
    QString pathFor(const QString& songKey) const;

private:
    void setAside(const QString& path, const QString& why);

    QString _folder;
    QString _message;
};
