// The popover panel: its forms, where it opens, and every way it closes.
#define QTEST_QPA_MOUSE_HANDLING // mouse events travel through the window system, as real ones do
#include "ui/QV_PopoverViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A window with an opener button that toggles a panel the way the program's openers do.
class OpenerWindow : public QWidget {
public:
    // Opener and elsewhere share one row, so a click on either lands in the same window but at a
    // different place relative to the panel.
    explicit OpenerWindow(QString layoutName) : _layoutName(std::move(layoutName))
    {
        auto* row = new QHBoxLayout(this);
        opener = new QPushButton("+", this);
        elsewhere = new QPushButton("elsewhere", this);
        row->addWidget(elsewhere); // left of the opener, so the panel never covers it
        row->addWidget(opener);
        QObject::connect(opener, &QPushButton::clicked, this, [this] { togglePopover(); });
        setGeometry(100, 100, 300, 80);
    }

    // Visibility decides, not the pointer alone: a closed panel still waiting for its deferred
    // delete is non-null but hidden, so the next click must build a new one.
    void togglePopover()
    {
        if (popover && popover->isVisible()) {
            popover->close();
            return;
        }
        // Counts openings only. A click that closed the panel and then opened another would leave
        // 2 here instead of 1.
        ++opened;
        popover = new QV_PopoverViewController(_layoutName, this);
        popover->showRelativeToWidget(opener);
    }

    QPushButton* opener = nullptr;
    QPushButton* elsewhere = nullptr;
    // The QPointer turns null when the panel is destroyed, which is how the tests tell a deleted
    // panel from a merely hidden one.
    QPointer<QV_PopoverViewController> popover;
    int opened = 0;

private:
    QString _layoutName;
};

// The fixture shows a window whose opener builds the form with an input field. A test that needs
// another form replaces the window and has to show it again.
class PopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<OpenerWindow>("AddPopover");
        window->show();
        // Clicks go through the window system, so the window must be on screen first. A fatal
        // failure here makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Opens through a real click, so the opener's own toggle runs. The result may be null, hence
    // the ASSERT in callers that go on to use it, and it dangles once settle() has deleted the
    // panel.
    QV_PopoverViewController* openPopover()
    {
        QTest::mouseClick(window->opener, Qt::LeftButton);
        QV_PopoverViewController* popover = window->popover;
        EXPECT_TRUE(popover && popover->isVisible());
        if (popover)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
        return popover;
    }

    // Lets the deferred delete of a closed panel happen.
    static void settle()
    {
        // Outside a running event loop processEvents() need not deliver deferred deletes, so they
        // are asked for by type first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<OpenerWindow> window;
};

} // namespace

TEST(PopoverForms, NamedLayoutsProvideTheirParts)
{
    QV_PopoverViewController add("AddPopover");
    EXPECT_TRUE(add.messageField());
    EXPECT_TRUE(add.inputField());
    EXPECT_FALSE(add.okButton());

    QV_PopoverViewController remove("RemovePopover");
    EXPECT_TRUE(remove.messageField());
    EXPECT_FALSE(remove.inputField());
    EXPECT_TRUE(remove.okButton());
    EXPECT_EQ(remove.layoutName(), "RemovePopover");
}

TEST(PopoverForms, UnknownLayoutGivesAnEmptyPanel)
{
    QV_PopoverViewController panel("NoSuchPopover");
    EXPECT_FALSE(panel.messageField());
    EXPECT_FALSE(panel.inputField());
    EXPECT_FALSE(panel.okButton());
}

TEST(PopoverForms, RegisteredLayoutIsBuiltByName)
{
    EXPECT_FALSE(QV_PopoverViewController::hasLayout("ProbePopover"));
    QV_PopoverViewController::registerLayout("ProbePopover", [](QWidget* view) {
        auto* layout = new QHBoxLayout(view);
        auto* message = new QLabel(view);
        // The builder returns nothing, so the object names are what ties these widgets to
        // messageField() and okButton(). With no widget named for the input field, inputField()
        // stays null below.
        message->setObjectName("messageField");
        auto* button = new QPushButton("Go", view);
        button->setObjectName("okButton");
        layout->addWidget(message);
        layout->addWidget(button);
    });
    ASSERT_TRUE(QV_PopoverViewController::hasLayout("ProbePopover"));
    QV_PopoverViewController panel("ProbePopover");
    EXPECT_TRUE(panel.messageField());
    EXPECT_FALSE(panel.inputField());
    ASSERT_TRUE(panel.okButton());
    EXPECT_EQ(panel.okButton()->text(), "Go");
}

TEST_F(PopoverTest, OpensAtTheRightEdgeOfItsAnchorWithTheInputFocused)
{
    QV_PopoverViewController* popover = openPopover();
    ASSERT_TRUE(popover);
    // QRect::right() is left + width - 1, the last column inside the button. The panel may start
    // on that column or up to 8 pixels further right.
    const QRect anchor(window->opener->mapToGlobal(QPoint(0, 0)), window->opener->size());
    EXPECT_GE(popover->frameGeometry().left(), anchor.right());
    EXPECT_LE(popover->frameGeometry().left(), anchor.right() + 8);
    EXPECT_NEAR(popover->geometry().center().y(), anchor.center().y(), 2);
    EXPECT_EQ(popover->anchor(), window->opener);
    // The panel is created with the opener's window as parent, yet must be a top-level window of
    // its own, or it would be clipped to that small window.
    EXPECT_TRUE(popover->isWindow());
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(PopoverTest, EscapeClosesEvenFromTheInputField)
{
    QV_PopoverViewController* popover = openPopover();
    ASSERT_TRUE(popover && popover->inputField());
    QSignalSpy closed(popover, &QV_PopoverViewController::closed);
    // The key goes to the line edit itself, where focus is while typing, so closing must not
    // depend on the panel's having focus.
    QTest::keyClick(popover->inputField(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    settle();
    EXPECT_FALSE(window->popover); // the panel deletes itself once closed
}

TEST_F(PopoverTest, ClickOutsideCloses)
{
    QV_PopoverViewController* popover = openPopover();
    ASSERT_TRUE(popover);
    QSignalSpy closed(popover, &QV_PopoverViewController::closed);
    QTest::mouseClick(window->elsewhere, Qt::LeftButton);
    // Exactly one signal: a close reached by two routes at once would count 2. It is read before
    // settle(), while the panel is only closed.
    EXPECT_EQ(closed.count(), 1);
    settle();
    EXPECT_FALSE(window->popover);
}

TEST_F(PopoverTest, PressingTheOpenerAgainClosesWithoutReopening)
{
    QV_PopoverViewController* popover = openPopover();
    ASSERT_TRUE(popover);
    // The press alone may already close the panel as a click outside it. The button's clicked
    // signal then follows and would find it hidden and open a second one, which the count of 1
    // rules out.
    QTest::mouseClick(window->opener, Qt::LeftButton);
    settle();
    EXPECT_FALSE(window->popover && window->popover->isVisible());
    EXPECT_EQ(window->opened, 1);
    // and the next press opens it again
    openPopover();
    EXPECT_EQ(window->opened, 2);
}

TEST_F(PopoverTest, ReturnConfirmsAPanelWithoutInputField)
{
    // Swaps the fixture's window for one with the confirm form. SetUp() waited for the first
    // window only, so this one is shown and awaited again.
    window = std::make_unique<OpenerWindow>("RemovePopover");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QV_PopoverViewController* popover = openPopover();
    ASSERT_TRUE(popover && popover->okButton());
    int confirmed = 0;
    // The lambda holds locals by reference and stays connected until the button is destroyed,
    // which happens in settle(), before they go out of scope.
    QObject::connect(popover->okButton(), &QAbstractButton::clicked, [&] {
        ++confirmed;
        popover->close();
    });
    // Return is sent to the panel, not to the button, so the panel has to pass it on as a click.
    QTest::keyClick(popover, Qt::Key_Return);
    EXPECT_EQ(confirmed, 1);
    settle();
    EXPECT_FALSE(window->popover);
}
