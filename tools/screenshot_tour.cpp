// The screenshot tour: the whole program on a generated demo library in a private HOME, a
// playlist selected and a song playing at a practice speed, then the main window and the
// equalizer window saved as PNG pictures. scripts/screenshots.sh runs it under Xvfb.
//
//     quaverly_screenshots OUTPUT_FOLDER
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "library/QV_TrackController.h"
#include "app/QV_SourceTabView.h"
#include "audio/QV_AudioController.h"
#include "transport/QV_TransportView.h"
#include "equalizer/QV_EqualizerWindow.h"
#include "support/demo_library.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

namespace {

// Cover art for the demo album: a soft gradient with the album's name.
QByteArray coverArt(const QString& title, const QColor& from, const QColor& to)
{
    // The pixels are uninitialised at first; the gradient below covers the whole image before any
    // text is drawn.
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 300, 300);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, title);
    // Drawing must be finished before the image is saved below.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QList<qvtest::DemoSong> demoSongs()
{
    using qvtest::AudioFileKind;
    // Each cover is drawn once and shared by three of the six songs.
    const QByteArray etudes = coverArt("Evening Etudes", QColor(52, 152, 219), QColor(26, 82, 118));
    const QByteArray suites = coverArt("Harbour Suites", QColor(230, 126, 34), QColor(142, 68, 173));
    return {
        {"01 Morning Etude.m4a", "Morning Etude", "Clara Vance", "Evening Etudes", 212, 440, AudioFileKind::M4a, etudes},
        {"02 Lantern Waltz.m4a", "Lantern Waltz", "Clara Vance", "Evening Etudes", 187, 494, AudioFileKind::M4a, etudes},
        {"03 Slow Blues in G.m4a", "Slow Blues in G", "The Quiet Three", "Harbour Suites", 264, 392, AudioFileKind::M4a, suites},
        {"04 Harbour Lights.m4a", "Harbour Lights", "The Quiet Three", "Harbour Suites", 238, 523, AudioFileKind::M4a, suites},
        {"05 Scale Study No. 2.m4a", "Scale Study No. 2", "Milo Brandt", "Evening Etudes", 95, 587, AudioFileKind::M4a, etudes},
        {"06 Riverside Reel.m4a", "Riverside Reel", "Ada & the Fiddlers", "Harbour Suites", 176, 659, AudioFileKind::M4a, suites},
    };
}

// Always returns false, so that runTour can report a problem and leave in one statement.
bool fail(const char* message)
{
    std::fprintf(stderr, "quaverly_screenshots: %s\n", message);
    return false;
}

// Works the program as a user would, with simulated clicks and keys, and waits after each step for
// the result the next one needs. A required step that fails or times out ends the tour with a
// message; the program is local, so it is gone before main's QApplication.
bool runTour(const QString& outputFolder)
{
    QV_Program program;
    if (!program.build())
        return fail("the program could not be built");
    // Both conditions matter: the playlist can be looked up only after the library has been read.
    // qWaitFor keeps events running meanwhile.
    if (!QTest::qWaitFor([&] { return program.hasFinishedLaunching() && !program.tracks()->iTunesLibrary().isReading(); },
                         10000))
        return fail("the program did not finish launching");
    QV_MainWindow* main = program.mainWindow();
    main->resize(1100, 620);

    QTreeView* tree = program.sourceTabView()->playlistOutlineView();
    // Searches all levels of the tree for the exact name and stops at the first hit. The name must
    // match the one main passes to writeDemoLibrary.
    const QModelIndexList hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                      QStringLiteral("Practice Set"), 1,
                                                      Qt::MatchExactly | Qt::MatchRecursive);
    if (hits.isEmpty())
        return fail("the demo playlist is not listed");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(hits.first()).center());
    QTableView* table = main->trackTableView();
    // Six is the number of songs in demoSongs, so adding or removing one there means changing this
    // too.
    if (!QTest::qWaitFor([&] { return table->model()->rowCount() == 6; }, 10000))
        return fail("the playlist's songs were not listed");

    const QRect row = table->visualRect(table->model()->index(2, 2));
    // The single click selects the row and the double click starts the song, which the wait below
    // confirms.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    if (!QTest::qWaitFor([&] { return program.audio()->isRunning(); }, 10000))
        return fail("the song did not start");

    // Practise it a little slower, a little way in.
    QLineEdit* speed = program.transportView()->playbackSpeedTextField();
    speed->setFocus();
    // With the old text selected, typing replaces it; otherwise the digits would be added to what
    // is there. Return then commits the value.
    speed->selectAll();
    QTest::keyClicks(speed, QStringLiteral("85"));
    QTest::keyClick(speed, Qt::Key_Return);
    // The position is counted in frames, so 48 seconds is multiplied by the sample rate: at 44100
    // Hz that is frame 2116800.
    program.audio()->setCurrentFrame(uint64_t(48.0 * program.audio()->audioBufferFormat().mSampleRate));
    main->activateWindow();
    (void)QTest::qWaitForWindowActive(main, 3000);
    // Takes the focus out of the speed field, so the picture shows the song list as the focused
    // one.
    table->setFocus();
    // Keeps the event loop running so that the windows can catch up with playback before the grab.
    QTest::qWait(1500);
    if (!main->grab().save(outputFolder + QStringLiteral("/main-window.png")))
        return fail("main-window.png could not be written");

    // The equalizer with a factory preset chosen from its table.
    program.eqWindowMenuItem()->trigger();
    (void)QTest::qWaitForWindowActive(program.eqWindow(), 3000);
    if (auto* presets = program.eqWindow()->findChild<QTableView*>()) {
        const QModelIndexList preset = presets->model()->match(presets->model()->index(0, 0), Qt::DisplayRole,
                                                               QStringLiteral("Bass Line Practice"), 1, Qt::MatchExactly);
        // Choosing a preset is optional: if the table or the name isn't found, the equalizer is
        // still pictured, just without that choice.
        if (!preset.isEmpty())
            QTest::mouseClick(presets->viewport(), Qt::LeftButton, {}, presets->visualRect(preset.first()).center());
    }
    QTest::qWait(900);
    if (!program.eqWindow()->grab().save(outputFolder + QStringLiteral("/equalizer.png")))
        return fail("equalizer.png could not be written");
    // Playback is stopped before the program object is destroyed on return.
    program.audio()->setIsRunning(false);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quaverly_screenshots OUTPUT_FOLDER\n");
        // Exit code 2 means wrong usage, 1 a failed tour or demo library, and 0 that both pictures
        // were written.
        return 2;
    }
    // A private HOME with the demo library, set before the program reads any of it.
    QTemporaryDir home;
    // The folder is deleted when home goes out of scope, which is after app because home is
    // declared first.
    const QByteArray path = home.path().toUtf8();
    setenv("HOME", path.constData(), 1);
    // The XDG variables take precedence over HOME where they are set, so values inherited from the
    // caller have to be replaced as well.
    setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quaverly"));
    QApplication::setDesktopFileName(QStringLiteral("quaverly"));
    const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(output);
    // Must run before runTour builds the program, which reads this library at launch. An empty
    // string means success.
    const QString error = qvtest::writeDemoLibrary(home.path(), demoSongs(), QStringLiteral("Practice Set"));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "quaverly_screenshots: %s\n", qPrintable(error));
        return 1;
    }
    return runTour(output) ? 0 : 1;
}
