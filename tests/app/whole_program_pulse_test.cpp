// The whole program, built exactly as main() builds it, against the private sound server, driven
// only through its widgets: pick a playlist, practise a song slower and higher over a loop (heard
// on the sink's monitor), let the queue play on, save the song's settings, quit, start again and
// find everything where it was.
#include "app/QV_Program.h"
#include "app/QV_SourceTabView.h"
#include "app/QV_MainWindow.h"
#include "audio/QV_AudioController.h"
#include "transport/QV_LoopButton.h"
#include "transport/QV_TransportView.h"
#include "library/QV_TrackController.h"
#include "settings/QV_SettingsController.h"
#include "support/sink_recorder.h"
#include "support/temp_home.h"
#include "support/eventually.h"
#include "support/tone_analysis.h"
#include "transport/QV_NavigationView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kRate = 44100;
constexpr double kChirpStart = 300.0;  // Hz at 0 s
constexpr double kChirpSlope = 300.0;  // Hz per second

// A 16-bit mono WAV written by hand: a rising chirp, so every moment of the song sounds different
// and a repeating loop shows in the recording as a repeating rise.
void writeWav(const QString& path, double seconds, double startHz, double slopeHz)
{
    const int frames = int(seconds * kRate);
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        phase += 2 * M_PI * (startHz + slopeHz * t) / kRate;
        const qint16 s = qint16(std::lround(std::sin(phase) * 0.5 * 32767));
        pcm[2 * i] = char(s & 0xff);
        pcm[2 * i + 1] = char((s >> 8) & 0xff);
    }
    auto le32 = [](quint32 v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    auto le16 = [](quint16 v) {
        const char b[2] = {char(v), char(v >> 8)};
        return QByteArray(b, 2);
    };
    QByteArray wav = QByteArray("RIFF") + le32(36 + pcm.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(kRate) +
                     le32(kRate * 2) + le16(2) + le16(16) + "data" + le32(pcm.size()) + pcm;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
}

QString trackXml(int id, const QString& name, const QString& path)
{
    return QStringLiteral("<key>%1</key><dict><key>Track ID</key><integer>%1</integer>"
                          "<key>Name</key><string>%2</string><key>Artist</key><string>Tester</string>"
                          "<key>Location</key><string>%3</string></dict>")
        .arg(id)
        .arg(name, QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

void writeLibrary(const QString& home, const QStringList& songs)
{
    QString tracks, items;
    for (int i = 0; i < songs.size(); ++i) {
        tracks += trackXml(i + 1, QStringLiteral("Song %1").arg(i + 1), songs[i]);
        items += QStringLiteral("<dict><key>Track ID</key><integer>%1</integer></dict>").arg(i + 1);
    }
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>Tracks</key><dict>%1</dict><key>Playlists</key><array>"
        "<dict><key>Name</key><string>Library</string><key>Master</key><true/><key>Visible</key><false/>"
        "<key>Playlist ID</key><integer>1</integer><key>Playlist Persistent ID</key><string>AAAA000000000001</string>"
        "<key>Playlist Items</key><array>%2</array></dict>"
        "<dict><key>Name</key><string>Practice</string><key>Playlist ID</key><integer>2</integer>"
        "<key>Playlist Persistent ID</key><string>BBBB000000000002</string>"
        "<key>Playlist Items</key><array>%2</array></dict>"
        "</array></dict></plist>\n").arg(tracks, items);
    QDir().mkpath(home + "/Music/iTunes");
    QFile file(home + "/Music/iTunes/iTunes Music Library.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
}

QModelIndex findPlaylist(QTreeView* tree, const QString& name)
{
    const QModelIndexList hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                                      Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

void clickAt(QWidget* widget, double fraction)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(int(widget->width() * fraction), widget->height() / 2));
}

QString currentTitle(QV_Program& program)
{
    return program.audio()->currentTrack() ? program.audio()->currentTrack()->title() : QString();
}

// Frequencies of the recording in short windows (0 for silence).
std::vector<double> frequencyTrack(const std::vector<float>& samples, size_t window)
{
    std::vector<double> track;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        const float* w = samples.data() + at;
        track.push_back(qvtest::rmsLevel(w, window) < 0.05 ? 0.0 : qvtest::estimateFrequency(w, window, kRate));
    }
    return track;
}

} // namespace

TEST(WholeProgram, PractiseAPlaylistThenFindItAgain)
{
    qvtest::TempHome home;
    const QString music = home.home() + "/Music";
    QDir().mkpath(music);
    const QStringList songs{music + "/chirp.wav", music + "/two.wav", music + "/three.wav"};
    writeWav(songs[0], 3.0, kChirpStart, kChirpSlope);
    writeWav(songs[1], 0.6, 440, 0);
    writeWav(songs[2], 0.6, 660, 0);
    writeLibrary(home.home(), songs);

    qvtest::SinkRecorder recorder("a");
    ASSERT_TRUE(recorder.start());
    qvtest::waitFor([] { return false; }, 2000);

    auto program = std::make_unique<QV_Program>();
    ASSERT_TRUE(program->build());
    ASSERT_TRUE(qvtest::eventually([&] { return program->hasFinishedLaunching() && !program->tracks()->iTunesLibrary().isReading(); }));
    QTreeView* tree = program->sourceTabView()->playlistOutlineView();
    QTableView* table = program->mainWindow()->trackTableView();
    QV_TransportView* transport = program->transportView();
    QV_AudioController* audio = program->audio();

    // Select the playlist: its three songs are listed.
    const QModelIndex practice = findPlaylist(tree, "Practice");
    ASSERT_TRUE(practice.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(practice).center());
    ASSERT_TRUE(qvtest::eventually([&] { return table->model()->rowCount() == 3; })) << table->model()->rowCount();

    // Start the first song with a double-click.
    const QRect firstRow = table->visualRect(table->model()->index(0, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, firstRow.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, firstRow.center());
    ASSERT_TRUE(qvtest::eventually([&] { return currentTitle(*program) == "Song 1"; })) << currentTitle(*program).toStdString();
    ASSERT_TRUE(qvtest::eventually([&] { return audio->isRunning(); }));

    // Pause, then 80 % speed typed into its field and +100 cents with the step button.
    transport->playPauseButton()->click();
    EXPECT_FALSE(audio->isRunning());
    QLineEdit* speedField = transport->playbackSpeedTextField();
    speedField->setFocus();
    speedField->selectAll();
    QTest::keyClicks(speedField, "80");
    QTest::keyClick(speedField, Qt::Key_Return);
    QTest::mouseClick(transport->pitchButton(2), Qt::LeftButton);
    EXPECT_FLOAT_EQ(audio->playbackSpeedPct(), 80.0f);
    EXPECT_FLOAT_EQ(audio->playbackPitch(), 100.0f);

    // Mark A at 1.0 s and B at 1.5 s with the position bar and the loop button, then play.
    QV_NavigationView* bar = program->navigationView();
    clickAt(bar, 1.0 / 3.0);
    QTest::mouseClick(transport->loopButton(), Qt::LeftButton);
    clickAt(bar, 0.5);
    QTest::mouseClick(transport->loopButton(), Qt::LeftButton);
    ASSERT_TRUE(audio->isLooping());
    EXPECT_NEAR(double(audio->loopStartFrame()) / kRate, 1.0, 0.01);
    EXPECT_NEAR(double(audio->loopEndFrame()) / kRate, 1.5, 0.01);
    transport->playPauseButton()->click();
    ASSERT_TRUE(audio->isRunning());
    qvtest::waitFor([] { return false; }, 3500);
    const std::vector<float> recorded = recorder.stop();

    // The loop's 0.5 s plays in 0.625 s at 80 %, a semitone up: the recording's pitch rises from
    // about 636 Hz to about 795 Hz and falls back at every repeat.
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    const double low = (kChirpStart + kChirpSlope * 1.0) * semitone;
    const double high = (kChirpStart + kChirpSlope * 1.5) * semitone;
    ASSERT_GT(recorded.size(), size_t(2.5 * kRate));
    const std::vector<float> tail(recorded.end() - std::ptrdiff_t(2.5 * kRate), recorded.end());
    const std::vector<double> track = frequencyTrack(tail, 1024);
    // A wrap is a fall of the pitch across one or two windows: the crossfade can split it over two.
    int drops = 0, inLoop = 0, sounding = 0;
    size_t lastDrop = 0;
    for (size_t i = 0; i < track.size(); ++i) {
        if (track[i] == 0)
            continue;
        ++sounding;
        inLoop += track[i] > low - 30 && track[i] < high + 30;
        for (size_t back = 1; back <= 2 && back <= i; ++back) {
            if (track[i - back] > 0 && track[i - back] - track[i] > 80 && (drops == 0 || i - lastDrop > 2)) {
                ++drops;
                lastDrop = i;
                break;
            }
        }
    }
    EXPECT_GT(sounding, int(track.size()) * 8 / 10);
    EXPECT_GT(inLoop, sounding * 9 / 10);
    EXPECT_GE(drops, 3); // 2.5 s hold four repeats of 0.625 s

    // Clear the loop, save the song's settings, and let the queue play on to the next songs.
    QTest::mouseClick(transport->loopButton(), Qt::LeftButton);
    EXPECT_FALSE(audio->isLooping());
    EXPECT_FALSE(audio->loopStartIsSet());
    transport->saveSettingsAction()->trigger();
    EXPECT_TRUE(audio->currentTrack()->hasSettings());
    clickAt(bar, 0.9);
    ASSERT_TRUE(qvtest::eventually([&] { return currentTitle(*program) == "Song 2"; }, 6000)) << currentTitle(*program).toStdString();
    EXPECT_FLOAT_EQ(audio->playbackSpeedPct(), 100.0f); // a new song starts at its own settings
    ASSERT_TRUE(qvtest::eventually([&] { return currentTitle(*program) == "Song 3"; }, 6000)) << currentTitle(*program).toStdString();

    // Quit through the menu, as the user would.
    program->quitAction()->trigger();
    QApplication::exec();
    for (const char* name : {"UserSettings.plist", "EQPresets.plist", "Folders.plist"})
        EXPECT_TRUE(QFile::exists(home.programFolder() + "/" + name)) << name;
    program.reset();

    // Start again: the playlist tab, the playlist and the song's settings are back.
    auto again = std::make_unique<QV_Program>();
    ASSERT_TRUE(again->build());
    ASSERT_TRUE(qvtest::eventually([&] { return again->hasFinishedLaunching() && !again->tracks()->iTunesLibrary().isReading(); }));
    EXPECT_EQ(again->sourceTabView()->indexOfSelectedTabViewItem(), 0);
    QTreeView* tree2 = again->sourceTabView()->playlistOutlineView();
    ASSERT_TRUE(tree2->currentIndex().isValid());
    EXPECT_EQ(tree2->currentIndex().data().toString(), "Practice");
    QTableView* table2 = again->mainWindow()->trackTableView();
    ASSERT_TRUE(qvtest::eventually([&] { return table2->model()->rowCount() == 3; })) << table2->model()->rowCount();
    int chirpRow = -1;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < table2->model()->columnCount(); ++column)
            if (table2->model()->index(row, column).data().toString() == "Song 1")
                chirpRow = row;
    ASSERT_GE(chirpRow, 0);
    const QRect row = table2->visualRect(table2->model()->index(chirpRow, 2));
    QTest::mouseClick(table2->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(table2->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(qvtest::eventually([&] { return currentTitle(*again) == "Song 1"; })) << currentTitle(*again).toStdString();
    EXPECT_TRUE(again->audio()->currentTrack()->hasSettings());
    EXPECT_FLOAT_EQ(again->audio()->playbackSpeedPct(), 80.0f);
    EXPECT_FLOAT_EQ(again->audio()->playbackPitch(), 100.0f);
    again->audio()->setIsRunning(false);
}
