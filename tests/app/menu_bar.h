// Finding the main window's menus as a user reads them: by the title on the menu bar.
#pragma once

#include "app/QV_MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

namespace qvtest {

// The menu bar's menu titled `title` (its mnemonic ampersand ignored), or null.
inline QMenu* menuTitled(QV_MainWindow* window, const QString& title)
{
    for (QAction* top : window->menuBar()->actions())
        if (top->menu() && QString(top->text()).remove(QLatin1Char('&')) == title)
            return top->menu();
    return nullptr;
}

} // namespace qvtest
