// The song table's file-name column, which tells apart two songs of the same title: hidden at
// first, shown by View > Show File Names (also in the table header's menu) with each row's file
// name, and still shown at the next start until the user hides it again.
#include "app/menu_bar.h"
#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "app/QV_SourceTabView.h"
#include "app/running_program.h"
#include "library/QV_TrackListModel.h"
#include "support/demo_library.h"
#include "support/eventually.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

QAction* showFileNamesInViewMenu(QV_MainWindow* window)
{
    if (QMenu* view = qvtest::menuTitled(window, QStringLiteral("View")))
        for (QAction* item : view->actions())
            if (item->text() == QStringLiteral("Show File Names"))
                return item;
    return nullptr;
}

// The "Practice" playlist's rows, as the table lists them once the user has picked it.
QStringList listedFileNames(const qvtest::RunningProgram& program)
{
    QTreeView* tree = program->sourceTabView()->playlistOutlineView();
    const QModelIndexList hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, "Practice", 1,
                                                      Qt::MatchExactly | Qt::MatchRecursive);
    if (hits.isEmpty())
        return {};
    tree->setCurrentIndex(hits.first());
    QTableView* table = program->mainWindow()->trackTableView();
    if (!qvtest::eventually([&] { return table->model()->rowCount() == 2; }))
        return {};
    QStringList names;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        names << table->model()->index(row, QV_TrackListModel::FileNameColumn).data().toString();
    names.sort();
    return names;
}

} // namespace

TEST(FileNameColumn, ShownFromTheViewMenuWithEachSongsFileNameAndAgainAtTheNextStart)
{
    qvtest::TempHome home;
    ASSERT_EQ(qvtest::writeDemoLibrary(home.home(), {{"take one.wav", "Prelude", "Anna Example", "Etudes"},
                                                     {"take two.wav", "Prelude", "Anna Example", "Etudes"}}),
              "");
    {
        qvtest::RunningProgram program(home);
        ASSERT_TRUE(program.isReady());
        QHeaderView* header = program->mainWindow()->trackTableView()->horizontalHeader();
        EXPECT_TRUE(header->isSectionHidden(QV_TrackListModel::FileNameColumn));
        QAction* show = showFileNamesInViewMenu(program->mainWindow());
        ASSERT_NE(show, nullptr);
        EXPECT_TRUE(header->actions().contains(show)) << "the header's menu offers it too";
        show->trigger();
        EXPECT_FALSE(header->isSectionHidden(QV_TrackListModel::FileNameColumn));
        EXPECT_EQ(listedFileNames(program), QStringList({"take one.wav", "take two.wav"}));
    }
    qvtest::RunningProgram restarted(home);
    ASSERT_TRUE(restarted.isReady());
    QHeaderView* header = restarted->mainWindow()->trackTableView()->horizontalHeader();
    QAction* show = showFileNamesInViewMenu(restarted->mainWindow());
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->isChecked());
    EXPECT_FALSE(header->isSectionHidden(QV_TrackListModel::FileNameColumn));
    show->trigger();
    EXPECT_TRUE(header->isSectionHidden(QV_TrackListModel::FileNameColumn));
}
