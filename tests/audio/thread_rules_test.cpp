// The thread rules check themselves: a controller's entry point called off the main thread, and a
// song loaded or released while the output runs, are reported (a debug build stops there; these
// tests run the release build, which reports and goes on).
#include "audio/engine/QV_AudioEngine.h"
#include "platform/threads/QV_ThreadRules.h"
#include "settings/QV_SettingsController.h"
#include "support/audio_fixtures.h"
#include "support/offline_output.h"
#include "support/temp_home.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

#ifdef QT_NO_DEBUG

TEST(ThreadRules, TheMainThreadIsTheApplicationsOwn)
{
    EXPECT_TRUE(QV_ThreadRules::isMainThread());
    bool onWorker = true;
    std::thread worker([&] { onWorker = QV_ThreadRules::isMainThread(); });
    worker.join();
    EXPECT_FALSE(onWorker);
}

TEST(ThreadRules, AControllerCalledFromAnotherThreadIsReported)
{
    qvtest::TempHome home;
    QV_SettingsController settings;
    settings.setup();
    const int before = QV_ThreadRules::brokenCount();
    settings.setValuesForInode({90, 0}, "1"); // on the main thread: fine
    EXPECT_EQ(QV_ThreadRules::brokenCount(), before);
    std::thread worker([&] { settings.setValuesForInode({100, 0}, "1"); });
    worker.join();
    EXPECT_EQ(QV_ThreadRules::brokenCount(), before + 1);
}

TEST(ThreadRules, TheStoreChangesOnlyWhileTheOutputIsStopped)
{
    qvtest::useOfflineOutput();
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    ASSERT_EQ(engine.buildAudioChain(), 0);
    QTemporaryDir dir;
    const QString song = dir.filePath("tone.wav");
    ASSERT_EQ(qvtest::writeToneFile(song, {}), QString());

    const int before = QV_ThreadRules::brokenCount();
    engine.setIsRunning(false);
    ASSERT_EQ(engine.loadFileIntoBuffers(song), 0);
    engine.releaseBuffers();
    EXPECT_EQ(QV_ThreadRules::brokenCount(), before);

    engine.setIsRunning(true);
    engine.loadFileIntoBuffers(song);
    EXPECT_EQ(QV_ThreadRules::brokenCount(), before + 1);
    engine.releaseBuffers();
    EXPECT_EQ(QV_ThreadRules::brokenCount(), before + 2);
    engine.setIsRunning(false);
}

#endif
