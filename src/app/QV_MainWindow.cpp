/*
 * Builds the main window as one column: transport area, split view with sources and songs, then
 * two message labels. The transport area starts as a plain widget that can be exchanged later, and
 * extra panels find their place by looking up its position in the column. The save-problem label
 * follows a shared object's signal and takes up room only while there is a message.
 */
#include "app/QV_MainWindow.h"

#include "app/QV_SourceTabView.h"
#include "platform/images/QV_Images.h"
#include "platform/workspace/QV_WriteProblems.h"
#include "ui/QV_Theme.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

QV_MainWindow::QV_MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quaverly"));
    setWindowIcon(QV_Images::icon(QStringLiteral("quaverly")));
    resize(1000, 640);
    setMinimumSize(720, 420);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(6);

    _transportView = new QWidget(central);
    _transportView->setObjectName(QStringLiteral("transportView"));
    _transportView->setMinimumHeight(96);
    _transportView->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(_transportView);

    _splitView = new QSplitter(Qt::Horizontal, central);
    _splitView->setObjectName(QStringLiteral("splitView"));
    _splitView->setChildrenCollapsible(false);
    _sourceTabView = new QV_SourceTabView(_splitView);
    _sourceTabView->setObjectName(QStringLiteral("sourceTabView"));
    _sourceTabView->setMinimumWidth(162);
    _splitView->addWidget(_sourceTabView);
    _splitView->addWidget(buildTrackArea());
    // Pane 0 (sources) keeps its width and pane 1 (songs) takes the growth. The sizes count as
    // proportions, about 22 to 78, because margins and the divider leave less than 1000 pixels.
    _splitView->setStretchFactor(0, 0);
    _splitView->setStretchFactor(1, 1);
    _splitView->setSizes({220, 780});
    layout->addWidget(_splitView, 1);

    _saveProblemField = new QLabel(central);
    _saveProblemField->setObjectName(QStringLiteral("saveProblemField"));
    _saveProblemField->setWordWrap(true);
    _saveProblemField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _saveProblemField->setAccessibleName(tr("Not saved"));
    QV_Theme::followErrorColour(_saveProblemField);
    layout->addWidget(_saveProblemField);
    connect(&QV_WriteProblems::shared(), &QV_WriteProblems::changed, this, &QV_MainWindow::showSaveProblem);
    // Called once by hand, since a problem reported before the connection was made would otherwise
    // stay unseen until the next change.
    showSaveProblem();

    _errorField = new QLabel(central);
    _errorField->setObjectName(QStringLiteral("errorField"));
    _errorField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _errorField->setAccessibleName(tr("Error"));
    layout->addWidget(_errorField);

    setCentralWidget(central);
}

QV_MainWindow::~QV_MainWindow() = default;

void QV_MainWindow::showSaveProblem()
{
    const QString message = QV_WriteProblems::shared().message();
    _saveProblemField->setText(message);
    _saveProblemField->setVisible(!message.isEmpty());
}

// Needs the split view to exist already, as it is the parent; the caller adds the result second,
// which makes it pane 1.
QWidget* QV_MainWindow::buildTrackArea()
{
    auto* area = new QWidget(_splitView);
    area->setObjectName(QStringLiteral("trackArea"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    _searchField = new QLineEdit(area);
    _searchField->setObjectName(QStringLiteral("searchField"));
    _searchField->setPlaceholderText(tr("Search"));
    _searchField->setClearButtonEnabled(true);
    _searchField->setAccessibleName(tr("Search"));
    layout->addWidget(_searchField);

    _trackTableView = new QTableView(area);
    _trackTableView->setObjectName(QStringLiteral("trackTableView"));
    _trackTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _trackTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    _trackTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _trackTableView->setShowGrid(false);
    _trackTableView->setAlternatingRowColors(true);
    _trackTableView->verticalHeader()->setVisible(false);
    _trackTableView->horizontalHeader()->setStretchLastSection(false);
    _trackTableView->setAccessibleName(tr("Songs"));
    layout->addWidget(_trackTableView, 1);

    _trackCountField = new QLabel(area);
    _trackCountField->setObjectName(QStringLiteral("trackCountField"));
    _trackCountField->setAlignment(Qt::AlignCenter);
    layout->addWidget(_trackCountField);
    return area;
}

void QV_MainWindow::setTransportView(QWidget* view)
{
    // Passing the current view again must stop here, or it would be deleted below while still in
    // use.
    if (!view || view == _transportView)
        return;
    auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
    // The layout hands back the old item, which the caller then owns; deleting it leaves the old
    // widget alive, so that is deleted separately. Raw pointers to the old view are invalid
    // afterwards. The object name, minimum height and focus policy set on the first widget do not
    // carry over to the new one.
    QLayoutItem* old = layout->replaceWidget(_transportView, view);
    delete old;
    delete _transportView;
    _transportView = view;
    view->setParent(centralWidget());
    view->show();
}

void QV_MainWindow::addPanelBelowTransport(QWidget* panel)
{
    auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
    // Inserted without stretch, so the split view still takes the spare height. Adding A and then
    // B gives transport, B, A, split view. The layout makes the panel a child of the central
    // widget, which then owns it.
    layout->insertWidget(layout->indexOf(_transportView) + 1, panel);
}
