#pragma once
// The transport area as the program builds it, for tests: a window with the transport view, a
// stand-in track table (something else to hold the focus), a real settings store and a playback
// controller whose chain ends in an offline output that the test pulls itself.
#include "audio/QV_AudioController.h"
#include "transport/QV_LoopButton.h"
#include "transport/QV_TransportView.h"
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_OfflineOutputUnit.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "settings/QV_SettingsController.h"
#include "support/audio_fixtures.h"
#include "support/eventually.h"
#include "support/temp_home.h"
#include "ui/QV_Slider.h"
#include "support/offline_output.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <vector>

namespace qvtest {

// Renders `frames` frames through the chain (in blocks of 512), as the sound server would.
inline bool pullFrames(uint32_t frames)
{
    std::vector<float> left(512), right(512);
    bool rendered = false;
    for (uint32_t done = 0; done < frames; done += 512)
        rendered = offlineOutput()->pull(512, left.data(), right.data()) || rendered;
    return rendered;
}

// Where a slider's glide ends: runs the glide to its end at once (nothing if it is not gliding)
// and reads the value.
inline double glideTarget(QV_Slider* slider)
{
    if (QPropertyAnimation* glide = slider->runningAnimation())
        glide->setCurrentTime(glide->totalDuration());
    return slider->doubleValue();
}

// A record for a file, filled the way the track list fills it.
inline QV_Track trackForFile(const QString& path, const QString& title = "Song", const QString& artist = "",
                             const QString& album = "")
{
    QV_Track track = QV_TrackRecord::create();
    track->setFileURL(QUrl::fromLocalFile(path));
    track->setTitle(title);
    track->setArtist(artist);
    track->setAlbum(album);
    struct stat info {};
    track->setInode(::stat(QFile::encodeName(path).constData(), &info) == 0 ? QString::number(info.st_ino)
                                                                            : QV_TrackRecord::placeholderInode);
    track->setHasSettings(false);
    return track;
}

// Tone files shared by the tests of one program (written once).
class ToneFiles {
public:
    static ToneFiles& shared()
    {
        static ToneFiles files;
        return files;
    }
    // A stereo WAV tone of the given length.
    QString wav(double seconds)
    {
        const QString path = _dir.filePath(QStringLiteral("tone-%1.wav").arg(seconds));
        if (!QFileInfo::exists(path)) {
            ToneFile spec;
            spec.kind = AudioFileKind::Wav;
            spec.seconds = seconds;
            EXPECT_EQ(writeToneFile(path, spec), QString());
        }
        return path;
    }
    QString withArtwork(const QByteArray& png)
    {
        const QString path = _dir.filePath(QStringLiteral("art-%1.flac").arg(qHash(png)));
        if (!QFileInfo::exists(path)) {
            ToneFile spec;
            spec.kind = AudioFileKind::Flac;
            spec.seconds = 0.5;
            spec.artwork = png;
            EXPECT_EQ(writeToneFile(path, spec), QString());
        }
        return path;
    }
    QString missing() const { return _dir.filePath(QStringLiteral("no-such-file.mp3")); }

private:
    QTemporaryDir _dir;
};

// The main window's transport area, wired as the window layout wires it, with its own settings
// store; the chain ends in the offline output unless asked otherwise.
class TransportHarness {
public:
    // With offline false the chain plays to the sound server's default sink.
    explicit TransportHarness(bool offline = true)
    {
        if (offline)
            useOfflineOutput();
        else
            QV_ComponentRegistry::shared().registerDefaultComponents();
        settings = std::make_unique<QV_SettingsController>();
        settings->setup();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        view = new QV_TransportView(window.get());
        trackTable = new QListWidget(window.get());
        trackTable->addItem(QStringLiteral("a row"));
        column->addWidget(view);
        column->addWidget(trackTable);
        controller = new QV_AudioController(window.get());
        controller->setSettings(settings.get());
        view->attach(controller);
        controller->completeSetup();
        view->showVolume();
        window->resize(1100, 260);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~TransportHarness()
    {
        controller->setIsRunning(false);
        controller->emptyPlayer();
    }

    // Loads a file, the player playing or paused, and waits until the whole song is decoded: the
    // decode goes on behind playback, and these tests pull frames from anywhere in the song at
    // once.
    QV_Status load(const QV_Track& track, bool playing = false)
    {
        if (!playing)
            controller->setPlaying(false);
        const QV_Status status = controller->loadTrackObject(track, playing);
        EXPECT_TRUE(eventually([&] { return !controller->isDecoding(); })) << "the decode never finished";
        return status;
    }

    void typeInto(QLineEdit* field, const QString& text)
    {
        window->activateWindow();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    TempHome home; // first: everything below lives in it
    std::unique_ptr<QV_SettingsController> settings;
    std::unique_ptr<QWidget> window;
    QV_TransportView* view = nullptr;
    QListWidget* trackTable = nullptr;
    QV_AudioController* controller = nullptr;
};

} // namespace qvtest
