#pragma once
// A small music library for whole-program tests and the screenshot tour: generated songs (tones
// with tags) listed in an iTunes library file under a private HOME, with one playlist holding
// them all.
#include "support/audio_fixtures.h"

#include <QList>
#include <QString>

namespace qvtest {

struct DemoSong {
    QString fileName;          // inside HOME/Music
    QString title, artist, album;
    double seconds = 2.0;
    double frequency = 440.0;
    AudioFileKind kind = AudioFileKind::Wav;
    QByteArray artwork = {};   // embedded where the kind takes it
};

// Writes the songs into home/Music and "home/Music/iTunes/iTunes Music Library.xml" listing them,
// with the hidden master playlist "Library" and a playlist named playlistName holding every song
// in order. Returns an empty string on success, else what failed.
QString writeDemoLibrary(const QString& home, const QList<DemoSong>& songs,
                         const QString& playlistName = QStringLiteral("Practice"));

} // namespace qvtest
