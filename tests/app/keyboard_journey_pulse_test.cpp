// The player used with the keyboard alone, from the first moment: Tab and keys select a folder,
// play a song, set a loop, change the speed, save the song's settings and open the equalizer;
// and every control a user can reach has a name (and the sliders a value in the user's units)
// for a screen reader.
#include "app/QV_KeyboardAccess.h"
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "app/running_program.h"
#include "ui/QV_SegmentedControl.h"
#include "app/QV_SourceTabView.h"
#include "audio/QV_AudioController.h"
#include "transport/QV_LoopButton.h"
#include "transport/QV_TransportView.h"
#include "equalizer/QV_EqualizerWindow.h"
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/audio_fixtures.h"
#include "support/eventually.h"
#include "support/temp_home.h"
#include "transport/QV_NavigationView.h"
#include "ui/QV_PopUpButton.h"
#include "ui/QV_Slider.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

// Presses Tab until target has the keyboard; false when a whole round did not reach it.
bool tabTo(QWidget* target)
{
    QStringList visited;
    for (int presses = 0; presses < 80; ++presses) {
        if (focused() == target)
            return true;
        visited << (focused() ? QString(focused()->metaObject()->className()) + ":" + focused()->objectName() : "none");
        QTest::keyClick(focused() ? focused() : QApplication::activeWindow(), Qt::Key_Tab);
    }
    ADD_FAILURE() << "Tab went " << visited.mid(0, 30).join(" > ").toStdString();
    return focused() == target;
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), Qt::Key(key), modifiers);
}

QString accessibleText(QWidget* widget, QAccessible::Text text)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(text) : QString();
}

// The controls of a window a user can reach with the keyboard.
QList<QWidget*> reachableControls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && !qobject_cast<QMenu*>(w)
            && w->objectName() != QLatin1String("qt_scrollarea_viewport"))
            controls << w;
    return controls;
}

} // namespace

TEST(KeyboardJourney, FromStartWithTabAndKeysOnly)
{
    qvtest::TempHome home;
    const QString music = QFileInfo(home.home()).canonicalFilePath() + "/Music";
    ASSERT_TRUE(QDir().mkpath(music));
    qvtest::ToneFile tone;
    tone.seconds = 10;
    for (const char* name : {"/one.wav", "/two.wav"})
        ASSERT_EQ(qvtest::writeToneFile(music + name, tone), "");
    ASSERT_TRUE(QDir().mkpath(home.programFolder()));
    ASSERT_TRUE(QV_PropertyList::writeFile(QVariantList{music}, home.programFolder() + "/" + QVFoldersFileName));

    auto program = std::make_unique<QV_Program>();
    ASSERT_TRUE(program->build());
    ASSERT_TRUE(qvtest::eventually([&] { return program->hasFinishedLaunching(); }));
    QV_MainWindow* window = program->mainWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QV_TransportView* transport = program->transportView();
    QV_SourceTabView* tabs = program->sourceTabView();
    QV_AudioController* audio = program->audio();

    // The folder tab (Tab reaches the chosen segment, the arrow key the next one), then its
    // first folder with the arrow key: its songs are listed.
    ASSERT_TRUE(tabTo(tabs->tabSelector()->segmentButton(QV_SourceTabView::PlaylistTab)));
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), tabs->tabSelector()->segmentButton(QV_SourceTabView::FolderTab));
    EXPECT_EQ(tabs->indexOfSelectedTabViewItem(), int(QV_SourceTabView::FolderTab));
    ASSERT_TRUE(tabTo(tabs->folderOutlineView()));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QTableView* table = window->trackTableView();
    ASSERT_TRUE(qvtest::eventually([&] { return table->model()->rowCount() == 2 && table->isEnabled(); }));

    // The first song with Down and Return; Tab then leaves the table.
    ASSERT_TRUE(tabTo(table));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(qvtest::eventually([&] { return audio->currentTrack() && audio->isRunning(); }));
    press(Qt::Key_Tab);
    EXPECT_NE(focused(), table);

    // A loop: the loop button pressed with Space twice, a moment apart. A new stream may wait a
    // while for the server's first request, so the second press waits until the song has moved
    // on by more than the shortest loop the engine plays.
    ASSERT_TRUE(tabTo(transport->loopButton()));
    press(Qt::Key_Space);
    EXPECT_TRUE(audio->loopStartIsSet());
    ASSERT_TRUE(qvtest::eventually([&] { return audio->currentFrame() > audio->loopStartFrame() + 44100 / 2; }));
    press(Qt::Key_Space);
    EXPECT_TRUE(audio->isLooping());

    // 75 % typed into the speed field; the slider says so in the user's units.
    ASSERT_TRUE(tabTo(transport->playbackSpeedTextField()));
    QTest::keyClicks(focused(), "75");
    press(Qt::Key_Return);
    EXPECT_FLOAT_EQ(audio->playbackSpeedPct(), 75.0f);
    EXPECT_TRUE(qvtest::eventually([&] { return accessibleText(transport->playbackSpeedSlider(), QAccessible::Value) == "75 %"; }))
        << accessibleText(transport->playbackSpeedSlider(), QAccessible::Value).toStdString();

    // The song's settings saved from the settings pop-up's menu.
    ASSERT_TRUE(tabTo(transport->settingsPopup()));
    QTimer::singleShot(300, [] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    press(Qt::Key_Space);
    ASSERT_TRUE(qvtest::eventually([&] { return audio->currentTrack()->hasSettings(); }));

    // The equalizer with its shortcut.
    press(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(qvtest::eventually([&] { return program->eqWindow()->isVisible(); }));
    audio->setIsRunning(false);
}

TEST(KeyboardJourney, EveryControlHasANameAndTheValuesSpeakTheUsersUnits)
{
    qvtest::RunningProgram program;
    ASSERT_TRUE(program.isReady());
    program->eqWindow()->show();
    QStringList eqNames;
    for (QWidget* window : {static_cast<QWidget*>(program->mainWindow()), static_cast<QWidget*>(program->eqWindow())}) {
        const QList<QWidget*> controls = reachableControls(window);
        EXPECT_GT(controls.size(), 10);
        for (QWidget* control : controls) {
            const QString name = accessibleText(control, QAccessible::Name);
            EXPECT_FALSE(name.isEmpty()) << control->metaObject()->className() << " '"
                                         << control->objectName().toStdString() << "' in "
                                         << control->parentWidget()->objectName().toStdString();
            if (window == program->eqWindow())
                eqNames << name;
        }
    }
    // The equalizer's thirty band buttons are told apart.
    const QStringList buttons = eqNames.filter(QRegularExpression(" band (up|flat|down)"));
    EXPECT_EQ(buttons.size(), 30);
    EXPECT_EQ(QSet<QString>(buttons.begin(), buttons.end()).size(), 30);

    // The controls that show numbers speak them in the user's units.
    QV_TransportView* transport = program->transportView();
    program->audio()->setPlaybackPitch(200);
    transport->outputVolumeSlider()->setDoubleValue(0.8);
    auto* eqSlider = program->eqWindow()->findChild<QV_Slider*>("slider0");
    ASSERT_NE(eqSlider, nullptr);
    eqSlider->setDoubleValue(4.0);
    const struct {
        QWidget* control;
        QString value;
    } values[] = {
        {transport->playbackSpeedSlider(), "100 %"},
        {transport->playbackPitchSlider(), "+200 cents"},
        {transport->outputVolumeSlider(), "80 %"},
        {eqSlider, "31.5 Hz, +4 dB"},
    };
    for (const auto& v : values)
        EXPECT_TRUE(qvtest::eventually([&] { return accessibleText(v.control, QAccessible::Value) == v.value; }))
            << accessibleText(v.control, QAccessible::Value).toStdString() << " for " << v.value.toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d+:\\d\\d of \\d+:\\d\\d$")
                    .match(accessibleText(program->navigationView(), QAccessible::Value))
                    .hasMatch())
        << accessibleText(program->navigationView(), QAccessible::Value).toStdString();
    EXPECT_EQ(accessibleText(program->sourceTabView()->playlistOutlineView(), QAccessible::Name), "Playlists");
}
