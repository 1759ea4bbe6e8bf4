// The loop editor in the main window: View > Show Loop Editor (Ctrl+L) shows and hides it, and
// the choice comes back at the next start.
#include "app/QV_LoopEditorFeature.h"
#include "app/QV_MainWindow.h"
#include "audio/QV_AudioController.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "practice/editor/QV_LoopEditorPanel.h"
#include "settings/QV_SettingsController.h"
#include "support/offline_output.h"
#include "support/temp_home.h"
#include "transport/QV_NavigationView.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Start : qvtest::OfflineOutputFirst {
    Start()
    {
        settings.setup();
        audio.setSettings(&settings);
        window.setTransportView(bar);
        feature = new QV_LoopEditorFeature(&audio, &settings, &window, bar, &window);
        feature->addTo(&menu);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QV_SettingsController settings;
    QV_AudioController audio;
    QV_MainWindow window;
    QV_NavigationView* bar = new QV_NavigationView();
    QMenu menu;
    QV_LoopEditorFeature* feature = nullptr;
};

TEST(LoopEditorFeature, TheMenuItemAndItsKeyShowAndHideThePanelAndTheChoiceIsRemembered)
{
    qvtest::TempHome home;
    {
        Start first;
        EXPECT_FALSE(first.feature->panel()->isVisible()) << "hidden until the user shows it";
        EXPECT_TRUE(first.menu.actions().contains(first.feature->showAction()));
        first.window.activateWindow();
        QTest::keyClick(&first.window, Qt::Key_L, Qt::ControlModifier);
        EXPECT_TRUE(first.feature->panel()->isVisible());
        EXPECT_TRUE(QV_UserDefaults::standardUserDefaults().boolForKey(QVShowLoopEditorKey));
    }
    {
        Start again;
        EXPECT_TRUE(again.feature->panel()->isVisible());
        again.feature->showAction()->trigger();
        EXPECT_FALSE(again.feature->panel()->isVisible());
    }
    Start third;
    EXPECT_FALSE(third.feature->panel()->isVisible());
}

} // namespace
