// Steps the whole-program tests take as a user would, with real mouse events.
#pragma once

#include "app/QV_MainWindow.h"
#include "app/QV_Program.h"
#include "app/QV_SourceTabView.h"
#include "support/eventually.h"

#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace qvtest {

// Selects the demo library's "Practice" playlist (two songs) and double-clicks its first row.
inline void startFirstSong(QV_Program& program)
{
    QTreeView* tree = program.sourceTabView()->playlistOutlineView();
    const QModelIndexList hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, "Practice", 1,
                                                      Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(hits.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(hits.first()).center());
    QTableView* table = program.mainWindow()->trackTableView();
    ASSERT_TRUE(qvtest::eventually([&] { return table->model()->rowCount() == 2; }));
    const QRect row = table->visualRect(table->model()->index(0, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
}

} // namespace qvtest
