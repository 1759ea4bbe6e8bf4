/*
 * Drives the back and forward buttons and the window's transport keys, and checks the song
 * position and the current track they leave behind. A press released before any tick skips to
 * another song or returns to a start; once a tick has come, the press seeks in steps of a second
 * and its release skips nothing. Most held presses are ticked by hand through holdFor, so no test
 * time is lost to the timer, while one test lets the real timer run. The key tests then check
 * which focused widgets keep the arrows for themselves.
 */
#include "transport/navigation_harness.h"
#include "transport/QV_TransportKeys.h"
#include "support/eventually.h"

#include <QKeyEvent>
#include <functional>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

using qvtest::NavigationHarness;

namespace {
// The tests place positions on whole or half seconds, so the results can be compared exactly.
double seconds(const NavigationHarness& h)
{
    return double(h.audio->currentFrame()) / double(NavigationHarness::kRate);
}

QKeyEvent keyDown(int key, bool autoRepeat = false)
{
    return QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
}

// Holds a button (ticks driven by the test instead of waiting) and returns the positions, in
// seconds, after each tick.
std::vector<double> holdFor(NavigationHarness& h, QV_SeekButton* button, int ticks)
{
    std::vector<double> positions;
    // The loop also ends when the button gives up the press by itself, so the result can be
    // shorter than the ticks asked for. Its length is therefore part of what the callers compare.
    for (int i = 0; i < ticks && button->isTracking(); ++i) {
        button->periodicTick();
        positions.push_back(seconds(h));
    }
    return positions;
}
} // namespace

TEST(SeekButtons, ForwardHeldStopsFourSecondsBeforeTheEndWithTheMouseAndOneWithTheKey)
{
    NavigationHarness h;
    h.loadPaused(100.0);
    h.audio->setCurrentFrame(NavigationHarness::frames(90));
    QTest::mousePress(h.forward, Qt::LeftButton);
    ASSERT_TRUE(h.forward->isTracking());
    // Each tick adds a second from 90 until 100 - 4 = 96. Further ticks repeat 96 instead of
    // ending the press.
    EXPECT_EQ(holdFor(h, h.forward, 8), (std::vector<double>{91, 92, 93, 94, 95, 96, 96, 96}));
    EXPECT_TRUE(h.forward->isTracking()); // the press lasts until release
    QTest::mouseRelease(h.forward, Qt::LeftButton);
    EXPECT_FALSE(h.forward->isTracking());
    EXPECT_EQ(h.current(), h.tracks[0]); // a held press is no skip

    h.audio->setCurrentFrame(NavigationHarness::frames(90));
    QKeyEvent right = keyDown(Qt::Key_Right);
    EXPECT_TRUE(h.forward->performKeyEquivalent(&right));
    // The same start with the key runs on to 100 - 1 = 99 and stays there.
    EXPECT_EQ(holdFor(h, h.forward, 11), (std::vector<double>{91, 92, 93, 94, 95, 96, 97, 98, 99, 99, 99}));
    h.forward->keyReleasedDuringPress();
    EXPECT_FALSE(h.forward->isTracking());
}

TEST(SeekButtons, ForwardStepLandsOnALaterLoopStart)
{
    NavigationHarness h;
    h.loadPaused(40.0);
    h.audio->setCurrentFrame(NavigationHarness::frames(10));
    h.audio->setLoopStartFrame(NavigationHarness::frames(20));
    h.audio->setLoopStartIsSet(true);
    QTest::mousePress(h.forward, Qt::LeftButton);
    // From 10 a plain step would reach 11, but a loop start lies ahead, so the first tick jumps to
    // 20. The next one goes on from there by the usual second.
    EXPECT_EQ(holdFor(h, h.forward, 2), (std::vector<double>{20, 21}));
    QTest::mouseRelease(h.forward, Qt::LeftButton);
}

TEST(SeekButtons, BackHeldEndsThePressAtTheStartOrAtTheLoopStart)
{
    NavigationHarness h;
    h.loadPaused(40.0);
    h.audio->setCurrentFrame(NavigationHarness::frames(3.5));
    QTest::mousePress(h.back, Qt::LeftButton);
    // The fourth step would go from 0.5 to -0.5; it lands on 0 and ends the press, so four of the
    // ten ticks are used.
    EXPECT_EQ(holdFor(h, h.back, 10), (std::vector<double>{2.5, 1.5, 0.5, 0}));
    EXPECT_FALSE(h.back->isTracking()); // ended although the button is still held
    QTest::mouseRelease(h.back, Qt::LeftButton);
    EXPECT_EQ(h.audio->currentFrame(), 0u); // the release does no short press afterwards

    h.audio->setLoopStartFrame(NavigationHarness::frames(30));
    h.audio->setLoopStartIsSet(true);
    h.audio->setCurrentFrame(NavigationHarness::frames(32.5));
    QTest::mousePress(h.back, Qt::LeftButton);
    // The loop start takes the place of the song's start: 30.5 - 1 would pass it, so the third
    // tick lands on 30.
    EXPECT_EQ(holdFor(h, h.back, 10), (std::vector<double>{31.5, 30.5, 30}));
    EXPECT_FALSE(h.back->isTracking());
    QTest::mouseRelease(h.back, Qt::LeftButton);
}

TEST(SeekButtons, ShortPressSkipsOrGoesBackToTheStart)
{
    NavigationHarness h;
    h.queueSongs({6.0, 6.0, 6.0});
    // A click releases before the first tick, which makes it a short press.
    QTest::mouseClick(h.forward, Qt::LeftButton);
    EXPECT_EQ(h.current(), h.tracks[1]);

    struct Case {
        const char* name;
        double position;
        bool loopStart;
        bool expectPrevious;
    };
    // A short press on back reaches the previous song only when the position is under four seconds
    // and no loop start is set. Exactly 4.0 already counts as late.
    const Case cases[] = {
        {"early, no loop start", 2.0, false, true},
        {"at four seconds", 4.0, false, false},
        {"early with a loop start", 2.0, true, false},
    };
    for (const Case& c : cases) {
        // Each case begins again at the middle song, which has a neighbour on both sides, and
        // paused, so that the position stays where the case puts it.
        h.queue->playTrack(h.tracks[1]);
        h.queue->setPlayQueueWithListID(h.tracks, "list");
        h.audio->setIsRunning(false);
        // The frame is set in every case and only the flag differs. Without the flag the stored
        // 1.0 must be ignored, and back goes to 0.
        h.audio->setLoopStartFrame(NavigationHarness::frames(1.0));
        h.audio->setLoopStartIsSet(c.loopStart);
        h.audio->setCurrentFrame(NavigationHarness::frames(c.position));
        QTest::mouseClick(h.back, Qt::LeftButton);
        if (c.expectPrevious) {
            EXPECT_EQ(h.current(), h.tracks[0]) << c.name;
        } else {
            EXPECT_EQ(h.current(), h.tracks[1]) << c.name;
            EXPECT_EQ(seconds(h), c.loopStart ? 1.0 : 0.0) << c.name;
        }
    }

    // At the first song of the queue there is no previous song: back to the start.
    h.queue->playTrack(h.tracks[0]);
    h.queue->setPlayQueueWithListID(h.tracks, "list");
    h.audio->setIsRunning(false);
    h.audio->setLoopStartIsSet(false);
    h.audio->setCurrentFrame(NavigationHarness::frames(2.0));
    QTest::mouseClick(h.back, Qt::LeftButton);
    EXPECT_EQ(h.current(), h.tracks[0]);
    EXPECT_EQ(h.audio->currentFrame(), 0u);
}

TEST(SeekButtons, KeysAndDisabledButtons)
{
    NavigationHarness h;
    h.queueSongs({6.0, 6.0});
    QKeyEvent other = keyDown(Qt::Key_Up);
    // False leaves the key to others, and no press begins.
    EXPECT_FALSE(h.forward->performKeyEquivalent(&other));
    EXPECT_FALSE(h.forward->isTracking());

    QKeyEvent right = keyDown(Qt::Key_Right);
    EXPECT_TRUE(h.forward->performKeyEquivalent(&right));
    EXPECT_TRUE(h.forward->isTracking());
    QKeyEvent repeated = keyDown(Qt::Key_Right, true);
    // The repeat is accepted so that it goes no further, yet it neither restarts the press nor
    // counts as a tick.
    EXPECT_TRUE(h.forward->performKeyEquivalent(&repeated)); // not a new press
    EXPECT_EQ(h.forward->clickCount(), 0u);
    // No tick came before this release, so it is a short press and skips to the second song.
    h.forward->keyReleasedDuringPress();
    EXPECT_EQ(h.current(), h.tracks[1]);

    h.forward->setEnabled(false);
    EXPECT_TRUE(h.forward->performKeyEquivalent(&right)); // accepted, and nothing happens
    EXPECT_FALSE(h.forward->isTracking());
    QTest::mouseClick(h.forward, Qt::LeftButton);
    EXPECT_EQ(h.current(), h.tracks[1]);
}

TEST(SeekButtons, APressEndsWithoutItsSkipWhenTheButtonIsDisabledOrHiddenWhileHeld)
{
    struct Case {
        const char* name;
        bool withKey;
        std::function<void(NavigationHarness&)> takeAway, giveBack;
    };
    // The button can be lost directly, through its disabled window or by being hidden. Each way
    // has its counterpart that gives it back, so the same button can be tried again.
    const Case cases[] = {
        {"disabled under the mouse", false, [](NavigationHarness& h) { h.forward->setEnabled(false); },
         [](NavigationHarness& h) { h.forward->setEnabled(true); }},
        {"disabled under the key", true, [](NavigationHarness& h) { h.forward->setEnabled(false); },
         [](NavigationHarness& h) { h.forward->setEnabled(true); }},
        {"window disabled", false, [](NavigationHarness& h) { h.window->setEnabled(false); },
         [](NavigationHarness& h) { h.window->setEnabled(true); }},
        {"hidden", false, [](NavigationHarness& h) { h.forward->hide(); },
         [](NavigationHarness& h) { h.forward->show(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a tick an ordinary release would skip, with one tick it would not. Losing the
        // button must skip in neither case.
        for (int ticksBefore : {0, 1}) {
            NavigationHarness h;
            h.queueSongs({30.0, 30.0, 30.0});
            h.audio->setCurrentFrame(NavigationHarness::frames(5));
            QKeyEvent right = keyDown(Qt::Key_Right);
            if (c.withKey)
                h.forward->performKeyEquivalent(&right);
            else
                QTest::mousePress(h.forward, Qt::LeftButton);
            ASSERT_TRUE(h.forward->isTracking());
            // One tick moves the position from 5 to 6 seconds; with zero ticks it stays at 5.
            holdFor(h, h.forward, ticksBefore);
            c.takeAway(h);
            EXPECT_FALSE(h.forward->isTracking());
            EXPECT_FALSE(h.forward->isDown());
            EXPECT_EQ(h.current(), h.tracks[0]); // no skip: the press did not end by a release
            const uint64_t position = h.audio->currentFrame();
            // Long enough for the initial delay, given in seconds, and two tick intervals, so a
            // timer left running would show as a changed position.
            QTest::qWait(2 * QV_SeekButton::kTickIntervalMs + int(h.forward->periodicDelay() * 1000));
            EXPECT_EQ(h.audio->currentFrame(), position); // and no ticks go on by themselves

            // Given back, the button answers the next press, the key and the media key.
            c.giveBack(h);
            // The late release belongs to a press that has already ended and must not count as a
            // short press.
            QTest::mouseRelease(h.forward, Qt::LeftButton);
            EXPECT_EQ(h.current(), h.tracks[0]);
            // The skip here and the one by key below each move on one song, which is why three are
            // queued.
            h.forward->performShortPress();
            EXPECT_EQ(h.current(), h.tracks[1]);
            EXPECT_TRUE(h.forward->performKeyEquivalent(&right));
            h.forward->keyReleasedDuringPress();
            EXPECT_EQ(h.current(), h.tracks[2]);
        }
    }
}

TEST(SeekButtons, HeldPressTicksAfterTheDelayInRealTime)
{
    NavigationHarness h;
    h.loadPaused(30.0);
    h.audio->setCurrentFrame(NavigationHarness::frames(5));
    QTest::mousePress(h.forward, Qt::LeftButton);
    EXPECT_EQ(h.forward->clickCount(), 0u);
    // The real timer has to deliver two ticks, which takes the position from 5 to at least 7
    // seconds. More may arrive before the release, hence the lower bound instead of an exact
    // value.
    ASSERT_TRUE(qvtest::eventually([&] { return h.forward->clickCount() >= 2; }, 3000));
    QTest::mouseRelease(h.forward, Qt::LeftButton);
    EXPECT_GE(seconds(h), 7.0);
    EXPECT_EQ(h.current(), h.tracks[0]);
}

TEST(TransportKeys, ArrowAndMediaKeysOfTheWindow)
{
    NavigationHarness h;
    h.queueSongs({6.0, 6.0, 6.0});
    auto* field = new QLineEdit(h.window.get());
    field->show();
    QAction* play = h.audio->action(QVActionName::playPause);
    QV_TransportKeys keys(h.window.get(), h.back, h.forward, h.audio->actions());
    // Key events follow the focus, which needs an active window.
    h.window->activateWindow();
    h.nav->setFocusPolicy(Qt::StrongFocus);
    h.nav->setFocus();

    QTest::keyClick(h.nav, Qt::Key_Right); // press and release: a short press
    EXPECT_EQ(h.current(), h.tracks[1]);
    QTest::keyClick(h.nav, Qt::Key_MediaNext);
    EXPECT_EQ(h.current(), h.tracks[2]);
    // The song has only just become current, so its position is under four seconds and back means
    // the previous song.
    QTest::keyClick(h.nav, Qt::Key_MediaPrevious);
    EXPECT_EQ(h.current(), h.tracks[1]);

    // The play key does what the play button does; a pause-only key never starts playback.
    // (QtTest cannot type these keys: the events are sent as the window system would.)
    auto mediaKey = [&](int key) {
        // Both halves are sent, since a key press without its release would leave the key down for
        // the next call.
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(h.nav, &down);
        QCoreApplication::sendEvent(h.nav, &up);
    };
    // Playback is paused at this point, so the pause key has nothing to do and must not act as a
    // toggle.
    mediaKey(Qt::Key_MediaPause);
    EXPECT_FALSE(play->isChecked());
    mediaKey(Qt::Key_MediaTogglePlayPause);
    EXPECT_TRUE(play->isChecked());
    EXPECT_TRUE(h.audio->isRunning());
    mediaKey(Qt::Key_MediaPause);
    EXPECT_FALSE(play->isChecked());
    EXPECT_FALSE(h.audio->isRunning());

    // While the user types in a field the arrows move the text cursor.
    field->setFocus();
    // The track stays the same because the field keeps the arrow.
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(h.current(), h.tracks[1]);
}

TEST(TransportKeys, ArrowsStayWithATreeOrACellTableThatHasTheFocus)
{
    NavigationHarness h;
    h.queueSongs({6.0, 6.0, 6.0, 6.0});
    // No actions are passed, as this test types arrows only.
    QV_TransportKeys keys(h.window.get(), h.back, h.forward, nullptr);
    h.window->activateWindow();

    QStandardItemModel folders;
    auto* music = new QStandardItem("Music");
    // The child row gives Right something to expand and Left something to collapse; the unchanged
    // track shows that neither also seeked.
    music->appendRow(new QStandardItem("Etudes"));
    folders.appendRow(music);
    auto* tree = new QTreeView(h.window.get());
    tree->setModel(&folders);
    tree->show();
    tree->setFocus();
    tree->setCurrentIndex(folders.index(0, 0));
    QTest::keyClick(tree, Qt::Key_Right);
    EXPECT_TRUE(tree->isExpanded(folders.index(0, 0)));
    QTest::keyClick(tree, Qt::Key_Left);
    EXPECT_FALSE(tree->isExpanded(folders.index(0, 0)));
    EXPECT_EQ(h.current(), h.tracks[0]);

    QStandardItemModel cells(2, 3);
    auto* table = new QTableView(h.window.get());
    table->setModel(&cells);
    table->show();
    table->setFocus();
    // Starting in the first of three columns leaves room for Right to move the current cell.
    table->setCurrentIndex(cells.index(0, 0));
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(table->currentIndex(), cells.index(0, 1));
    EXPECT_EQ(h.current(), h.tracks[0]);

    // A table of whole rows has no use for them: they are the seek keys there.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The same key on the same table now skips, so the selection behaviour is looked at when the
    // key arrives and not once at the start.
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(h.current(), h.tracks[1]);
    // And anywhere else in the window.
    h.nav->setFocusPolicy(Qt::StrongFocus);
    h.nav->setFocus();
    QTest::keyClick(h.nav, Qt::Key_Right);
    EXPECT_EQ(h.current(), h.tracks[2]);
}
