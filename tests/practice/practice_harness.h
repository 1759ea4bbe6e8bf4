#pragma once
// The practice side as the program builds it, for tests: a real settings store, the playback
// core with its chain ending in an offline output that the test pulls, the practice controller
// with its files in the program folder, and the loop editor panel in a shown window.
#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "platform/audio/QV_ComponentRegistry.h"
#include "practice/QV_PracticeController.h"
#include "practice/editor/QV_LoopEditorPanel.h"
#include "practice/editor/QV_LoopWaveformView.h"
#include "settings/QV_SettingsController.h"
#include "support/eventually.h"
#include "support/offline_output.h"
#include "support/temp_home.h"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace qvtest {

inline QV_Track practiceTrack(const QString& path)
{
    QV_Track track = QV_TrackRecord::create();
    track->setFileURL(QUrl::fromLocalFile(path));
    track->setTitle(QStringLiteral("Song"));
    struct stat info {};
    track->setInode(::stat(QFile::encodeName(path).constData(), &info) == 0 ? QString::number(info.st_ino)
                                                                            : QV_TrackRecord::placeholderInode);
    return track;
}

// One start of the program's practice side; destroying it is the quit (the files are written).
class PracticeHarness {
public:
    // With offline false the chain plays to the sound server's default sink.
    explicit PracticeHarness(const QString& programFolder, bool offline = true)
    {
        if (offline)
            useOfflineOutput();
        else
            QV_ComponentRegistry::shared().registerDefaultComponents();
        settings = std::make_unique<QV_SettingsController>();
        settings->setup();
        window = std::make_unique<QWidget>();
        controller = new QV_AudioController(window.get());
        controller->setSettings(settings.get());
        controller->completeSetup();
        QDir().mkpath(programFolder);
        practice = new QV_PracticeController(controller, settings.get(), window.get());
        practice->setup(programFolder);
        auto* column = new QVBoxLayout(window.get());
        panel = new QV_LoopEditorPanel(practice, window.get());
        column->addWidget(panel);
        window->resize(1040, 260);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~PracticeHarness()
    {
        controller->setIsRunning(false);
        practice->appWillTerminate();
        settings->appWillTerminate();
        controller->emptyPlayer();
    }

    // Loads the song, waits for its whole decode and its waveform.
    QV_Status load(const QV_Track& track)
    {
        const QV_Status status = controller->loadTrackObject(track);
        EXPECT_TRUE(eventually([&] { return !controller->isDecoding(); }));
        QSignalSpy waveform(practice, &QV_PracticeController::waveformChanged);
        practice->songLoaded();
        if (status == QVStatus::noErr && !practice->waveform()) {
            EXPECT_TRUE(waveform.wait(5000));
        }
        return status;
    }

    QV_LoopWaveformView* view() const { return panel->waveformView(); }
    QPoint pointAtFrame(uint64_t frame) const
    {
        return QPoint(int(std::lround(view()->xOfFrame(double(frame)))), view()->height() / 2);
    }
    void typeInto(QLineEdit* field, const QString& text)
    {
        window->activateWindow();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        window->setFocus();
    }
    // Renders `frames` frames of the chain from the play position, as the sound server would.
    std::vector<float> render(size_t frames)
    {
        std::vector<float> left(frames), right(512);
        for (size_t done = 0; done < frames; done += 512)
            offlineOutput()->pull(uint32_t(std::min<size_t>(512, frames - done)), left.data() + done, right.data());
        return left;
    }

    std::unique_ptr<QV_SettingsController> settings;
    std::unique_ptr<QWidget> window;
    QV_AudioController* controller = nullptr;
    QV_PracticeController* practice = nullptr;
    QV_LoopEditorPanel* panel = nullptr;
};

// Loads the song in a start of its own and waits for its analysis, which is kept in the program
// folder; returns the song's fingerprint, the name of its files there.
inline QString analysedFingerprint(const QString& programFolder, const QString& path)
{
    PracticeHarness first(programFolder);
    EXPECT_EQ(first.load(practiceTrack(path)), QVStatus::noErr);
    EXPECT_TRUE(eventually([&] { return first.practice->songAnalysis() != nullptr; }, 20000));
    return first.practice->fingerprint();
}

} // namespace qvtest
