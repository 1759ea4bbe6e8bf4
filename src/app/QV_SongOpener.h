#pragma once
// Songs and folders that come from outside the window (the command line, a later start, a drop
// on the window, the desktop's media-player service) are opened the way a user would open them
// by hand: the folder tab shows the song's folder (added as one of the user's folders when it is
// under none), its songs fill the track list, and the song starts as on a double-click. A song
// starts from its file without waiting for its folder's listing; its row is selected and the
// queue follows the folder once the listing is in. For a folder its first song starts, once
// listed. Only the first path is opened: the list shows one folder.
#include "library/record/QV_TrackRecord.h"
#include "platform/workspace/QV_NativePath.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLineEdit;
class QWidget;
class QV_FolderSourceController;
class QV_SourceTabView;
class QV_TrackController;

class QV_SongOpener : public QObject {
    Q_OBJECT
public:
    QV_SongOpener(QV_SourceTabView* tabs, QV_FolderSourceController* folders, QV_TrackController* tracks,
                  QLineEdit* searchField, QObject* parent = nullptr);

    // Absolute paths of local files or folders (as QV_NativePath's stored text, so a name that is
    // not UTF-8 comes as its file URL); the first one that exists is opened.
    void openPaths(const QStringList& paths);
    // Lets the user drop files or folders from the file manager anywhere on the window.
    void acceptDropsOn(QWidget* window);

signals:
    // The song at path was started (or a folder's first song); for the launch log.
    void songStarted(const QString& path);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Starts the song at path from its file at once; its record, or none when it is no song.
    QV_Track playFromFile(const QV_NativePath& songPath);
    // The song's record in the track list when the list is its folder's listing; none otherwise.
    QV_Track listedRecord(const QV_NativePath& songPath) const;
    // Once the track list holds the folder's songs: the started song's row is selected and the
    // queue takes the list; with none started, the song at songPath (a folder's first song when
    // songPath is empty) starts from the list.
    void finishWhenListed(const QV_NativePath& songPath, const QV_Track& started);
    void listLoaded();
    void finishOpening();
    void play(const QV_NativePath& songPath);
    // The row of the song at path (the first row for an empty path); -1 when the list lacks it.
    int rowOfSong(const QV_NativePath& songPath) const;
    void selectRow(int row);

    QPointer<QV_SourceTabView> _tabs;
    QPointer<QV_FolderSourceController> _folders;
    QPointer<QV_TrackController> _tracks;
    QPointer<QLineEdit> _searchField;
    // The song waiting for its folder's scan; every open replaces the one before. When it
    // already plays from its file, _startedRecord is its record.
    QV_NativePath _waitingSong;
    QV_Track _startedRecord;
    bool _waiting = false;
};
