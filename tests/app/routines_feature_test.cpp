// The practice routines in the main window: their panel shows at first, View > Show Practice
// Routines hides it and the choice comes back at the next start; hidden, its keys still work.
#include "app/QV_RoutinesFeature.h"
#include "app/menu_bar.h"
#include "app/running_program.h"
#include "practice/QV_CountIn.h"
#include "practice/editor/QV_RoutinesPanel.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(RoutinesFeature, ThePanelShowsUntilHiddenAndTheChoiceIsRemembered)
{
    qvtest::TempHome home;
    {
        qvtest::RunningProgram first(home);
        ASSERT_TRUE(first.isReady());
        QV_RoutinesFeature* feature = first->routines();
        EXPECT_TRUE(feature->panel()->isVisible());
        QMenu* menu = qvtest::menuTitled(first->mainWindow(), "View");
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().contains(feature->showAction()));
        feature->showAction()->trigger();
        EXPECT_FALSE(feature->panel()->isVisible());
        ASSERT_TRUE(first.activateMainWindow());
        QTest::keyClick(first->mainWindow(), Qt::Key_K, Qt::ControlModifier);
        EXPECT_TRUE(feature->countIn()->isOn()) << "Ctrl+K with the panel hidden";
    }
    {
        qvtest::RunningProgram again(home);
        ASSERT_TRUE(again.isReady());
        EXPECT_FALSE(again->routines()->panel()->isVisible());
        EXPECT_TRUE(again->routines()->countIn()->isOn()) << "the count-in's choice is kept too";
        again->routines()->showAction()->trigger();
    }
    qvtest::RunningProgram third(home);
    ASSERT_TRUE(third.isReady());
    EXPECT_TRUE(third->routines()->panel()->isVisible());
}

} // namespace
