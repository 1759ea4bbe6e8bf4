/*
 * Builds the source pane and keeps the selected segment, the page shown and the stored tab in
 * step. The Tab values serve as segment tags, page indexes and stored numbers at once.
 * segmentedControlPressed() carries the segment over to the page and the buttons, while storing is
 * a separate step that playlistWasSelected() and folderWasSelected() take. The controllers come in
 * through setters and must be set before completeSetup(), which passes over a null one.
 */
#include "app/QV_SourceTabView.h"

#include "ui/QV_AddRemoveButtons.h"
#include "ui/QV_SegmentedControl.h"
#include "library/QV_FolderSourceController.h"
#include "library/QV_PlaylistSourceController.h"
#include "library/QV_TrackController.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "settings/QV_SettingsController.h"

#include <QHeaderView>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
QTreeView* makeOutlineView(const QString& name, QWidget* parent)
{
    auto* view = new QTreeView(parent);
    view->setObjectName(name);
    view->setHeaderHidden(true);
    // Lets the tree lay out long lists without measuring each row, which is right only while all
    // rows are equally high.
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Keeps double-clicks and key presses from opening an editor; code can still start one with
    // edit().
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAccessibleName(name);
    return view;
}
} // namespace

QV_SourceTabView::QV_SourceTabView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    _tabSelector = new QV_SegmentedControl({tr("Playlists"), tr("Folders")}, this);
    _tabSelector->setObjectName(QStringLiteral("tabSelector"));
    // Tag, segment position and page index must stay equal, because selectedSegment() is passed
    // straight on as a page index: 1 is the folder segment and also the second page added below.
    _tabSelector->setTagForSegment(PlaylistTab, 0);
    _tabSelector->setTagForSegment(FolderTab, 1);
    layout->addWidget(_tabSelector);

    _tabs = new QStackedWidget(this);
    _playlistOutlineView = makeOutlineView(QStringLiteral("playlistOutlineView"), _tabs);
    _folderOutlineView = makeOutlineView(QStringLiteral("folderOutlineView"), _tabs);
    _tabs->addWidget(_playlistOutlineView);
    _tabs->addWidget(_folderOutlineView);
    // The stretch of 1 gives spare height to the trees, so the selector and the buttons do not
    // grow.
    layout->addWidget(_tabs, 1);

    _addRemoveButtons = new QV_AddRemoveButtons(this);
    _addRemoveButtons->setObjectName(QStringLiteral("addRemoveButtons"));
    layout->addWidget(_addRemoveButtons);

    connect(_tabSelector, &QV_SegmentedControl::pressed, this, &QV_SourceTabView::segmentedControlPressed);
}

QV_SourceTabView::~QV_SourceTabView() = default;

int QV_SourceTabView::indexOfSelectedTabViewItem() const
{
    return _tabs->currentIndex();
}

void QV_SourceTabView::selectTabViewItemAtIndex(int index)
{
    if (index >= 0 && index < _tabs->count())
        _tabs->setCurrentIndex(index);
}

void QV_SourceTabView::completeSetup()
{
    // Track list and settings are reached through the playlist controller, so without one neither
    // is set up here; the folder controller still is.
    QV_TrackController* tracks = _playlistController ? _playlistController->tracks() : nullptr;
    QV_SettingsController* settings = tracks ? tracks->settings() : nullptr;
    if (settings)
        settings->setup();
    if (tracks)
        tracks->setup();
    if (_playlistController)
        _playlistController->setup();
    if (_folderController)
        _folderController->setup();

    // Any stored value other than the folder tab's opens the playlists, so the pane always shows
    // a tab with its segment selected.
    const qlonglong lastTab = QV_UserDefaults::standardUserDefaults().integerForKey(QVLastTabDefaultsKey);
    const int tab = lastTab == FolderTab ? FolderTab : PlaylistTab;
    selectTabViewItemAtIndex(tab);
    _tabSelector->selectSegmentWithTag(tab);
    // Only the controller behind the chosen tab restores its selection here; the other gets no
    // more than its setup().
    if (tab == FolderTab) {
        _addRemoveButtons->setShownAnimated(true);
        if (_folderController)
            _folderController->restoreSelection();
    } else if (tab == PlaylistTab) {
        _addRemoveButtons->setShownAnimated(false);
        if (_playlistController)
            _playlistController->restoreSelection();
    }
}

// A selection made while the other tab shows (a library chosen from the menu over the folders)
// brings its tab forward, so the tab shown, the stored tab and the list agree.
void QV_SourceTabView::playlistWasSelected()
{
    // The tab is shown before it is stored because storeSelectedTab() reads the segment. Coming
    // from the folders, the segment goes from 1 to 0 and then 0 is stored; the other way round
    // would store the tab being left.
    showTab(PlaylistTab);
    storeSelectedTab();
}

void QV_SourceTabView::folderWasSelected()
{
    showTab(FolderTab);
    storeSelectedTab();
}

void QV_SourceTabView::segmentedControlPressed()
{
    const int segment = _tabSelector->selectedSegment();
    selectTabViewItemAtIndex(segment);
    // A segment value that is neither tab changes nothing: the page index is out of range and
    // neither branch touches the buttons.
    if (segment == FolderTab)
        _addRemoveButtons->setShownAnimated(true);
    else if (segment == PlaylistTab)
        _addRemoveButtons->setShownAnimated(false);
}

void QV_SourceTabView::showTab(Tab tab)
{
    // Segment and page are both checked, so if either is off the press is run and brings page and
    // buttons back in line with the segment.
    if (_tabSelector->selectedSegment() == tab && indexOfSelectedTabViewItem() == tab)
        return;
    _tabSelector->selectSegmentWithTag(tab);
    segmentedControlPressed();
}

void QV_SourceTabView::storeSelectedTab()
{
    // A playlist restored once the library is in is still start-up's restore: it stores no tab.
    if (_playlistController && _playlistController->isRestoringLate())
        return;
    QV_UserDefaults::standardUserDefaults().setIntegerForKey(_tabSelector->selectedSegment(), QVLastTabDefaultsKey);
}
