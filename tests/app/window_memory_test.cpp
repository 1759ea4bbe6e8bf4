// The windows' places and sizes and the source pane's width come back at the next start, from
// keys of their own in the user defaults.
#include "app/QV_WindowMemory.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "support/temp_home.h"

#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The two windows of one run, the main one with its split view.
struct Windows {
    Windows()
    {
        auto* layout = new QVBoxLayout(&main);
        split = new QSplitter(&main);
        layout->addWidget(split);
        split->addWidget(new QWidget);
        split->addWidget(new QWidget);
        split->setStretchFactor(0, 0); // as in the main window: growth goes to the songs
        split->setStretchFactor(1, 1);
        split->setSizes({220, 780});
        main.resize(1000, 640);
        memory = std::make_unique<QV_WindowMemory>(&main, &eq, split);
    }
    QWidget main;
    QWidget eq;
    QSplitter* split;
    std::unique_ptr<QV_WindowMemory> memory;
};

} // namespace

TEST(WindowMemory, GeometryAndSplitComeBackAtTheNextStart)
{
    qvtest::TempHome home;
    {
        Windows first;
        first.memory->restore(); // nothing stored: the layout's own sizes
        first.main.show();
        first.eq.show();
        EXPECT_EQ(first.main.size(), QSize(1000, 640));
        first.main.setGeometry(120, 90, 1180, 720);
        first.eq.setGeometry(300, 200, 500, 360);
        first.split->setSizes({260, 900});
        first.main.hide(); // hiding stores, as the quit does
    }
    Windows second;
    second.memory->restore();
    second.main.show();
    second.eq.show();
    EXPECT_EQ(second.main.size(), QSize(1180, 720));
    EXPECT_EQ(second.eq.size(), QSize(500, 360));
    EXPECT_EQ(second.split->sizes().value(0), 260);
    EXPECT_TRUE(QV_UserDefaults::standardUserDefaults().objectForKey(QVMainWindowGeometryKey).isValid());
}

TEST(WindowMemory, AStoredPaneWidthOutsideTheDividerLimitsIsBroughtWithinThem)
{
    qvtest::TempHome home;
    for (const auto& [stored, shown] : {std::pair{40, 162}, std::pair{900, 300}}) {
        QV_UserDefaults::standardUserDefaults().setIntegerForKey(stored, QVSourcePaneWidthKey);
        Windows windows;
        windows.memory->restore();
        windows.main.show();
        EXPECT_EQ(windows.split->sizes().value(0), shown) << stored;
    }
}
