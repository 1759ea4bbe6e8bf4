// A folder scan that takes long: the window keeps running its event loop and shows the track
// table busy meanwhile, the rows that arrive are the ones the scan builds, and a newer selection
// wins over a scan still running. The scan is held at a gate inside the real scan, so "long" is
// as long as the test wants, without timing.
#include "itunes_fixture.h"
#include "track_list_harness.h"

#include "library/QV_TrackListBuilder.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace qvtest;

namespace {

// Holds the scans of one folder until opened; others run straight through. Records whether the
// held scan had been told its result was no longer wanted. The state is shared with the scans, which
// may outlive the test's own objects.
class ScanGate {
public:
    QV_TrackController::FolderScanner scannerHolding(const QString& heldFolder) const
    {
        return [state = _state, heldFolder](const QUrl& folder, const std::atomic<bool>& cancelled) {
            const bool held = folder.toLocalFile() == heldFolder;
            if (held)
                state->open.tryAcquire(1, 20000); // bounded, so a failing test cannot hang the run
            QList<QV_Track> records = QV_TrackListBuilder::recordsForFolder(folder, 0, &cancelled);
            if (held) {
                state->heldScanWasCancelled = cancelled.load();
                state->heldScanDone = true;
            }
            return records;
        };
    }
    void open() { _state->open.release(); }
    bool heldScanDone() const { return _state->heldScanDone; }
    bool heldScanWasCancelled() const { return _state->heldScanWasCancelled; }
    ~ScanGate() { open(); }

private:
    struct State {
        QSemaphore open;
        std::atomic<bool> heldScanDone{false};
        std::atomic<bool> heldScanWasCancelled{false};
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

class TrackListScanTest : public ::testing::Test {
protected:
    ITunesFixture fixture;
    TrackListHarness h;
    QV_TrackController& tracks = h.tracks;
    ScanGate gate;

    QString makeFolder(const QString& name, int files)
    {
        const QString folder = fixture.home().home() + "/" + name;
        QDir().mkpath(folder);
        ToneFile tone;
        tone.seconds = 0.1;
        for (int i = 0; i < files; ++i)
            EXPECT_EQ(writeToneFile(folder + QString("/%1 %2.wav").arg(name).arg(i, 2, 10, QLatin1Char('0')), tone), "");
        return folder;
    }

    void scan(const QString& folder) { tracks.scanForAudioFilesStartingAtURLFolderID(QUrl::fromLocalFile(folder), folder); }

    static Qt::CursorShape overrideShape()
    {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::ArrowCursor;
    }
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(TrackListScanTest, ALongScanKeepsTheWindowRunningShowsItIsBusyAndDeliversTheScannedRows)
{
    const QString before = makeFolder("Before", 2);
    const QString many = makeFolder("Many", 30);
    scan(before);
    tracks.waitForPendingLoad();
    ASSERT_EQ(tracks.trackCount(), 2u);
    const QList<QV_Track> expected = QV_TrackListBuilder::recordsForFolder(QUrl::fromLocalFile(many));
    ASSERT_EQ(expected.size(), 30);

    tracks.setFolderScanner(gate.scannerHolding(many));
    QSignalSpy loaded(&tracks, &QV_TrackController::listLoaded);
    QSignalSpy loading(&tracks, &QV_TrackController::loadingChanged);
    scan(many);

    // Busy: the table disabled with its old rows, the caption saying so, the busy cursor.
    EXPECT_TRUE(tracks.isLoading());
    EXPECT_EQ(loading.count(), 1);
    EXPECT_FALSE(h.table.isEnabled());
    EXPECT_EQ(tracks.trackCount(), 2u);
    EXPECT_EQ(h.countField.text(), "Scanning\u2026");
    EXPECT_EQ(overrideShape(), Qt::BusyCursor);
    EXPECT_EQ(tracks.listID(), before);
    // Typing a search meanwhile filters the old rows but the caption stays busy.
    h.searchField.setText("nothing matches this");
    EXPECT_EQ(h.countField.text(), "Scanning\u2026");
    h.searchField.clear();

    // The event loop runs while the scan is held: timers fire and the table repaints.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    PaintCounter painter;
    h.table.viewport()->installEventFilter(&painter);
    h.table.viewport()->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3 && painter.paints > 0; }, 5000));
    EXPECT_EQ(loaded.count(), 0) << "the scan is still held";
    EXPECT_TRUE(tracks.isLoading());

    gate.open();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(tracks.isLoading());
    EXPECT_TRUE(h.table.isEnabled());
    EXPECT_EQ(h.countField.text(), "30 songs");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(tracks.listID(), many);
    const QList<QV_Track>& rows = tracks.arrangedObjects();
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->order(), expected[i]->order());
        EXPECT_EQ(rows[i]->fileURL(), expected[i]->fileURL());
        EXPECT_EQ(rows[i]->title(), expected[i]->title());
        EXPECT_EQ(rows[i]->inode(), expected[i]->inode());
    }
}

TEST_F(TrackListScanTest, ANewerSelectionWinsOverAScanStillRunning)
{
    const QString slow = makeFolder("Slow", 3);
    const QString quick = makeFolder("Quick", 1);
    auto loadPlaylist = [this](const QString& id) {
        for (const auto& p : tracks.iTunesLibrary().iTunesLibraryDictionary()->playlists())
            if (p->persistentID == id)
                tracks.getTracksForiTunesPlaylistArrayPlaylistID(p->items, id);
    };
    struct Case {
        const char* name;
        std::function<void()> select;
        QString listID;
        quint64 count;
    };
    const Case cases[] = {
        {"another folder", [&] { scan(quick); }, quick, 1},
        {"a playlist", [&] { loadPlaylist(warmupsPlaylistID); }, warmupsPlaylistID, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanGate caseGate;
        tracks.setFolderScanner(caseGate.scannerHolding(slow));
        scan(slow);
        ASSERT_TRUE(tracks.isLoading());
        c.select();
        tracks.waitForPendingLoad();
        EXPECT_EQ(tracks.listID(), c.listID);
        EXPECT_EQ(tracks.trackCount(), c.count);

        // The held scan ends later: its result is dropped, and it was told to stop.
        QSignalSpy loaded(&tracks, &QV_TrackController::listLoaded);
        caseGate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return caseGate.heldScanDone(); }, 10000));
        QTest::qWait(20);
        EXPECT_TRUE(caseGate.heldScanWasCancelled());
        EXPECT_EQ(loaded.count(), 0);
        EXPECT_EQ(tracks.listID(), c.listID);
        EXPECT_EQ(tracks.trackCount(), c.count);
        EXPECT_FALSE(tracks.isLoading());
        EXPECT_TRUE(h.table.isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(TrackListScanTest, TheTableGetsTheKeyboardBackAfterAScanUnlessTheUserMovedIt)
{
    const QString folder = makeFolder("Keys", 1);
    // Next after the table in the focus chain: where the focus goes when the table is disabled.
    QLineEdit next(&h.window);
    next.show();
    h.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    for (const bool userMovesFocus : {false, true}) {
        SCOPED_TRACE(userMovesFocus ? "focus moved during the scan" : "focus left alone");
        ScanGate caseGate;
        tracks.setFolderScanner(caseGate.scannerHolding(folder));
        h.table.setFocus();
        ASSERT_TRUE(h.table.hasFocus());
        scan(folder);
        EXPECT_FALSE(h.table.hasFocus());
        if (userMovesFocus)
            h.searchField.setFocus();
        caseGate.open();
        tracks.waitForPendingLoad();
        EXPECT_EQ(QApplication::focusWidget(), userMovesFocus ? static_cast<QWidget*>(&h.searchField) : &h.table);
    }
}

TEST_F(TrackListScanTest, AControllerDestroyedDuringAScanIsLeftAlone)
{
    const QString folder = makeFolder("Gone", 2);
    auto local = std::make_unique<QV_TrackController>();
    local->setup();
    local->setFolderScanner(gate.scannerHolding(folder));
    local->scanForAudioFilesStartingAtURLFolderID(QUrl::fromLocalFile(folder), folder);
    ASSERT_TRUE(local->isLoading());
    local.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.heldScanDone(); }, 10000));
    QTest::qWait(20); // the finished scan's delivery, had it anywhere to go
    EXPECT_TRUE(gate.heldScanWasCancelled());
}

} // namespace
