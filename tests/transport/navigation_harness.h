/*
 * Builds the whole navigation setup in one constructor: settings first, then the widgets, then
 * audio and queue, and last the links between them. toneFile and trackFor supply the songs that
 * queueSongs() puts in the queue, leaving the first one paused. Tests then work on the public
 * members directly. A QApplication must exist beforehand, since widgets are created.
 */
#pragma once
// The position bar and the seek buttons wired as the window layout wires them, over a real
// playback controller whose chain ends in an offline output, a real settings store and a real
// play queue. Songs are tone files the harness writes once per test program.
#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "platform/audio/QV_OfflineOutputUnit.h"
#include "queue/QV_QueueController.h"
#include "settings/QV_SettingsController.h"
#include "support/audio_fixtures.h"
#include "support/temp_home.h"
#include "transport/QV_BackButton.h"
#include "transport/QV_ForwardButton.h"
#include "transport/QV_NavigationView.h"
#include "support/offline_output.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace qvtest {

inline QString toneFile(double seconds)
{
    // One folder serves all calls and is removed when the program ends. The length is the file's
    // name, so two calls with 2.5 share one file.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone-%1.wav").arg(seconds));
    if (!QFileInfo::exists(path)) {
        ToneFile spec;
        spec.kind = AudioFileKind::Wav;
        spec.seconds = seconds;
        spec.channels = 1;
        EXPECT_EQ(writeToneFile(path, spec), QString());
    }
    return path;
}

inline QV_Track trackFor(const QString& path, const QString& title)
{
    QV_Track track = QV_TrackRecord::create();
    track->setFileURL(QUrl::fromLocalFile(path));
    track->setTitle(title);
    struct stat info {};
    // Songs of equal length share a file and therefore an inode; give them different lengths where
    // a test must tell them apart by either. A path that stat cannot read gets the placeholder.
    track->setInode(::stat(QFile::encodeName(path).constData(), &info) == 0 ? QString::number(info.st_ino)
                                                                            : QV_TrackRecord::placeholderInode);
    return track;
}

class NavigationHarness {
public:
    static constexpr uint64_t kRate = 44100;

    NavigationHarness()
    {
        // Chosen before the audio controller exists, as its chain is to end in the offline output.
        useOfflineOutput();
        settings = std::make_unique<QV_SettingsController>();
        settings->setup();
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        back = new QV_BackButton(window.get());
        forward = new QV_ForwardButton(window.get());
        nav = new QV_NavigationView(window.get());
        row->addWidget(back);
        row->addWidget(nav, 1);
        row->addWidget(forward);
        errorField = new QLabel(window.get());
        row->addWidget(errorField);
        audio = new QV_AudioController(window.get());
        audio->setSettings(settings.get());
        audio->completeSetup();
        queue = new QV_QueueController(window.get());
        queue->setAudio(audio);
        queue->setErrorField(errorField);
        queue->completeSetup();
        nav->setAudio(audio);
        nav->setQueue(queue);
        back->setNavView(nav);
        forward->setNavView(nav);
        window->resize(600, 40);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Comes after the window is exposed, because the layout sizes the bar on showing and would
        // undo an earlier value. A later layout pass would replace it as well.
        nav->resize(400, 24);
    }
    ~NavigationHarness()
    {
        // Playback stops and the player is emptied while the queue, the views and the settings
        // still exist; the members are destroyed only after this body.
        audio->setIsRunning(false);
        audio->emptyPlayer();
    }

    // Queues songs of the given lengths and loads the first one, paused.
    void queueSongs(std::initializer_list<double> lengths)
    {
        QList<QV_Track> list;
        int n = 0;
        for (double seconds : lengths)
            list.append(trackFor(toneFile(seconds), QStringLiteral("Song %1").arg(++n)));
        tracks = list;
        // At least one length is required, since first() needs an element. Running is switched off
        // as the last step, so whatever the two queue calls started ends up paused.
        queue->playTrack(list.first());
        queue->setPlayQueueWithListID(list, QStringLiteral("list"));
        audio->setIsRunning(false);
    }
    void loadPaused(double seconds)
    {
        queueSongs({seconds});
    }
    QV_Track current() const { return audio->currentTrack(); }
    // Part of a frame is cut off: 0.5 s gives 22,050 and 0.00001 s gives 0. Seconds must not be
    // negative, as the result is unsigned.
    static uint64_t frames(double seconds) { return uint64_t(seconds * double(kRate)); }

    // Declared first, so the private HOME is in place before the constructor creates the settings,
    // and is removed after everything else. The window is declared after the settings and so goes
    // before them, taking along the audio controller that was given a pointer to them.
    TempHome home;
    std::unique_ptr<QV_SettingsController> settings;
    std::unique_ptr<QWidget> window;
    // These raw pointers are children of the window, which deletes them; a test must not.
    QV_NavigationView* nav = nullptr;
    QV_BackButton* back = nullptr;
    QV_ForwardButton* forward = nullptr;
    QLabel* errorField = nullptr;
    QV_AudioController* audio = nullptr;
    QV_QueueController* queue = nullptr;
    QList<QV_Track> tracks;
};

} // namespace qvtest
