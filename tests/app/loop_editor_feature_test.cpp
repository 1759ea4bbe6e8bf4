// The loop editor in the main window: View > Show Loop Editor (Ctrl+L) shows and hides it, and
// the choice comes back at the next start.
#include "app/QV_LoopEditorFeature.h"
#include "app/menu_bar.h"
#include "app/running_program.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "practice/editor/QV_LoopEditorPanel.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Three runs of the program follow one another on the same home folder: the first shows the panel
// with the key, the second finds it shown and hides it through the menu action, and the third
// finds it hidden.
TEST(LoopEditorFeature, TheMenuItemAndItsKeyShowAndHideThePanelAndTheChoiceIsRemembered)
{
    qvtest::TempHome home;
    {
        // The enclosing block destroys this run before the next one starts on the same home.
        qvtest::RunningProgram first(home);
        ASSERT_TRUE(first.isReady());
        QV_LoopEditorFeature* feature = first->loopEditor();
        EXPECT_FALSE(feature->panel()->isVisible()) << "hidden until the user shows it";
        QMenu* menu = qvtest::menuTitled(first->mainWindow(), "View");
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().contains(feature->showAction()));
        // Qt matches a window's shortcuts only while that window is active, so the key press below
        // depends on this.
        ASSERT_TRUE(first.activateMainWindow());
        QTest::keyClick(first->mainWindow(), Qt::Key_L, Qt::ControlModifier);
        EXPECT_TRUE(feature->panel()->isVisible());
        EXPECT_TRUE(QV_UserDefaults::standardUserDefaults().boolForKey(QVShowLoopEditorKey));
    }
    {
        qvtest::RunningProgram again(home);
        ASSERT_TRUE(again.isReady());
        EXPECT_TRUE(again->loopEditor()->panel()->isVisible());
        again->loopEditor()->showAction()->trigger();
        EXPECT_FALSE(again->loopEditor()->panel()->isVisible());
    }
    // Hidden is also the state of a fresh home, but the first run stored true here, so a hidden
    // panel now means that hiding it was remembered too.
    qvtest::RunningProgram third(home);
    ASSERT_TRUE(third.isReady());
    EXPECT_FALSE(third->loopEditor()->panel()->isVisible());
}

} // namespace
