#pragma once
// The small iTunes-style library of tests/fixtures/itunes/Library.xml, made real for one test: its
// "@DIR@" locations point into a folder of the test's own, which holds short tone files for the
// tracks that exist, a FIFO and a folder named like a song; the "com.apple.iApps" domain names it.
#include "platform/defaults/QV_IAppsDomain.h"
#include "support/audio_fixtures.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qvtest {

// Persistent IDs of the fixture's playlists.
inline const QString musicPlaylistID = QStringLiteral("AAAA000000000002");
inline const QString practiceFolderID = QStringLiteral("FFFF000000000001");
inline const QString warmupsPlaylistID = QStringLiteral("AAAA00000000000A");
inline const QString balladsPlaylistID = QStringLiteral("AAAA00000000000B");

class ITunesFixture {
public:
    ITunesFixture()
    {
        _audioDir = _home.home() + "/Music/Audio";
        QDir().mkpath(_audioDir);
        for (const char* name : {"blackbird.wav", "no name song.wav", "caf\u00e9.wav"})
            writeTone(QString::fromUtf8(name));
        const QByteArray fifo = QFile::encodeName(_audioDir + "/pipe.wav");
        ::mkfifo(fifo.constData(), 0600);
        QDir().mkpath(_audioDir + "/x.mp3");

        _libraryPath = _home.home() + "/Music/iTunes/iTunes Music Library.xml";
        QDir().mkpath(_home.home() + "/Music/iTunes");
        writeLibrary(_libraryPath);
        QV_IAppsDomain::setLibraryPath(_libraryPath);
    }

    // Writes the fixture with its locations pointing at the audio folder.
    void writeLibrary(const QString& path) const
    {
        QFile source(QStringLiteral(QV_FIXTURES_DIR "/itunes/Library.xml"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray xml = source.readAll();
        xml.replace("@DIR@", QUrl::toPercentEncoding(_audioDir, "/"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(xml);
    }

    QString audioPath(const QString& name) const { return _audioDir + "/" + name; }
    QString libraryPath() const { return _libraryPath; }
    const TempHome& home() const { return _home; }

    static QString inodeOf(const QString& path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? QString::number(info.st_ino) : QString();
    }

private:
    void writeTone(const QString& name)
    {
        ToneFile spec;
        spec.seconds = 0.2;
        ASSERT_EQ(writeToneFile(audioPath(name), spec), "");
    }

    TempHome _home;
    QString _audioDir;
    QString _libraryPath;
};

} // namespace qvtest
