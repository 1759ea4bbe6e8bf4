// The application delegate on real widgets: the split view's resize rule and drag limits, the
// window menu's check marks following the active window, the search field's clear button and
// Return handing the keyboard to the transport area, and the addresses the help items open.
#include "app/QV_AppDelegate.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "support/eventually.h"
#include "support/temp_home.h"
#include "ui/QV_PopoverViewController.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A split view alone in a window, its first pane given an exact width.
struct SplitFixture {
    SplitFixture()
    {
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        splitter.setChildrenCollapsible(false);
        delegate.setSplitView(&splitter);
        splitter.resize(1000, 400);
        splitter.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&splitter));
    }
    void setFirstPane(int width)
    {
        splitter.setSizes({width, splitter.width() - splitter.handleWidth() - width});
    }
    int first() const { return splitter.sizes().value(0); }
    int second() const { return splitter.sizes().value(1); }

    // Drags the divider so that it lands at x in the split view (as the user's mouse would).
    void dragDividerTo(int x)
    {
        QSplitterHandle* handle = splitter.handle(1);
        const QPoint grab(handle->width() / 2, handle->height() / 2);
        const QPoint start = handle->mapToGlobal(grab);
        const QPoint end = splitter.mapToGlobal(QPoint(x + grab.x(), grab.y()));
        QMouseEvent press(QEvent::MouseButtonPress, grab, start, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(end), end, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(end), end, Qt::LeftButton, {}, {});
        QApplication::sendEvent(handle, &release);
    }

    QSplitter splitter;
    QV_AppDelegate delegate;
};

// The two windows, their menu items and the parts of the main window the delegate looks after.
struct WindowsFixture {
    WindowsFixture()
    {
        auto* layout = new QVBoxLayout(&mainWindow);
        transport = new QWidget(&mainWindow);
        transport->setFocusPolicy(Qt::StrongFocus);
        searchField = new QLineEdit(&mainWindow);
        layout->addWidget(transport);
        layout->addWidget(searchField);
        anchor = new QToolButton(&eqWindow);
        mainWindow.setGeometry(50, 50, 400, 300);
        eqWindow.setGeometry(500, 50, 300, 200);

        delegate.setMainWindow(&mainWindow);
        delegate.setEqWindow(&eqWindow);
        delegate.setMainWindowMenuItem(&mainItem);
        delegate.setEqWindowMenuItem(&eqItem);
        delegate.setSearchField(searchField);
        delegate.setTransportView(transport);
        delegate.completeSetup();
        mainWindow.show();
        eqWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&eqWindow));
        QV_NotificationCenter::defaultCenter().post(QVApplicationDidFinishLaunching);
    }
    std::pair<bool, bool> marks() const { return {mainItem.isChecked(), eqItem.isChecked()}; }

    qvtest::TempHome home;
    QWidget mainWindow;
    QWidget eqWindow;
    QWidget* transport = nullptr;
    QLineEdit* searchField = nullptr;
    QToolButton* anchor = nullptr;
    QAction mainItem{"Main Window"};
    QAction eqItem{"Equalizer"};
    QV_AppDelegate delegate;
};

using Marks = std::pair<bool, bool>;

} // namespace

TEST(AppDelegateSplitView, ShrinkingCapsTheSourcePaneAtAQuarterAndGrowthGoesToTheSecondPane)
{
    SplitFixture f;
    const int d = f.splitter.handleWidth();
    f.setFirstPane(300);
    ASSERT_EQ(f.first(), 300);

    f.splitter.resize(800, 400);
    EXPECT_EQ(f.first(), 200);
    EXPECT_EQ(f.second(), 800 - 200 - d);

    f.splitter.resize(1000, 400);
    EXPECT_EQ(f.first(), 200) << "widening keeps the pane";
    EXPECT_EQ(f.second(), 1000 - 200 - d);

    // A pane already narrower than a quarter is kept as it is.
    f.splitter.resize(900, 400);
    EXPECT_EQ(f.first(), 200);

    // 1001 wide with a pane wider than 250.25: truncated to 250.
    f.splitter.resize(1001, 400);
    f.setFirstPane(280);
    ASSERT_EQ(f.first(), 280);
    f.splitter.resize(1002, 400);
    f.splitter.resize(1001, 400);
    EXPECT_EQ(f.first(), 250);
    EXPECT_EQ(f.second(), 1001 - 250 - d);
}

TEST(AppDelegateSplitView, TheLayoutsOwnWidthSurvivesTheWindowsFirstShowing)
{
    // As the main window does it: the split view in a laid-out window, its panes sized before
    // the window is shown; showing the window must not shrink the first pane.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* splitter = new QSplitter(&window);
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    splitter->setSizes({220, 780});
    layout->addWidget(splitter);
    QV_AppDelegate delegate;
    delegate.setSplitView(splitter);
    window.resize(1100, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(splitter->sizes().value(0), 220);
}

TEST(AppDelegateSplitView, DraggingTheDividerKeepsTheSourcePaneBetween162And300)
{
    SplitFixture f;
    f.setFirstPane(220);
    const struct {
        int dropAt;
        int expected;
    } cases[] = {{100, 162}, {161, 162}, {162, 162}, {240, 240}, {300, 300}, {301, 300}, {600, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropAt);
        f.dragDividerTo(c.dropAt);
        EXPECT_EQ(f.first(), c.expected);
        EXPECT_EQ(f.first() + f.second() + f.splitter.handleWidth(), 1000) << "the second pane takes the rest";
    }
}

TEST(AppDelegateWindows, MenuMarksFollowTheActiveWindowAndNoneWhileAPopoverIsOpen)
{
    WindowsFixture f;
    f.eqWindow.activateWindow();
    ASSERT_TRUE(qvtest::eventually([&] { return f.marks() == Marks(false, true); }));

    f.mainItem.trigger(); // the Window menu's item brings the main window forward
    ASSERT_TRUE(qvtest::eventually([&] { return QApplication::activeWindow() == &f.mainWindow; }));
    ASSERT_TRUE(qvtest::eventually([&] { return f.marks() == Marks(true, false); }));

    f.mainItem.trigger(); // chosen again while already active: the mark stays
    EXPECT_EQ(f.marks(), Marks(true, false));

    f.eqItem.trigger();
    ASSERT_TRUE(qvtest::eventually([&] { return QApplication::activeWindow() == &f.eqWindow; }));
    ASSERT_TRUE(qvtest::eventually([&] { return f.marks() == Marks(false, true); }));

    // A popover opened from the equalizer window: neither window is key while it is open.
    QPointer<QV_PopoverViewController> popover = new QV_PopoverViewController("AddPopover", &f.eqWindow);
    popover->showRelativeToWidget(f.anchor);
    ASSERT_TRUE(qvtest::eventually([&] { return f.marks() == Marks(false, false); }));
    popover->close();
    ASSERT_TRUE(qvtest::eventually([&] { return f.marks() == Marks(false, true); }));

    // A window of another kind (a dialog) becoming active clears both marks as well.
    QWidget dialog(nullptr, Qt::Dialog);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(qvtest::eventually([&] { return QApplication::activeWindow() == &dialog; }));
    ASSERT_TRUE(qvtest::eventually([&] { return f.marks() == Marks(false, false); }));
}

TEST(AppDelegateWindows, ClearButtonEmptiesTheSearchAndReturnEndsEditing)
{
    WindowsFixture f;
    f.mainWindow.activateWindow();
    ASSERT_TRUE(qvtest::eventually([&] { return QApplication::activeWindow() == &f.mainWindow; }));
    EXPECT_EQ(f.mainWindow.focusWidget(), f.transport) << "the transport area starts with the keyboard";

    f.searchField->setFocus();
    QTest::keyClicks(f.searchField, "bach");
    QToolButton* clear = nullptr;
    for (QToolButton* button : f.searchField->findChildren<QToolButton*>())
        if (button->isVisible())
            clear = button;
    ASSERT_NE(clear, nullptr) << "the clear button shows while there is text";
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    EXPECT_EQ(f.searchField->text(), QString());
    EXPECT_EQ(f.mainWindow.focusWidget(), f.transport);

    f.searchField->setFocus();
    QTest::keyClicks(f.searchField, "fugue");
    QTest::keyClick(f.searchField, Qt::Key_Return);
    EXPECT_EQ(f.searchField->text(), QString("fugue")) << "Return keeps the search";
    EXPECT_EQ(f.mainWindow.focusWidget(), f.transport);
}

TEST(AppDelegateAddresses, SettingsNameTheAddressesAndOnlyWebAndMailAreOpened)
{
    qvtest::TempHome home;
    EXPECT_TRUE(QV_AppDelegate::websiteURL().startsWith("https://"));
    EXPECT_TRUE(QV_AppDelegate::releasesURL().startsWith("https://"));
    EXPECT_FALSE(QV_AppDelegate::supportEmail().isEmpty());
    QV_UserDefaults::standardUserDefaults().setObjectForKey(QString("https://example.org/practice"),
                                                            QV_AppDelegate::kWebsiteKey);
    EXPECT_EQ(QV_AppDelegate::websiteURL(), QString("https://example.org/practice"));

    for (const char* address : {"file:///usr/bin/xterm", "javascript:alert(1)", "ssh://host", "/etc/passwd",
                                "", "x-scheme-handler:run"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(QV_AppDelegate::openAddress(QString::fromLatin1(address)));
    }
}
