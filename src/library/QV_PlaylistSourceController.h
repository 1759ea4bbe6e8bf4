#pragma once
// The playlist source: the tree of the iTunes library's playlists and playlist folders, served to
// the source pane's outline (a QTreeView) as an item model. Built once by setup(); the selected
// playlist is remembered under "playlist", announced with playlistSelected() and its songs handed
// to the track list. "Choose iTunes Library…" points the program at another library file and
// builds the tree again.
#include "library/QV_PlaylistItem.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QTreeView;
class QV_TrackController;

inline constexpr const char* QVPlaylistDefaultsKey = "playlist";

class QV_PlaylistSourceController : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit QV_PlaylistSourceController(QObject* parent = nullptr);
    ~QV_PlaylistSourceController() override;

    // Builds the tree from the track list's library (needs tracks() set) and shows it in the
    // outline; the outline clears its selection whenever a folder is selected.
    void setup();
    // Selects the remembered playlist (expanding its folders), else the first row. Asked for while
    // the library is still being read, it is done once the library is in.
    void restoreSelection();
    // True while the selection start-up asked for is being restored after the library came in.
    bool isRestoringLate() const { return _restoringLate; }
    // The first node, depth-first, whose itemID equals persistentID exactly; nullptr when none.
    static QV_PlaylistItem* playlistItemMatchingPersistentIDInArray(
        const QString& persistentID, const std::vector<std::unique_ptr<QV_PlaylistItem>>& array);
    // The selection of the outline changed: store, post, load the songs.
    void outlineViewSelectionDidChange();

    QTreeView* playlistOutlineView() const;
    // The hint shown over an empty outline (for tests).
    QLabel* noLibraryHint() const { return _noLibraryHint; }
    // Makes this the view's model and follows its selection.
    void setPlaylistOutlineView(QTreeView* view);
    QV_TrackController* tracks() const { return _tracks; }
    void setTracks(QV_TrackController* tracks) { _tracks = tracks; }

    const std::vector<std::unique_ptr<QV_PlaylistItem>>& rootItemArray() const { return _rootItemArray; }
    QModelIndex indexForItem(const QV_PlaylistItem* item) const;
    static QV_PlaylistItem* itemForIndex(const QModelIndex& index);

    // "Choose iTunes Library…": a file dialog for an XML library; the choice is written to the
    // "com.apple.iApps" domain, the library read again and the tree rebuilt. A file that cannot
    // be used is reported by libraryRejected, for the program to tell the user.
    QAction* chooseLibraryAction();
    void chooseLibraryPressed();
    // What the action does once a file is chosen; false (and nothing changed) when the file is
    // not a readable library or the domain could not be written, and then why in problem.
    bool useLibraryAtPath(const QString& path, QString* problem = nullptr);
    // Clears the playlist selection (run when a folder is selected).
    void deselectAll();

    // Item model (the outline's data source).
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A playlist row became selected: after "playlist" is stored, before its songs are listed.
    void playlistSelected();
    // The file chosen with "Choose iTunes Library…" is not a library the program can use; the
    // message names the file and says why.
    void libraryRejected(const QString& message);

private:
    void buildTree();
    // The library read in the background is in: build the tree, restore what start-up asked for.
    void libraryIsIn();
    void addPlaylist(const std::shared_ptr<const QV_iTunesPlaylist>& playlist);
    void selectItem(const QV_PlaylistItem* item);
    void updateNoLibraryHint();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::vector<std::unique_ptr<QV_PlaylistItem>> _rootItemArray;
    QPointer<QTreeView> _playlistOutlineView;
    QV_TrackController* _tracks = nullptr;
    QAction* _chooseLibraryAction = nullptr;
    // Shown over the empty outline when there is no library, saying where to choose one.
    QPointer<QLabel> _noLibraryHint;
    bool _libraryFound = false;
    QString _noLibraryMessage; // why there is no library, as the last build of the tree found
    // Set up while the library was still being read: the tree waits for it, and so does the
    // selection that start-up restores.
    bool _waitingForLibrary = false;
    bool _restoreWhenLibraryIsIn = false;
    bool _restoringLate = false;
};
