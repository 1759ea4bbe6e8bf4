#pragma once
// The settings store: per-song speed and pitch keyed by inode, the sort order of each list, the
// equalizer presets and the user's folders. It keeps them in three property lists in the program
// folder ("UserSettings.plist", "EQPresets.plist", "Folders.plist"), read once by setup().
//
// Files are written atomically at quit (appWillTerminate) and also about one second after any
// change, so a crash or a forced quit loses nothing older than that. A save that fails (a
// read-only folder, a full disk) is tried again at the same pace until it succeeds; meanwhile
// the failure, with the folder and the reason, stands in QV_WriteProblems for the main window. Every change
// made through the store's operations schedules that save itself.
//
// Main thread only.
#include "settings/QV_SortDescriptor.h"
#include "settings/QV_SpeedPitch.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

inline constexpr const char* QVUserSettingsFileName = "UserSettings.plist";
inline constexpr const char* QVEQPresetsFileName = "EQPresets.plist";
inline constexpr const char* QVFoldersFileName = "Folders.plist";

class QV_SettingsController : public QObject {
    Q_OBJECT
public:
    explicit QV_SettingsController(QObject* parent = nullptr);
    ~QV_SettingsController() override;

    // Reads the three files (falling back to the program's own resources for presets and
    // folders), registers appWillTerminate for QVApplicationWillTerminate, makes the default sort.
    void setup();

    // The program folder, resolved (and created) on first use; empty when it cannot be had.
    QString applicationSupportDirectory();

    bool hasSettingsForInode(const QString& inode) const;
    // The stored pair, or (100, 0) when there is none.
    QV_SpeedPitch valuesForInode(const QString& inode) const;
    // Stores the pair (or removes the record for the defaults); true when a record is stored
    // afterwards. Always emits songSettingsChanged().
    bool setValuesForInode(QV_SpeedPitch values, const QString& inode);
    // Moves the record kept under `from` to `to` (a re-saved file's new inode), speed and pitch
    // as they were, replacing any record under `to`. False when `from` has no record. Posts
    // songSettingsChanged() when a record moved.
    bool moveValuesFromInodeToInode(const QString& from, const QString& to);

    QV_SortDescriptor sortDescriptorForListID(const QString& listID) const;
    // A null listID (no list), or the order the list has already, changes nothing.
    void setSortDescriptorForListID(const QV_SortDescriptor& descriptor, const QString& listID);
    QV_SortDescriptor defaultSort() const { return _defaultSort; }

    // The preset list as the file holds it (the equalizer reads its records from it). Empty when
    // neither the user's file nor the program's resource gave one.
    const QVariantList& eqPresetArray() const { return _eqPresetArray; }
    void setEqPresetArray(const QVariantList& presets);

    // The folder list (QString paths); the setter keeps a copy.
    QVariantList folderDataArray() const { return _folderDataArray; }
    void setFolderDataArray(const QVariantList& folders);

    // Writes "UserSettings.plist", "EQPresets.plist", "Folders.plist", in that order.
    void appWillTerminate();

    // The debounced save: how long after the first unsaved change the files are written.
    static constexpr int saveDelayMs = 1000;
    bool hasPendingSave() const { return _saveTimer.isActive(); }
    // Writes what is unsaved now (what the timer would do when it fires).
    void saveNow();

signals:
    // After every setValuesForInode, whether a record was stored or only removed, and after a
    // record moved to another inode.
    void songSettingsChanged();

private:
    enum Dirty { UserSettingsDirty = 1, PresetsDirty = 2, FoldersDirty = 4 };
    void markDirty(int what);
    void readUserSettings();
    void readPresets();
    void readFolders();
    bool writeUserSettings();
    bool writePresets();
    bool writeFolders();
    bool writeFile(const char* name, const QVariant& value);
    void reportSaveOutcome();
    QString filePath(const char* name);

    QString _appSupportURL;
    // Per-song records keyed by "inode"; records of the file that carry no text "inode" are kept
    // as they are and written back with the rest.
    QHash<QString, QVariantMap> _settingSet;
    QVariantList _unkeyedSettings;
    // Sort records keyed by "id", same arrangement.
    QHash<QString, QVariantMap> _sortSet;
    QVariantList _unkeyedSorts;
    QV_SortDescriptor _defaultSort = QV_SortDescriptor::defaultSort();
    QVariantList _eqPresetArray;
    QVariantList _folderDataArray;

    QTimer _saveTimer;
    int _dirty = 0;
    QString _writeFailure; // why the last write failed; empty after a save that worked
    bool _setUp = false;
};
