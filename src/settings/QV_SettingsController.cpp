/*
 * Loads three property lists into memory, answers lookups from there, and writes changes back
 * later. setup() has to run first: it fills the sets and lists and hooks the final write to the
 * quit notification. Setters change memory and call markDirty, which sets a bit per file and
 * starts one timer; saveNow then writes only the marked files and leaves the bits of failed ones
 * set for the next try. Path, folder and write helpers share _writeFailure, which
 * reportSaveOutcome turns into the visible problem or clears.
 */
#include "settings/QV_SettingsController.h"

#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/plist/QV_PlistNumber.h"
#include "platform/plist/QV_PropertyList.h"
#include "platform/threads/QV_ThreadRules.h"
#include "platform/workspace/QV_ApplicationSupport.h"
#include "platform/workspace/QV_WriteProblems.h"

#include <cmath>

namespace {

// These texts are both read from and written to the user's file, so changing one makes records
// already stored under the old text unreachable.
const QString kSorts = QStringLiteral("sorts");
const QString kSongSettings = QStringLiteral("songSettings");
const QString kInode = QStringLiteral("inode");
const QString kSpeed = QStringLiteral("speed");
const QString kPitch = QStringLiteral("pitch");
const QString kID = QStringLiteral("id");
const QString kKey = QStringLiteral("key");
const QString kAscending = QStringLiteral("ascending");
const QString kWriteProblemsName = QStringLiteral("settings store");

// Files the user or another program wrote may hold anything. Records are taken as stored, but a
// record keyed by a text goes into the keyed set and everything else into a side list that is
// written back untouched; elements that are not dictionaries cannot be records and are dropped.
void readRecords(const QVariant& list, const QString& keyName, QHash<QString, QVariantMap>& keyed,
                 QVariantList& unkeyed)
{
    keyed.clear();
    unkeyed.clear();
    // A missing entry arrives as an invalid QVariant and stops here too, leaving both collections
    // empty.
    if (list.typeId() != QMetaType::QVariantList)
        return;
    for (const QVariant& element : list.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap record = element.toMap();
        const QVariant key = record.value(keyName);
        if (key.typeId() == QMetaType::QString) {
            // Equal records collapse; of two different records for one key the first is kept,
            // so the store's rule of one record per key holds from here on.
            if (!keyed.contains(key.toString()))
                keyed.insert(key.toString(), record);
        } else if (!unkeyed.contains(element)) {
            unkeyed.append(element);
        }
    }
}

// The keyed records come out in QHash order, which is not fixed, so the order of records in the
// file can change from save to save.
QVariantList recordList(const QHash<QString, QVariantMap>& keyed, const QVariantList& unkeyed)
{
    QVariantList list;
    list.reserve(keyed.size() + unkeyed.size());
    for (const QVariantMap& record : keyed)
        list.append(record);
    list.append(unkeyed);
    return list;
}

// Keeps the order of what passes. A list holding nothing but other types comes back empty, which
// readPresets treats like a missing file.
QVariantList onlyDictionaries(const QVariantList& list)
{
    QVariantList out;
    for (const QVariant& v : list)
        if (v.typeId() == QMetaType::QVariantMap)
            out.append(v);
    return out;
}

QVariantList onlyTexts(const QVariantList& list)
{
    QVariantList out;
    for (const QVariant& v : list)
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
            out.append(v);
    return out;
}

} // namespace

QV_SettingsController::QV_SettingsController(QObject* parent) : QObject(parent)
{
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(saveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, &QV_SettingsController::saveNow);
}

QV_SettingsController::~QV_SettingsController() = default;

QString QV_SettingsController::applicationSupportDirectory()
{
    // Only a non-empty path is remembered, so after a failure each later call tries to get the
    // folder again; this lets a retried save succeed once the folder can be made.
    if (_appSupportURL.isEmpty())
        _appSupportURL = QV_ApplicationSupport::programDirectory(&_writeFailure);
    return _appSupportURL;
}

// Empty when there is no program folder. Callers test for that before using the path.
QString QV_SettingsController::filePath(const char* name)
{
    const QString folder = applicationSupportDirectory();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + QString::fromLatin1(name);
}

bool QV_SettingsController::writeFile(const char* name, const QVariant& value)
{
    // False covers both a missing folder and a failed write. Without a folder the write is
    // skipped, so _writeFailure is left as the folder lookup set it.
    const QString path = filePath(name);
    return !path.isEmpty() && QV_PropertyList::writeFile(value, path, &_writeFailure);
}

void QV_SettingsController::setup()
{
    // Runs on every call, while the observer below is added only once; a second one would write
    // all files twice at quit.
    readUserSettings();
    readPresets();
    readFolders();
    if (!_setUp) {
        QV_NotificationCenter::defaultCenter().addObserver(this, QVApplicationWillTerminate,
                                                           [this] { appWillTerminate(); });
        _setUp = true;
    }
    _defaultSort = QV_SortDescriptor::defaultSort();
}

void QV_SettingsController::readUserSettings()
{
    const QString path = filePath(QVUserSettingsFileName);
    const QVariantMap file = path.isEmpty() ? QVariantMap()
                                            : QV_PropertyList::readDictionary(path).value_or(QVariantMap());
    readRecords(file.value(kSorts), kID, _sortSet, _unkeyedSorts);
    readRecords(file.value(kSongSettings), kInode, _settingSet, _unkeyedSettings);
}

void QV_SettingsController::readPresets()
{
    const QString path = filePath(QVEQPresetsFileName);
    QVariantList presets;
    if (!path.isEmpty())
        presets = onlyDictionaries(QV_PropertyList::readArray(path).value_or(QVariantList()));
    // Tested after filtering, so a user's file that holds an empty list, or no dictionaries at
    // all, also falls back to the built-in presets.
    if (presets.isEmpty())
        presets = onlyDictionaries(
            QV_PropertyList::readArray(QStringLiteral(":/") + QVEQPresetsFileName).value_or(QVariantList()));
    _eqPresetArray = presets;
}

void QV_SettingsController::readFolders()
{
    const QString path = filePath(QVFoldersFileName);
    std::optional<QVariantList> folders;
    if (!path.isEmpty())
        folders = QV_PropertyList::readArray(path);
    // Unlike the presets, only a file that gave no array falls back to the resource. An empty
    // array is a valid answer: a user who removed every folder does not get the built-in ones
    // back.
    if (!folders)
        folders = QV_PropertyList::readArray(QStringLiteral(":/") + QVFoldersFileName);
    _folderDataArray = onlyTexts(folders.value_or(QVariantList()));
}

bool QV_SettingsController::hasSettingsForInode(const QString& inode) const
{
    return _settingSet.contains(inode);
}

QV_SpeedPitch QV_SettingsController::valuesForInode(const QString& inode) const
{
    QV_SpeedPitch values;
    const auto it = _settingSet.constFind(inode);
    if (it == _settingSet.cend())
        return values;
    // A value that is not a number (or a speed that could never play) reads as the default.
    const QVariant speed = it->value(kSpeed);
    const QVariant pitch = it->value(kPitch);
    // Speed and pitch are judged separately: a stored speed of 0 with pitch 300 gives speed 100
    // and pitch 300. The finite test is made on the float, the type that is returned.
    if (qvIsPlistNumber(speed) && std::isfinite(speed.toFloat()) && speed.toFloat() > 0.0f)
        values.speed = speed.toFloat();
    if (qvIsPlistNumber(pitch) && std::isfinite(pitch.toFloat()))
        values.pitch = pitch.toFloat();
    return values;
}

bool QV_SettingsController::setValuesForInode(QV_SpeedPitch values, const QString& inode)
{
    QV_REQUIRE_MAIN_THREAD();
    // Removing first makes the defaults leave no record, so hasSettingsForInode is false after
    // storing speed 100 and pitch 0.
    _settingSet.remove(inode);
    const bool stored = !values.isDefault();
    if (stored)
        _settingSet.insert(inode, QVariantMap{{kInode, inode},
                                              {kSpeed, QVariant::fromValue(values.speed)},
                                              {kPitch, QVariant::fromValue(values.pitch)}});
    markDirty(UserSettingsDirty);
    emit songSettingsChanged();
    return stored;
}

bool QV_SettingsController::moveValuesFromInodeToInode(const QString& from, const QString& to)
{
    // Refused moves return before anything is marked or emitted, so they cause no save and no
    // signal.
    if (from == to || to.isEmpty() || !_settingSet.contains(from))
        return false;
    QVariantMap record = _settingSet.take(from);
    // The inode inside the record must change along with the hash key: readRecords keys by the
    // record's own field, so a stale one would bring the record back under the old inode at the
    // next start.
    record.insert(kInode, to);
    _settingSet.insert(to, record);
    markDirty(UserSettingsDirty);
    emit songSettingsChanged();
    return true;
}

QV_SortDescriptor QV_SettingsController::sortDescriptorForListID(const QString& listID) const
{
    const auto it = _sortSet.constFind(listID);
    if (it == _sortSet.cend())
        return _defaultSort;
    // A record without a usable key counts as no record; one that lacks only the direction sorts
    // ascending.
    const QVariant key = it->value(kKey);
    if (key.typeId() != QMetaType::QString || key.toString().isEmpty())
        return _defaultSort;
    const QVariant ascending = it->value(kAscending);
    return {key.toString(), ascending.isValid() ? ascending.toBool() : true};
}

void QV_SettingsController::setSortDescriptorForListID(const QV_SortDescriptor& descriptor, const QString& listID)
{
    // Every load of a list sets its stored order again: only a real change is written.
    if (listID.isNull() || sortDescriptorForListID(listID) == descriptor)
        return;
    // The default order is stored as the absence of a record. A list going from "title" descending
    // back to "order" ascending loses its record, and sortDescriptorForListID then answers with
    // _defaultSort.
    _sortSet.remove(listID);
    if (!(descriptor == _defaultSort))
        _sortSet.insert(listID, QVariantMap{{kID, listID}, {kKey, descriptor.key}, {kAscending, descriptor.ascending}});
    markDirty(UserSettingsDirty);
}

void QV_SettingsController::setEqPresetArray(const QVariantList& presets)
{
    _eqPresetArray = presets;
    markDirty(PresetsDirty);
}

void QV_SettingsController::setFolderDataArray(const QVariantList& folders)
{
    _folderDataArray = folders;
    // QVariantList shares its storage until written to; detaching gives the store its own list at
    // once.
    _folderDataArray.detach();
    markDirty(FoldersDirty);
}

void QV_SettingsController::markDirty(int what)
{
    // Bits add up until the next save: presets (2) and then folders (4) give 6, and one timer run
    // writes both files.
    _dirty |= what;
    // The timer is not restarted by later changes: a stream of edits is still saved within
    // saveDelayMs of its first change.
    if (!_saveTimer.isActive())
        _saveTimer.start();
}

bool QV_SettingsController::writeUserSettings()
{
    // Both sets share one file, so a change to either rewrites both, including the unkeyed records
    // set aside at reading.
    const QVariantMap file{{kSorts, recordList(_sortSet, _unkeyedSorts)},
                           {kSongSettings, recordList(_settingSet, _unkeyedSettings)}};
    return writeFile(QVUserSettingsFileName, file);
}

bool QV_SettingsController::writePresets()
{
    return writeFile(QVEQPresetsFileName, _eqPresetArray);
}

bool QV_SettingsController::writeFolders()
{
    return writeFile(QVFoldersFileName, _folderDataArray);
}

void QV_SettingsController::saveNow()
{
    _saveTimer.stop();
    // The marks are copied and cleared before writing, so afterwards _dirty holds just the
    // failures. With 5 (settings and folders) and a failed folder write, it ends as 4 and the
    // timer starts again.
    const int dirty = _dirty;
    _dirty = 0;
    // A file that failed to write stays marked and is tried again after the same delay, so the
    // changes reach the disk as soon as the folder can be written again.
    if ((dirty & UserSettingsDirty) && !writeUserSettings())
        _dirty |= UserSettingsDirty;
    if ((dirty & PresetsDirty) && !writePresets())
        _dirty |= PresetsDirty;
    if ((dirty & FoldersDirty) && !writeFolders())
        _dirty |= FoldersDirty;
    // Has to follow the three writes, because it reads the remaining bits as their outcome.
    reportSaveOutcome();
    if (_dirty)
        _saveTimer.start();
}

void QV_SettingsController::reportSaveOutcome()
{
    if (!_dirty) {
        QV_WriteProblems::shared().clear(kWriteProblemsName);
        return;
    }
    if (_appSupportURL.isEmpty()) { // the program folder itself could not be made
        // _appSupportURL is empty in this case, so the path to show is put together here.
        const QString folder = QV_ApplicationSupport::userApplicationSupportDirectory() + QStringLiteral("/Quaverly");
        QV_WriteProblems::shared().report(kWriteProblemsName, folder, _writeFailure);
        return;
    }
    QV_WriteProblems::shared().report(kWriteProblemsName, _appSupportURL,
                                      qvWhyFolderIsNotWritable(_appSupportURL, _writeFailure));
}

void QV_SettingsController::appWillTerminate()
{
    // Quitting writes all three files whether marked or not. With the timer stopped and the marks
    // cleared, no delayed save follows, and the write results are not used for a retry.
    _saveTimer.stop();
    _dirty = 0;
    writeUserSettings();
    writePresets();
    writeFolders();
}
