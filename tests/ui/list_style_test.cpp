/*
 * Checks how lists, trees and table headers look once QV_ListStyle is installed, mostly by
 * grabbing a viewport and sampling or counting colours. The fixtures build a real window with a
 * model, a view and a text field, because the selection colour depends on which widget has the
 * focus. A test therefore shows and focuses the window first, then selects, then grabs. Icon
 * swapping and header titles are also checked through names and model data, and the last test
 * covers what installing must leave untouched.
 */
#include "ui/QV_Colors.h"
#include "platform/images/QV_Images.h"
#include "ui/QV_ListItemDelegate.h"
#include "ui/QV_TableHeaderCell.h"
#include "ui/QV_ListStyle.h"
#include "ui/colour_checks.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with a list set up the program's way and a text field that can take the focus away.
template <typename View>
struct ListWindow {
    // The layout makes this window the parent of view and field, so it deletes both. The model is
    // a member declared last and goes first; Qt views cope with a model that is destroyed before
    // them.
    QWidget window;
    View* view = new View;
    QLineEdit* field = new QLineEdit;
    QStandardItemModel model;

    ListWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(field);
        view->setModel(&model);
        QV_ListStyle::install(view);
        window.resize(400, 300);
    }

    // Returns false if the window doesn't become active or the view doesn't get the focus within a
    // second. Tests that compare focused colours assert on it, since an unfocused list paints its
    // selection differently.
    bool showFocused()
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        view->setFocus();
        return QTest::qWaitFor([&] { return view->hasFocus(); }, 1000);
    }

    // Grabbing the viewport leaves out headers and frame, so the image has the same coordinates as
    // visualRect.
    QImage grabViewport() { return view->viewport()->grab().toImage(); }
};

struct TableFixture : ListWindow<QTableView> {
    TableFixture()
    {
        model.setColumnCount(2);
        for (int row = 0; row < 3; ++row) {
            auto* mark = new QStandardItem;
            // Row 1 alone carries the speaker image, which is why the image tests look at that
            // row.
            mark->setIcon(QV_Images::icon(row == 1 ? "IsPlaying" : "HasSettings"));
            model.appendRow({mark, new QStandardItem(QStringLiteral("Song %1").arg(row))});
        }
        view->setShowGrid(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        // The columns take 240 of the window's 400 pixels, so the points the tests sample are in
        // view without scrolling.
        view->setColumnWidth(0, 40);
        view->setColumnWidth(1, 200);
    }

    void selectRow(int row) { view->selectRow(row); }
    // A point in the row's text column well right of its text.
    QPoint emptyPointInRow(int row)
    {
        const QRect cell = view->visualRect(model.index(row, 1));
        return QPoint(cell.right() - 10, cell.center().y());
    }
    QRect markCell(int row) { return view->visualRect(model.index(row, 0)); }
};

// Exposes the delegate's per-cell option, where the image swap happens.
class ExposedCellView : public QV_ListItemDelegate
{
public:
    using QV_ListItemDelegate::QV_ListItemDelegate;
    QStyleOptionViewItem optionFor(QAbstractItemView* view, const QModelIndex& index) const
    {
        // Builds by hand the option a view would pass when painting. initFrom has to come first
        // because it resets the state, which would wipe out the selected flag added below.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.widget = view;
        option.features |= QStyleOptionViewItem::HasDecoration;
        // initFrom knows the widget's state but not the cell's, so the selection is added here,
        // before initStyleOption settles the icon.
        if (view->selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        initStyleOption(&option, index);
        return option;
    }
};

} // namespace

TEST(ListStyle, SelectedRowIsBlueWhileTheListHasFocusAndGreyOtherwise)
{
    TableFixture list;
    ASSERT_TRUE(list.showFocused());
    list.selectRow(1);
    EXPECT_TRUE(uitest::near(list.grabViewport().pixelColor(list.emptyPointInRow(1)),
                             QV_Colors::blue(), 2));
    // Unselected rows keep the list's base colour.
    const QColor base = list.view->palette().color(QPalette::Base);
    EXPECT_TRUE(uitest::near(list.grabViewport().pixelColor(list.emptyPointInRow(0)), base, 2));

    // The row stays selected while the focus moves within the same window, so the change from blue
    // to grey comes from the focus alone.
    list.field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.field->hasFocus(); }, 1000));
    EXPECT_TRUE(uitest::near(list.grabViewport().pixelColor(list.emptyPointInRow(1)),
                             QV_Colors::grey(), 2));
}

TEST(ListStyle, ListWithHighlightingOffDrawsNoSelection)
{
    TableFixture list;
    ASSERT_TRUE(list.showFocused());
    QV_ListStyle::setSelectionHighlightStyle(list.view, QV_ListStyle::None);
    // The row really is selected; only its painting is suppressed.
    list.selectRow(1);
    const QImage image = list.grabViewport();
    const QColor base = list.view->palette().color(QPalette::Base);
    EXPECT_TRUE(uitest::near(image.pixelColor(list.emptyPointInRow(1)), base, 2));
    // Its image stays the normal one: blue marks, nothing white.
    EXPECT_GT(uitest::countNear(image, list.markCell(1), QV_Colors::blue(), 3), 5);
}

TEST(ListStyle, ImagesInAFocusedSelectedRowTurnLightAndBackWhenDeselected)
{
    TableFixture list;
    ASSERT_TRUE(list.showFocused());
    list.selectRow(1);
    QImage image = list.grabViewport();
    const QRect mark = list.markCell(1);
    const int area = mark.width() * mark.height();
    // White speaker (IsPlayingLight) on the blue fill.
    EXPECT_GT(uitest::countNear(image, mark, Qt::white, 3), 10);
    // On the selected row the fill alone makes more than half the cell blue. Once deselected, only
    // the speaker is blue: over 10 pixels but under a quarter of the cell. The two limits keep
    // fill and mark apart.
    EXPECT_GT(uitest::countNear(image, mark, QV_Colors::blue(), 3), area / 2);

    // Selecting another row replaces the selection, so row 1 is deselected. Its cell doesn't move,
    // and the same rectangle can be counted again.
    list.selectRow(2);
    image = list.grabViewport();
    // Blue speaker (IsPlaying) on the white base, no fill.
    const int blue = uitest::countNear(image, mark, QV_Colors::blue(), 3);
    EXPECT_GT(blue, 10);
    EXPECT_LT(blue, area / 4);
}

TEST(ListStyle, LightImageSwapNeverDoublesTheSuffix)
{
    TableFixture list;
    auto* cells = new ExposedCellView(list.view);
    // Takes the place of the delegate set by install, so that optionFor can be called on the
    // delegate the view uses.
    list.view->setItemDelegate(cells);
    ASSERT_TRUE(list.showFocused());
    const QModelIndex mark = list.model.index(1, 0);

    list.selectRow(1);
    EXPECT_EQ(cells->optionFor(list.view, mark).icon.name(), QStringLiteral("IsPlayingLight"));
    // Selecting the same row again, or a model that already gives the light form.
    list.selectRow(1);
    EXPECT_EQ(cells->optionFor(list.view, mark).icon.name(), QStringLiteral("IsPlayingLight"));
    // The row is still selected, and the model's name already ends in "Light". The result must
    // keep one suffix, not become "IsPlayingLightLight".
    list.model.item(1, 0)->setIcon(QV_Images::icon("IsPlayingLight"));
    EXPECT_EQ(cells->optionFor(list.view, mark).icon.name(), QStringLiteral("IsPlayingLight"));

    // Row 1 is now deselected while its model icon is still the light one, so the swap must also
    // work in reverse and take the suffix off.
    list.selectRow(0);
    EXPECT_EQ(cells->optionFor(list.view, mark).icon.name(), QStringLiteral("IsPlaying"));

    // Icons that are not the program's images (file and theme icons) are left alone.
    QPixmap plain(8, 8);
    plain.fill(Qt::red);
    // An icon made from a pixmap has no name to look up, so a swap by name could lose it; it must
    // come through as a non-null icon.
    list.model.item(1, 0)->setIcon(QIcon(plain));
    list.selectRow(1);
    EXPECT_FALSE(cells->optionFor(list.view, mark).icon.isNull());

    // Each entry is name, style and expected name. Every "Light" is removed first, wherever it
    // stands, and style 1 then adds one at the end: "LightLightBulb" becomes "Bulb", then
    // "BulbLight". Styles 0 and 2 only remove.
    const std::tuple<const char*, int, const char*> names[] = {
        {"IsPlaying", 1, "IsPlayingLight"}, {"IsPlayingLight", 1, "IsPlayingLight"},
        {"IsPlayingLight", 0, "IsPlaying"}, {"HasSettings", 0, "HasSettings"},
        {"LightLightBulb", 1, "BulbLight"}, {"IsPlayingLight", 2, "IsPlaying"}};
    for (const auto& [name, style, expected] : names)
        EXPECT_EQ(QV_ListItemDelegate::imageNameForBackgroundStyle(name, style),
                  QString::fromLatin1(expected));
}

TEST(ListStyle, TreeRowIsFilledUnderItsBranchesToo)
{
    ListWindow<QTreeView> list;
    auto* parent = new QStandardItem(QStringLiteral("Folder"));
    parent->appendRow(new QStandardItem(QStringLiteral("Playlist")));
    list.model.appendRow(parent);
    // A child of a collapsed row has no visual rectangle, so the tree is expanded before the child
    // is measured.
    list.view->expandAll();
    ASSERT_TRUE(list.showFocused());
    const QModelIndex child = list.model.index(0, 0, list.model.index(0, 0));
    list.view->setCurrentIndex(child);
    const QRect rect = list.view->visualRect(child);
    const QImage image = list.grabViewport();
    // visualRect starts after the indentation, so x = 1 lies in the branch area to its left. The
    // second point checks the far end of the same row.
    EXPECT_TRUE(uitest::near(image.pixelColor(1, rect.center().y()), QV_Colors::blue(), 2));
    EXPECT_TRUE(uitest::near(image.pixelColor(rect.right() - 2, rect.center().y()),
                             QV_Colors::blue(), 2));
}

namespace {

struct HeaderFixture : TableFixture {
    QHeaderView* header = nullptr;
    HeaderFixture()
    {
        // Column 0 starts with a sort mark left in its title, which the stripping test relies on.
        model.setHorizontalHeaderLabels({QStringLiteral("Title  \u25B2"), QStringLiteral("Artist")});
        header = view->horizontalHeader();
        view->setColumnWidth(0, 150);
        view->setColumnWidth(1, 150);
    }
    QString title(int column) { return model.headerData(column, Qt::Horizontal).toString(); }
    QImage grabHeader() { return header->viewport()->grab().toImage(); }
    // Uses the viewport position, which allows for scrolling, so the rectangle fits the image from
    // grabHeader.
    QRect sectionRect(int column)
    {
        return QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                     header->height());
    }
};

} // namespace

TEST(TableHeaderCell, StripsStaleSortMarksAndKeepsTheHighlightedOnes)
{
    HeaderFixture list;
    ASSERT_NE(list.header, nullptr);
    // Only the mark at the end may go, along with the spaces around it; the one between the
    // letters is part of the title.
    list.model.setHeaderData(1, Qt::Horizontal, QStringLiteral("A \u25B2 B \u25BC "));
    // No column has index -1, so neither section counts as highlighted and both titles may be
    // stripped.
    QV_TableHeaderCell::setHighlightedSection(list.header, -1);
    list.showFocused();
    // Called to make the header paint; the image is dropped because the check is on the titles in
    // the model.
    list.grabHeader();
    EXPECT_EQ(list.title(0), QStringLiteral("Title")); // stored back without the mark
    EXPECT_EQ(list.title(1), QStringLiteral("A \u25B2 B"));

    list.model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Artist  \u25BC"));
    QV_TableHeaderCell::setHighlightedSection(list.header, 1);
    list.grabHeader();
    EXPECT_EQ(list.title(1), QStringLiteral("Artist  \u25BC"));

    // A model can name the highlighted section itself, until the header is told otherwise.
    QHeaderView modelLed(Qt::Horizontal);
    // A second header is needed because list.header has already been given a section, and the
    // model's role counts only until that happens.
    modelLed.setModel(&list.model);
    list.model.setHeaderData(0, Qt::Horizontal, true, QV_TableHeaderCell::HighlightedRole);
    EXPECT_TRUE(QV_TableHeaderCell::isHighlighted(&modelLed, 0));
    EXPECT_FALSE(QV_TableHeaderCell::isHighlighted(&modelLed, 1));
    // The model still says true for section 0, but the section set on the header now wins for both
    // columns.
    QV_TableHeaderCell::setHighlightedSection(&modelLed, 1);
    EXPECT_FALSE(QV_TableHeaderCell::isHighlighted(&modelLed, 0));
    EXPECT_TRUE(QV_TableHeaderCell::isHighlighted(&modelLed, 1));

    // Marks are removed at either end together with the spaces beside them, and a title that is
    // only a mark becomes empty.
    const std::pair<const char*, const char*> trims[] = {
        {"Title  \u25B2", "Title"}, {"  \u25BC", ""}, {"\u25B2 Up", "Up"}, {"Plain", "Plain"}};
    for (const auto& [in, out] : trims)
        EXPECT_EQ(QV_TableHeaderCell::trimmedTitle(QString::fromUtf8(in)), QString::fromUtf8(out));
}

TEST(TableHeaderCell, DrawsGreySectionsAndTheHighlightedOneInBlueKeepingAlignment)
{
    HeaderFixture list;
    list.model.setHeaderData(0, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter),
                             Qt::TextAlignmentRole);
    QV_TableHeaderCell::setHighlightedSection(list.header, 1);
    ASSERT_TRUE(list.showFocused());
    // The fills are expected at 0.8 strength over this colour, so it is read from the palette
    // instead of being assumed white.
    const QColor background = list.header->viewport()->palette().color(
        list.header->viewport()->backgroundRole());

    // Each column is highlighted in turn, so column 0 is seen both blue with white text and grey
    // with black text.
    for (int highlighted : {1, 0}) {
        QV_TableHeaderCell::setHighlightedSection(list.header, highlighted);
        const QImage image = list.grabHeader();
        const int other = 1 - highlighted;
        const QRect blueSection = list.sectionRect(highlighted);
        const QRect greySection = list.sectionRect(other);
        const QPoint inBlue(blueSection.left() + 2, blueSection.center().y());
        const QPoint inGrey(greySection.left() + 2, greySection.center().y());
        EXPECT_TRUE(uitest::near(image.pixelColor(inBlue),
                                 uitest::over(QV_Colors::blue(), 0.8, background), 3));
        EXPECT_TRUE(uitest::near(image.pixelColor(inGrey),
                                 uitest::over(QV_Colors::grey(), 0.8, background), 3));

        // Column 0 is right-aligned in both states: its title lies in the right half.
        const QRect section0 = list.sectionRect(0);
        // A 150-pixel section at 0 gives x from 4 to 74 here and 74 to 144 for the right half. The
        // strips at the outer edges are left out so that section borders aren't counted as text.
        const QRect leftHalf(section0.left() + 4, 0, section0.width() / 2 - 4, section0.height());
        const QRect rightHalf(section0.center().x(), 0, section0.width() / 2 - 4, section0.height());
        // The wide tolerance of 60 below lets the smoothed edges of the letters count as ink.
        const QColor ink = highlighted == 0 ? QColor(Qt::white) : QColor(Qt::black);
        EXPECT_GT(uitest::countNear(image, rightHalf, ink, 60), 5) << highlighted;
        EXPECT_EQ(uitest::countNear(image, leftHalf, ink, 60), 0) << highlighted;
    }
}

TEST(ListStyle, InstallKeepsTheHeaderItsStateAndConnectionsAndIsIdempotent)
{
    QTableView view;
    QStandardItemModel model(2, 3);
    view.setModel(&model);
    QHeaderView* header = view.horizontalHeader();
    // The size, the hidden section and the connection are set up before installing. A header
    // swapped for a new one would lose all three.
    header->resizeSection(0, 77);
    header->hideSection(2);
    int clicks = 0;
    QObject::connect(header, &QHeaderView::sectionClicked, [&](int) { ++clicks; });

    QV_ListStyle::install(&view);
    QV_ListStyle::install(&view);
    ASSERT_EQ(view.horizontalHeader(), header);
    EXPECT_EQ(header->sectionSize(0), 77);
    EXPECT_TRUE(header->isSectionHidden(2));
    EXPECT_NE(qobject_cast<QV_ListStyle*>(header->style()), nullptr);
    EXPECT_NE(qobject_cast<QV_ListItemDelegate*>(view.itemDelegate()), nullptr);
    // Installing twice gives one style, not a style around a style.
    EXPECT_EQ(view.findChildren<QV_ListStyle*>(Qt::FindDirectChildrenOnly).size(), 1);

    view.resize(300, 200);
    view.show();
    // Ten pixels in from the left keeps the press off the section's right edge, where a header
    // starts a resize instead of reporting a click.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    EXPECT_EQ(clicks, 1);
}
