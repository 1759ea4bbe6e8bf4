#pragma once
// The source pane: a tab view whose tab 0 holds the iTunes playlist tree and tab 1 the user's
// folder tree, chosen with the segmented control above it; the folder list's add/remove pair sits
// below and is shown only on the folder tab. completeSetup() runs the program's start-up sequence.
#include <QWidget>

class QStackedWidget;
class QTreeView;
class QV_AddRemoveButtons;
class QV_FolderSourceController;
class QV_PlaylistSourceController;
class QV_SegmentedControl;

inline constexpr const char* QVLastTabDefaultsKey = "lastTab";

class QV_SourceTabView : public QWidget {
    Q_OBJECT
public:
    enum Tab { PlaylistTab = 0, FolderTab = 1 };

    explicit QV_SourceTabView(QWidget* parent = nullptr);
    ~QV_SourceTabView() override;

    // The start-up sequence: settings store, track list, playlist source and folder source set
    // up in that order; the tab saved under "lastTab" selected and its source's selection
    // restored. The program connects the selection signals to playlistWasSelected and
    // folderWasSelected only after this, so the restore does not store the tab.
    void completeSetup();
    // The segmented control's action: shows the chosen tab (and the add/remove pair on the
    // folder tab). "lastTab" is not written here.
    void segmentedControlPressed();
    // Stores the selected segment as "lastTab".
    void storeSelectedTab();
    // A playlist or a folder was selected: its tab comes forward and is stored.
    void playlistWasSelected();
    void folderWasSelected();

    // The tab view proper.
    int indexOfSelectedTabViewItem() const;
    // An index outside the tabs selects nothing new.
    void selectTabViewItemAtIndex(int index);

    QV_SegmentedControl* tabSelector() const { return _tabSelector; }
    QV_AddRemoveButtons* addRemoveButtons() const { return _addRemoveButtons; }
    QTreeView* playlistOutlineView() const { return _playlistOutlineView; }
    QTreeView* folderOutlineView() const { return _folderOutlineView; }

    QV_PlaylistSourceController* playlistController() const { return _playlistController; }
    void setPlaylistController(QV_PlaylistSourceController* c) { _playlistController = c; }
    void setFolderController(QV_FolderSourceController* c) { _folderController = c; }

private:
    // Selects the tab's segment and shows it as a press of that segment would.
    void showTab(Tab tab);

    QV_SegmentedControl* _tabSelector = nullptr;
    QStackedWidget* _tabs = nullptr;
    QTreeView* _playlistOutlineView = nullptr;
    QTreeView* _folderOutlineView = nullptr;
    QV_AddRemoveButtons* _addRemoveButtons = nullptr;
    QV_PlaylistSourceController* _playlistController = nullptr;
    QV_FolderSourceController* _folderController = nullptr;
};
