// The media-player service as the desktop sees it: the whole program on a session bus of the
// test's own, asked and driven by a real command-line client (songs handed to it too), playing
// through the sound server.
#include "app/QV_AudioMimeTypes.h"
#include "app/QV_MainWindow.h"
#include "app/QV_MprisService.h"
#include "app/QV_Program.h"
#include "app/mpris_client.h"
#include "app/running_program.h"
#include "library/QV_TrackController.h"
#include "queue/QV_QueueController.h"
#include "app/QV_SourceTabView.h"
#include "audio/QV_AudioController.h"
#include "transport/QV_TransportView.h"
#include "ui/QV_Slider.h"
#include "support/private_session_bus.h"
#include "support/eventually.h"

#include <QAction>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kService = qvtest::MprisClient::service();
const QString kPath = qvtest::MprisClient::path();
using qvtest::MprisClient;

// Gives an empty string while no track is loaded, so it can be polled before the first song
// arrives without touching a null track.
QString currentTitle(QV_Program& program)
{
    return program.audio()->currentTrack() ? program.audio()->currentTrack()->title() : QString();
}

} // namespace

TEST(MprisService, ADesktopClientSeesTheSongAndDrivesThePlayer)
{
    qvtest::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Before anything in this process opens the session bus, so the program's connection is ours.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    qvtest::RunningProgram program({{"one.wav", "Prelude", "Anna Example", "Etudes", 20.0, 440},
                                    {"two.wav", "Fugue", "Ben Sample", "Etudes", 20.0, 550},
                                    {"three.wav", "Gigue", "Cleo Test", "Suites", 20.0, 660}},
                                   qvtest::RunningProgram::Output::SoundServer);
    ASSERT_TRUE(program.isReady());
    ASSERT_NE(program->mprisService(), nullptr) << "registered on the session bus";
    const MprisClient client(bus.address());
    EXPECT_TRUE(client.player("PlaybackStatus").contains("'Stopped'"));
    EXPECT_TRUE(client.player("Metadata").contains("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_TRUE(client.call("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2", "Identity"})
                    .output.contains("'Quaverly'"));

    // A song loaded by the user: the client sees its title, artist, album and length.
    program.startFirstSong();
    ASSERT_TRUE(qvtest::eventually([&] { return currentTitle(*program) == QString("Prelude"); }));
    ASSERT_TRUE(qvtest::eventually([&] { return program->audio()->isRunning(); }));
    const QString metadata = client.player("Metadata");
    EXPECT_TRUE(metadata.contains("'xesam:title': <'Prelude'>")) << metadata.toStdString();
    EXPECT_TRUE(metadata.contains("'xesam:artist': <['Anna Example']>")) << metadata.toStdString();
    EXPECT_TRUE(metadata.contains("'xesam:album': <'Etudes'>")) << metadata.toStdString();
    EXPECT_TRUE(metadata.contains("'mpris:length': <int64 20000000>")) << metadata.toStdString();
    EXPECT_TRUE(client.player("PlaybackStatus").contains("'Playing'"));

    // Play-pause toggles the engine, both ways; a watching desktop is told of the change.
    QProcess monitor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    monitor.setProcessEnvironment(env);
    monitor.start("gdbus", {"monitor", "--session", "--dest", kService, "--object-path", kPath});
    QByteArray announced;
    ASSERT_TRUE(qvtest::eventually([&] {
        announced += monitor.readAllStandardOutput();
        return announced.contains("is owned by");
    })) << announced.toStdString();
    ASSERT_TRUE(client.command("PlayPause"));
    ASSERT_TRUE(qvtest::eventually([&] { return !program->audio()->isRunning(); }));
    EXPECT_TRUE(client.player("PlaybackStatus").contains("'Paused'"));
    EXPECT_TRUE(qvtest::eventually([&] {
        announced += monitor.readAllStandardOutput();
        return QString::fromUtf8(announced).contains(QRegularExpression(
            "PropertiesChanged \\('org\\.mpris\\.MediaPlayer2\\.Player', \\{[^\n]*'PlaybackStatus': <'Paused'>"));
    })) << announced.toStdString();
    monitor.kill();
    monitor.waitForFinished(2000);
    ASSERT_TRUE(client.command("PlayPause"));
    ASSERT_TRUE(qvtest::eventually([&] { return program->audio()->isRunning(); }));

    // A position set for the current track moves the play position there.
    const QRegularExpression trackID("'mpris:trackid': <objectpath '([^']+)'>");
    const QString id = trackID.match(metadata).captured(1);
    ASSERT_FALSE(id.isEmpty()) << metadata.toStdString();
    const qvtest::ClientResult set = client.call("org.mpris.MediaPlayer2.Player.SetPosition", {id, "12000000"});
    ASSERT_EQ(set.exitCode, 0) << set.errors.toStdString();
    ASSERT_TRUE(qvtest::eventually([&] { return program->audio()->currentFrame() >= uint64_t(12 * 44100); }));
    EXPECT_LT(program->audio()->currentFrame(), uint64_t(14 * 44100));
    // A position for a track that is no longer current is ignored, as the protocol asks.
    client.call("org.mpris.MediaPlayer2.Player.SetPosition", {"/org/quaverly/track/999", "1000000"});
    EXPECT_GE(program->audio()->currentFrame(), uint64_t(12 * 44100));

    // A volume set from the desktop is the player's volume, shown on its slider.
    const qvtest::ClientResult volume = client.call("org.freedesktop.DBus.Properties.Set",
                                                    {"org.mpris.MediaPlayer2.Player", "Volume", "<0.25>"});
    ASSERT_EQ(volume.exitCode, 0) << volume.errors.toStdString();
    EXPECT_FLOAT_EQ(program->audio()->outputVolume(), 0.25f);
    EXPECT_DOUBLE_EQ(program->transportView()->outputVolumeSlider()->doubleValue(), 0.25);
    EXPECT_TRUE(client.player("Volume").contains("0.25"));

    // The protocol's rate is the practice speed, settable within the speed range; the loop status
    // says Track while an A-B loop plays; shuffle is the queue's. A watching desktop is told.
    const auto setPlayer = [&](const char* property, const char* value) {
        const qvtest::ClientResult r = client.call("org.freedesktop.DBus.Properties.Set",
                                                   {"org.mpris.MediaPlayer2.Player", property, value});
        EXPECT_EQ(r.exitCode, 0) << property << " " << value << ": " << r.errors.toStdString();
    };
    QProcess watcher;
    watcher.setProcessEnvironment(env);
    watcher.start("gdbus", {"monitor", "--session", "--dest", kService, "--object-path", kPath});
    QByteArray told;
    ASSERT_TRUE(qvtest::eventually([&] {
        told += watcher.readAllStandardOutput();
        return told.contains("is owned by");
    })) << told.toStdString();
    EXPECT_TRUE(client.player("Rate").contains("<1.0>")) << client.player("Rate").toStdString();
    EXPECT_TRUE(client.player("MinimumRate").contains("<0.25>"));
    EXPECT_TRUE(client.player("MaximumRate").contains("<2.0>"));
    const struct {
        const char* sent;
        float speed;
    } rates[] = {{"<0.75>", 75.0f}, {"<7.5>", 200.0f}, {"<0.01>", 25.0f}, {"<1.0>", 100.0f}};
    for (const auto& r : rates) {
        setPlayer("Rate", r.sent);
        EXPECT_FLOAT_EQ(program->audio()->playbackSpeedPct(), r.speed) << r.sent;
    }
    setPlayer("Rate", "<0.75>");
    EXPECT_TRUE(client.player("Rate").contains("<0.75>"));
    EXPECT_TRUE(client.player("LoopStatus").contains("'None'"));
    QAction* loop = program->audio()->action(QVActionName::loop);
    const uint64_t a = program->audio()->currentFrame();
    loop->trigger();
    ASSERT_TRUE(qvtest::eventually([&] { return program->audio()->currentFrame() > a + 44100; }));
    loop->trigger();
    ASSERT_TRUE(program->audio()->isLooping());
    EXPECT_TRUE(client.player("LoopStatus").contains("'Track'"));
    setPlayer("LoopStatus", "<'None'>");
    EXPECT_FALSE(program->audio()->isLooping());
    EXPECT_TRUE(client.player("LoopStatus").contains("'None'"));
    setPlayer("Shuffle", "<true>");
    EXPECT_TRUE(program->queue()->isShuffling());
    EXPECT_TRUE(client.player("Shuffle").contains("true"));
    setPlayer("Shuffle", "<false>");
    EXPECT_FALSE(program->queue()->isShuffling());
    setPlayer("Rate", "<1.0>");
    EXPECT_TRUE(qvtest::eventually([&] {
        told += watcher.readAllStandardOutput();
        const QString all = QString::fromUtf8(told);
        return all.contains("'Rate': <0.75>") && all.contains("'LoopStatus': <'Track'>")
               && all.contains("'Shuffle': <true>");
    })) << told.toStdString();
    watcher.kill();
    watcher.waitForFinished(2000);

    // Next advances the queue; the client sees the new song.
    ASSERT_TRUE(client.command("Next"));
    ASSERT_TRUE(qvtest::eventually([&] { return currentTitle(*program) == QString("Fugue"); }));
    ASSERT_TRUE(qvtest::eventually([&] { return client.player("Metadata").contains("'xesam:title': <'Fugue'>"); }));
    EXPECT_TRUE(client.player("Metadata").contains("'xesam:artist': <['Ben Sample']>"));

    // Seeks by offsets too large to add saturate: far back is the start, far forward the next song.
    const auto seek = [&](const char* offset) {
        const qvtest::ClientResult r = client.call("org.mpris.MediaPlayer2.Player.Seek", {"--", offset});
        EXPECT_EQ(r.exitCode, 0) << offset << ": " << r.errors.toStdString();
    };
    seek("5000000");
    ASSERT_TRUE(qvtest::eventually([&] { return program->audio()->currentFrame() >= uint64_t(5 * 44100); }));
    seek("-9223372036854775808");
    EXPECT_TRUE(qvtest::eventually([&] { return program->audio()->currentFrame() < uint64_t(2 * 44100); }));
    EXPECT_EQ(currentTitle(*program), QString("Fugue"));
    seek("9223372036854775807");
    EXPECT_TRUE(qvtest::eventually([&] { return currentTitle(*program) == QString("Gigue"); }));

    // The desktop's way in: the service names the file addresses and audio types it takes, a
    // song's address handed to OpenUri plays, and an address that names no song here is ignored.
    const auto rootProperty = [&](const char* property) {
        return client.call("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2", property}).output;
    };
    EXPECT_TRUE(rootProperty("SupportedUriSchemes").contains("['file']"));
    const QString types = rootProperty("SupportedMimeTypes");
    ASSERT_FALSE(audioMimeTypes().isEmpty());
    for (const QString& type : audioMimeTypes())
        EXPECT_TRUE(types.contains("'" + type + "'")) << type.toStdString() << " in " << types.toStdString();
    const auto openUri = [&](const QString& uri) {
        const qvtest::ClientResult r = client.call("org.mpris.MediaPlayer2.Player.OpenUri", {uri});
        EXPECT_EQ(r.exitCode, 0) << uri.toStdString() << ": " << r.errors.toStdString();
    };
    for (const QString& refused : {QStringLiteral("https://example.com/one.wav"),
                                   QUrl::fromLocalFile(program.home().home() + "/Music/missing.wav").toString()})
        openUri(refused);
    QTest::qWait(200);
    EXPECT_EQ(currentTitle(*program), QString("Gigue"));
    openUri(QUrl::fromLocalFile(program.home().home() + "/Music/one.wav").toString());
    EXPECT_TRUE(qvtest::eventually([&] { return currentTitle(*program) == QString("Prelude"); }));
    EXPECT_TRUE(qvtest::eventually([&] { return program->audio()->isRunning(); }));
    program->audio()->setIsRunning(false);
}
