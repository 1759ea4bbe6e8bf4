// The whole program while its sound server goes away and comes back (a server of the test's own,
// killed as a crash would, on a session bus of the test's own): the window and the media-player
// service show paused with the position standing still, and the error line says why; a play
// asked for meanwhile is shown paused too and happens once the server is back; the song then
// plays on, and at its end the queue starts the next one, heard from the sink.
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "app/mpris_client.h"
#include "app/running_program.h"
#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "transport/QV_NavigationView.h"
#include "transport/QV_TransportView.h"
#include "support/eventually.h"
#include "support/private_session_bus.h"
#include "support/private_sound_server.h"
#include "support/sink_recorder.h"
#include "support/tone_analysis.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QString currentTitle(QV_Program& program)
{
    return program.audio()->currentTrack() ? program.audio()->currentTrack()->title() : QString();
}
} // namespace

TEST(SoundServerRestart, ThePlayerShowsPausedWhileTheServerIsAwayAndPlaysOnWhenItIsBack)
{
    qvtest::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()); // before the program opens the bus
    qvtest::PrivateSoundServer server;
    ASSERT_TRUE(server.start());
    qvtest::RunningProgram program({{"one.wav", "Prelude", "Anna Example", "Etudes", 5.0, 440},
                                    {"two.wav", "Fugue", "Ben Sample", "Etudes", 20.0, 550}},
                                   qvtest::RunningProgram::Output::SoundServer);
    ASSERT_TRUE(program.isReady());
    const qvtest::MprisClient client(bus.address());
    QAction* playPause = program->audio()->action(QVActionName::playPause);
    QLabel* errorLine = program->transportView()->errorField();
    program.startFirstSong();
    ASSERT_TRUE(qvtest::eventually([&] { return program->audio()->isRunning() && program->audio()->heardFrame() > 44100; }))
        << "the first song did not play";

    server.kill();
    ASSERT_TRUE(qvtest::eventually([] { return QV_AudioEngine::shared().isWaitingForSoundServer(); })) << "the loss went unnoticed";
    EXPECT_FALSE(playPause->isChecked());
    EXPECT_EQ(playPause->text(), "Play");
    EXPECT_EQ(errorLine->text(), "The sound server is not answering.");
    EXPECT_TRUE(client.player("PlaybackStatus").contains("'Paused'"));
    const QString elapsed = program->navigationView()->elapsedText();
    const QString position = client.player("Position");
    QTest::qWait(1200);
    EXPECT_EQ(program->navigationView()->elapsedText(), elapsed) << "the window's time ran on with nothing playing";
    EXPECT_EQ(client.player("Position"), position) << "the service's position ran on with nothing playing";

    // The desktop's play-pause key meanwhile: nothing pretends to play.
    EXPECT_TRUE(client.command("PlayPause"));
    QTest::qWait(200);
    EXPECT_FALSE(playPause->isChecked());
    EXPECT_TRUE(client.player("PlaybackStatus").contains("'Paused'"));
    EXPECT_EQ(errorLine->text(), "The sound server is not answering.");

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(qvtest::eventually([&] { return !QV_AudioEngine::shared().isWaitingForSoundServer() && program->audio()->isRunning(); }))
        << "the player did not play on once the server was back";
    EXPECT_TRUE(playPause->isChecked());
    EXPECT_TRUE(client.player("PlaybackStatus").contains("'Playing'"));
    EXPECT_TRUE(errorLine->text().isEmpty()) << errorLine->text().toStdString();
    EXPECT_EQ(currentTitle(*program), "Prelude");

    // The first song ends on the new server and the queue goes on to the second, which is heard.
    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    ASSERT_TRUE(qvtest::eventually([&] { return currentTitle(*program) == "Fugue"; }, 8000)) << "the queue did not advance";
    EXPECT_TRUE(qvtest::eventually([&] { return program->audio()->isRunning() && program->audio()->heardFrame() > 2 * 44100; }, 6000));
    EXPECT_TRUE(client.player("PlaybackStatus").contains("'Playing'"));
    const std::vector<float> recorded = recorder.stop();
    const size_t tail = std::min<size_t>(recorded.size(), 44100);
    ASSERT_GT(tail, 4410u);
    const float* last = recorded.data() + recorded.size() - tail;
    EXPECT_GT(qvtest::rmsLevel(last, tail), 0.02) << "nothing heard of the second song";
    EXPECT_NEAR(qvtest::estimateFrequency(last, tail, 44100.0), 550.0, 550.0 * std::max(0.02, qvtest::recordedPitchTolerance()));
}
