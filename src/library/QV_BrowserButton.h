#pragma once
// The browser popover's confirm button: a plain push button that carries a reference to the
// browser's tree view, so whoever receives its click can read the chosen directory.
#include <QPointer>
#include <QPushButton>
#include <QTreeView>

class QV_BrowserButton : public QPushButton {
    Q_OBJECT
public:
    explicit QV_BrowserButton(QWidget* parent = nullptr) : QPushButton(parent) {}

    QTreeView* browserOutlineView() const { return _browserOutlineView; }
    void setBrowserOutlineView(QTreeView* view) { _browserOutlineView = view; }

private:
    QPointer<QTreeView> _browserOutlineView;
};
