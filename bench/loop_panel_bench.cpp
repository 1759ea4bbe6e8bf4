// The loop editor panel's worst repaint while the user drags loop edge B across a ten-minute
// song with the panel 1440 pixels wide, at the whole-song zoom and zoomed in 16 times, each step
// a real mouse move and the repaint it asks for: loop_panel_paint_ms in the main thread's own
// time (what the program spends; other programs on a busy machine do not lengthen it), with
// the worst wall time beside it (loop_panel_paint_wall_ms), the median, and the repaint of a
// plain widget of the same size filled with one colour (loop_panel_plain_paint_ms).
#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "practice/QV_PracticeController.h"
#include "practice/editor/QV_LoopEditorPanel.h"
#include "practice/editor/QV_LoopWaveformView.h"
#include "settings/QV_SettingsController.h"
#include "support/offline_output.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
class PlainWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xF4, 0xF4, 0xF6)); }
};

double timedRepaint(QWidget* widget)
{
    QElapsedTimer timer;
    timer.start();
    widget->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The main thread's own time, which other programs on a busy machine do not lengthen.
double threadMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct StepTime {
    double cpu = 0, wall = 0;
};

// One step of the drag as the user makes it: the mouse move (the edge moves, the fields change)
// and the repaint of everything that asks for, as the window's next update paints it.
StepTime timedDragStep(QWidget* view, const QPoint& to)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadMs();
    QTest::mouseMove(view, to);
    QApplication::sendPostedEvents(); // the update request: the dirty parts paint now
    return {threadMs() - cpu, double(timer.nsecsElapsed()) / 1e6};
}

QString makeSong(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("ten-minutes.flac");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "anoisesrc=d=600:c=pink:r=44100:a=0.3,aformat=channel_layouts=stereo", "-c:a", "flac", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0 ? path : QString();
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    const QString song = makeSong(dir);
    if (song.isEmpty()) {
        std::fprintf(stderr, "could not make the song with ffmpeg\n");
        return 1;
    }
    qvtest::useOfflineOutput();
    QV_SettingsController settings;
    settings.setup();
    QWidget window;
    auto* audio = new QV_AudioController(&window);
    audio->setSettings(&settings);
    audio->completeSetup();
    auto* practice = new QV_PracticeController(audio, &settings, &window);
    practice->setup(dir.path());
    auto* panel = new QV_LoopEditorPanel(practice, &window);
    panel->setGeometry(0, 0, 1440, 240);
    window.resize(1440, 240);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QV_Track track = QV_TrackRecord::create();
    track->setFileURL(QUrl::fromLocalFile(song));
    track->setInode(QStringLiteral("1"));
    QSignalSpy waveform(practice, &QV_PracticeController::waveformChanged);
    practice->songWillChange();
    audio->loadTrackObject(track);
    while (audio->isDecoding())
        QThread::msleep(5);
    practice->songDecoded();
    if (!practice->waveform() && !waveform.wait(10000)) {
        std::fprintf(stderr, "no waveform\n");
        return 1;
    }
    QV_LoopWaveformView* view = panel->waveformView();
    std::printf("loop_panel_width: %d px\n", view->width());

    double worst = 0, worstWall = 0;
    std::vector<double> steps;
    for (const double zoom : {1.0, 16.0}) {
        view->showWholeSong();
        view->zoomTo(view->framesPerPixel() / zoom, 0);
        const uint64_t first = uint64_t(view->firstFrame());
        practice->setLoopFrames(view->frameAtX(100), view->frameAtX(200));
        QPoint at(int(view->xOfFrame(double(practice->loopEndFrame()))), view->height() / 2);
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        for (int x = at.x(); x < view->width() - 10; x += 3) {
            const StepTime step = timedDragStep(view, QPoint(x, at.y()));
            worst = std::max(worst, step.cpu);
            worstWall = std::max(worstWall, step.wall);
            steps.push_back(step.cpu);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->width() - 10, at.y()));
        (void)first;
    }
    PlainWidget plain;
    plain.resize(panel->size());
    plain.show();
    if (!QTest::qWaitForWindowExposed(&plain))
        return 1;
    double plainWorst = 0;
    for (int i = 0; i < 200; ++i) {
        const double cpu = threadMs();
        timedRepaint(&plain);
        plainWorst = std::max(plainWorst, threadMs() - cpu);
    }
    std::sort(steps.begin(), steps.end());
    std::printf("loop_panel_paint_median_ms: %.3f ms\n", steps[steps.size() / 2]);
    std::printf("loop_panel_paint_ms: %.3f ms\n", worst);
    std::printf("loop_panel_paint_wall_ms: %.3f ms\n", worstWall);
    std::printf("loop_panel_plain_paint_ms: %.3f ms\n", plainWorst);
    std::printf("loop_panel_paint_vs_plain_ratio: %.2f\n", worst / plainWorst);
    practice->songWillChange();
    audio->emptyPlayer();
    return 0;
}
