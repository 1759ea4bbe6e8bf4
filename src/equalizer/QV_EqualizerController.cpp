/*
 * Keeps the preset list, the table that shows it, the band sliders and boxes, and the gains in the
 * audio engine in step. _presets holds the records in stored order, _arranged maps table rows to
 * positions in it, and _currentPosition is such a position, not a row. Selecting a row sends the
 * record's levels to the engine, and the controls are then filled from what the engine reports. A
 * change by hand goes the other way: engine first, then into the manual preset, which becomes the
 * current one, and from there to the settings. _ignoreSelection is raised while the code itself
 * disturbs the selection, so that no preset is applied by accident.
 */
#include "equalizer/QV_EqualizerController.h"

#include "audio/QV_AudioController.h"
#include "equalizer/QV_PresetRecord.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "platform/audio/QV_GraphicEQUnit.h"
#include "settings/QV_SettingsController.h"
#include "ui/QV_Slider.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A band's step buttons: 1 dB a step, flat at 0 dB, never beyond ±12 dB.
constexpr QV_SteppedValue kBandSteps{-12.0f, 12.0f, 1.0f, 0.0f};

// Band numbers arrive from the controls and index _bands directly, so the handlers check them here
// first.
bool isBand(int band)
{
    return band >= 0 && band < QV_PresetRecord::kBandCount;
}

// The number typed in a box, in the user's locale or with a plain point, with or without "dB".
std::optional<float> parseDecibels(QString text)
{
    text = text.trimmed();
    // "3 dB" leaves "3"; "dB" alone leaves nothing, which fails as a number below.
    if (text.endsWith("dB", Qt::CaseInsensitive))
        text = text.chopped(2).trimmed();
    bool ok = false;
    // The user's locale goes first, so a text that both readings accept gets the local meaning.
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    // The value is checked as a float too: 1e300 is a finite double but too large for a float.
    if (!ok || !std::isfinite(value) || !std::isfinite(float(value)))
        return std::nullopt;
    return float(value);
}

} // namespace

QV_EqualizerController::QV_EqualizerController(QObject* parent) : QAbstractTableModel(parent) {}

void QV_EqualizerController::setPresetTableView(QTableView* table)
{
    _presetTableView = table;
    if (!table)
        return;
    // The model must be set before connecting, because setModel gives the table a new selection
    // model.
    table->setModel(this);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QV_EqualizerController::tableViewSelectionDidChange);
}

QV_PresetRecord QV_EqualizerController::currentPreset() const
{
    // With no current preset the caller gets a default-made record, so it need not check first.
    if (_currentPosition < 0 || _currentPosition >= _presets.size())
        return {};
    return _presets.at(_currentPosition);
}

// --- the array controller --------------------------------------------------------------------

int QV_EqualizerController::arrangedRowOfContentPosition(int position) const
{
    // The reverse of contentPositionOfRow; -1 when no row shows the position.
    const auto found = std::find(_arranged.begin(), _arranged.end(), position);
    return found == _arranged.end() ? -1 : int(found - _arranged.begin());
}

int QV_EqualizerController::contentPositionOfRow(int row) const
{
    return row >= 0 && row < int(_arranged.size()) ? _arranged[row] : -1;
}

void QV_EqualizerController::rearrange()
{
    // A reset drops the table's selection without a signal; callers select again afterwards.
    const bool wasIgnoring = std::exchange(_ignoreSelection, true);
    beginResetModel();
    _arranged = _order.arrangedPositions(_presets);
    endResetModel();
    _ignoreSelection = wasIgnoring;
}

int QV_EqualizerController::manualPresetRow() const
{
    // Searches in table order, so with several manual presets the topmost row wins.
    for (size_t row = 0; row < _arranged.size(); ++row) {
        if (_presets.at(_arranged[row]).isManualPreset())
            return int(row);
    }
    return -1;
}

void QV_EqualizerController::ensureManualPreset()
{
    for (const QV_PresetRecord& record : _presets) {
        if (record.isManualPreset())
            return;
    }
    // Without it no hand change could be kept: put the shipped one back in front.
    _presets.prepend(QV_PresetRecord::defaultManualPreset());
    // Prepending moves each record up by one: current position 2 becomes 3, and -1 (none) stays.
    // _arranged still holds the old positions, so callers must call rearrange next.
    if (_currentPosition >= 0)
        ++_currentPosition;
    presetListChanged();
}

void QV_EqualizerController::presetListChanged()
{
    // The whole list is handed over at each change; without settings it lives in memory only.
    if (_settings)
        _settings->setEqPresetArray(QV_PresetRecord::storedList(_presets));
}

// --- launch ----------------------------------------------------------------------------------

void QV_EqualizerController::completeSetup()
{
    // The stored presets are read only once the application has finished launching, so settings
    // and table can be connected before that.
    QV_NotificationCenter::defaultCenter().addObserver(this, QVApplicationDidFinishLaunching,
                                                       [this] { appDidLaunch(); });
}

void QV_EqualizerController::appDidLaunch()
{
    if (_presetTableView)
        _presetTableView->setFocus(Qt::OtherFocusReason);
    if (_settings)
        _presets = QV_PresetRecord::listFromStored(_settings->eqPresetArray());
    // Cleared before the manual preset may be added, so that no position from an earlier list is
    // shifted or taken for the current one.
    _currentPosition = -1;
    ensureManualPreset();
    rearrange();

    const QVariant stored = QV_UserDefaults::standardUserDefaults().objectForKey(QVEqPresetKey);
    bool isNumber = false;
    // A missing or non-numeric stored ID is looked up as 0.
    const double wanted = stored.isValid() ? stored.toDouble(&isNumber) : 0.0;
    int row = -1;
    for (size_t r = 0; r < _arranged.size() && row < 0; ++r) {
        if (_presets.at(_arranged[r]).hasID(isNumber ? wanted : 0.0))
            row = int(r);
    }
    // The fallbacks in order: the preset with the stored ID, the manual preset, the first row.
    if (row < 0)
        row = manualPresetRow();
    selectRow(row >= 0 ? row : 0);
}

// --- selection -------------------------------------------------------------------------------

void QV_EqualizerController::selectRow(int row)
{
    // Also catches the -1 that the row lookups return when they find nothing.
    if (row < 0 || row >= rowCount())
        return;
    if (!_presetTableView || !_presetTableView->selectionModel()) {
        // No table (a headless controller): act as its selection change would.
        if (contentPositionOfRow(row) == _currentPosition)
            return;
        // The position is set first because currentPreset reads it.
        _currentPosition = contentPositionOfRow(row);
        applyPresetLevels(currentPreset());
        return;
    }
    // The selection change comes back through tableViewSelectionDidChange before this call
    // returns, and that is where the position is set and the levels are applied. If the row is
    // already selected, no signal comes and nothing is applied again.
    _presetTableView->selectionModel()->setCurrentIndex(
        index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QV_EqualizerController::tableViewSelectionDidChange()
{
    if (_ignoreSelection || !_presetTableView)
        return;
    const QModelIndexList selected = _presetTableView->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        // The table always shows the current preset selected; nothing is applied.
        const int row = arrangedRowOfContentPosition(_currentPosition);
        if (row >= 0) {
            // Selecting the row again would otherwise come back here and apply the preset,
            // overwriting the engine's gains.
            const bool wasIgnoring = std::exchange(_ignoreSelection, true);
            _presetTableView->selectionModel()->setCurrentIndex(
                index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            _ignoreSelection = wasIgnoring;
        }
        return;
    }
    // The selection gives a table row, which the sort order can place elsewhere than in _presets.
    const int position = contentPositionOfRow(selected.first().row());
    if (position < 0)
        return;
    _currentPosition = position;
    applyPresetLevels(currentPreset());
}

void QV_EqualizerController::applyPresetLevels(const QV_PresetRecord& record)
{
    const auto levels = record.levels();
    // Fewer than ten levels leave the other bands as they are; more address no band.
    for (int i = 0; i < std::min<int>(levels.size(), QV_PresetRecord::kBandCount); ++i) {
        // A level without a value leaves its band as it is. A record with three levels can change
        // bands 0 to 2 only.
        if (levels[i])
            setEngineLevel(i, *levels[i]);
    }
    // Read back after all bands are set, so the controls show what the engine holds and not what
    // the record asked for.
    synchronizeControlsWithAudioUnit();
    // Remembered by ID, which appDidLaunch looks up at the next start; a row or position could
    // change by then.
    QV_UserDefaults::standardUserDefaults().setObjectForKey(record.storableID(), QVEqPresetKey);
    emit currentPresetChanged();
}

void QV_EqualizerController::synchronizeControlsWithAudioUnit()
{
    for (int band = 0; band < QV_PresetRecord::kBandCount; ++band)
        showGain(band, engineLevel(band));
}

// --- the band controls -----------------------------------------------------------------------

void QV_EqualizerController::glideSliderTo(int band, float decibels)
{
    if (QV_Slider* slider = _bands[band].slider)
        slider->animateToDoubleValue(decibels);
}

void QV_EqualizerController::setBoxValue(int band, float decibels)
{
    QLineEdit* box = _bands[band].box;
    if (!box)
        return;
    QString text = QLocale().toString(double(decibels), 'f', 1);
    // At one decimal, -0.04 would round to zero but keep its minus sign.
    if (std::fabs(decibels) < 0.05f)
        text = QLocale().toString(0.0, 'f', 1); // never "-0.0"
    box->setText(text);
    box->setModified(false);
}

void QV_EqualizerController::showGain(int band, float decibels)
{
    glideSliderTo(band, decibels);
    setBoxValue(band, decibels);
}

float QV_EqualizerController::engineLevel(int band) const
{
    // Without an engine each band reads as flat, 0 dB.
    return _audio ? _audio->eqLevelForIndex(QV_GraphicEQUnit::octaveBandId(band)) : 0.0f;
}

void QV_EqualizerController::setEngineLevel(int band, float decibels)
{
    if (_audio)
        _audio->setEqLevelForIndex(decibels, QV_GraphicEQUnit::octaveBandId(band));
}

QList<float> QV_EqualizerController::engineLevels() const
{
    // A snapshot in band order, the form in which a preset record takes its levels.
    QList<float> gains;
    for (int band = 0; band < QV_PresetRecord::kBandCount; ++band)
        gains.append(engineLevel(band));
    return gains;
}

void QV_EqualizerController::sliderValueChanged(int band)
{
    if (!isBand(band) || !_bands[band].slider)
        return;
    const float value = float(_bands[band].slider->doubleValue());
    // The engine must have the value before finishHandChange, which may copy all the engine's
    // gains into the manual preset. The slider is where the value came from, so only the box is
    // updated.
    setEngineLevel(band, value);
    setBoxValue(band, value);
    finishHandChange(band, value);
}

void QV_EqualizerController::boxValueChanged(int band)
{
    if (!isBand(band) || !_bands[band].box)
        return;
    QLineEdit* box = _bands[band].box;
    const std::optional<float> value = parseDecibels(box->text());
    if (!value) {
        // Not a number: the box shows the band's gain again and nothing changes.
        setBoxValue(band, engineLevel(band));
        return;
    }
    setEngineLevel(band, *value);
    // The range is not checked here: the value counts as accepted only when the engine gives
    // exactly the same number back. Otherwise no preset is touched.
    if (engineLevel(band) != *value) {
        // Beyond what the equalizer can do: it kept its gain, and the box says so.
        setBoxValue(band, engineLevel(band));
        return;
    }
    box->setModified(false);
    // The box is not rewritten here, so with the manual preset already current a typed "3" stays
    // "3". A switch to the manual preset refills all the boxes.
    glideSliderTo(band, *value);
    finishHandChange(band, *value);
}

void QV_EqualizerController::eqButtonPressed(int band, QV_SteppedValue::Step step)
{
    if (!isBand(band))
        return;
    // Steps from the engine's gain, because the slider may still be gliding towards an earlier
    // value.
    const float value = kBandSteps.stepped(engineLevel(band), step);
    setEngineLevel(band, value);
    showGain(band, value);
    finishHandChange(band, value);
}

void QV_EqualizerController::finishHandChange(int band, float decibels)
{
    // The engine already has the new gain, so the manual preset takes it over with the rest.
    const bool hasCurrent = _currentPosition >= 0;
    // The preset that was chosen keeps its own levels. Raise band 2 to +3 dB on a flat preset, and
    // the manual preset receives that +3 dB with 0 dB elsewhere and becomes current.
    if (hasCurrent && !currentPreset().isManualPreset())
        switchToManualPreset();
    // After a switch the current preset is the manual one, so the level lands there. With no
    // current preset, only the engine keeps the change.
    storeLevelInCurrentPreset(band, decibels);
}

void QV_EqualizerController::storeLevelInCurrentPreset(int band, float decibels)
{
    if (_currentPosition < 0 || _currentPosition >= _presets.size())
        return;
    // A reference into the list, so the edits below change the stored record itself.
    QV_PresetRecord& record = _presets[_currentPosition];
    // A manual preset stored with too few levels gets the ten that sound now.
    if (!record.hasLevelForBand(band))
        record.setLevels(engineLevels());
    record.setLevel(band, decibels);
    presetListChanged();
}

void QV_EqualizerController::switchToManualPreset()
{
    int row = manualPresetRow();
    if (row < 0) {
        ensureManualPreset();
        // Taken after ensureManualPreset, which has already moved the position up for the record
        // put in front.
        const int current = _currentPosition;
        rearrange();
        _currentPosition = current;
        row = manualPresetRow();
    }
    const int position = contentPositionOfRow(row);
    if (position < 0)
        return;
    // Must come before selectRow: selecting applies the record's levels to the engine, and the
    // manual preset's old levels would wipe out the change just made by hand.
    _presets[position].setLevels(engineLevels());
    presetListChanged();
    selectRow(row);
}

void QV_EqualizerController::focusSliderOfBox(int band)
{
    if (isBand(band) && _bands[band].slider)
        _bands[band].slider->setFocus(Qt::OtherFocusReason);
}

// --- adding and removing ---------------------------------------------------------------------

void QV_EqualizerController::openPopover(const QString& layoutName, QWidget* anchor)
{
    // Made anew for each opening, so the connections the caller adds to its field or button never
    // pile up.
    _popover = new QV_PopoverViewController(layoutName, _eqWindow ? _eqWindow.data() : anchor);
    if (QLabel* message = _popover->messageField())
        message->setTextFormat(Qt::PlainText); // a preset name is shown as typed, never as markup
}

void QV_EqualizerController::addRemoveButtonPressed(QWidget* button)
{
    // A second press of the button while the popover is open only closes it.
    if (_popover && _popover->isVisible()) {
        _popover->close();
        return;
    }
    // One button does both jobs: with a fixed preset current it offers to add one, otherwise to
    // remove the current one.
    if (currentPresetIsFixed()) {
        openPopover("AddPopover", button);
        if (QLabel* message = _popover->messageField())
            message->setText(tr("Enter a name for the new preset"));
        if (QLineEdit* input = _popover->inputField()) {
            input->setMaxLength(std::numeric_limits<int>::max()); // names of any length
            input->setText(tr("New Preset"));
            connect(input, &QLineEdit::returnPressed, this, [this, input] { addPresetNameEntered(input); });
        }
    } else {
        openPopover("RemovePopover", button);
        if (QLabel* message = _popover->messageField())
            message->setText(tr("Remove preset '%1'?").arg(currentPreset().name()));
        if (QAbstractButton* ok = _popover->okButton())
            connect(ok, &QAbstractButton::clicked, this, &QV_EqualizerController::removeOkButtonPressed);
    }
    _popover->showRelativeToWidget(button);
}

void QV_EqualizerController::addPresetNameEntered(QLineEdit* inputField)
{
    qlonglong largest = 0;
    bool any = false;
    for (const QV_PresetRecord& record : _presets) {
        const qlonglong id = record.wholeID();
        // The first ID is taken as it is, not compared with the initial 0, so a list of negative
        // IDs works too: -5 and -2 give -1 for the new preset. IDs 1, 3 and 7 give 8.
        largest = any ? std::max(largest, id) : id;
        any = true;
    }
    // The new preset takes the gains that sound now, so selecting it below does not change the
    // sound.
    _presets.append(QV_PresetRecord(largest + 1, inputField ? inputField->text() : QString(), engineLevels()));
    presetListChanged();

    const int current = _currentPosition;
    rearrange();
    _currentPosition = current;
    // The new record is last in _presets, but its row depends on the sort order, so it is looked
    // up after rearrange.
    selectRow(arrangedRowOfContentPosition(int(_presets.size()) - 1));
    if (_popover)
        _popover->close();
}

void QV_EqualizerController::removeOkButtonPressed()
{
    const int position = _currentPosition;
    // A fixed preset is never removed, whatever asked for it.
    if (position >= 0 && position < _presets.size() && !currentPresetIsFixed()) {
        // The row is needed before anything is removed, since the model must announce it while the
        // old rows still exist.
        const int row = arrangedRowOfContentPosition(position);
        // A table with single selection moves to a neighbouring row while the selected one goes;
        // ignoring that keeps the neighbour's levels from being applied.
        const bool wasIgnoring = std::exchange(_ignoreSelection, true);
        beginRemoveRows(QModelIndex(), row, row);
        _presets.removeAt(position);
        _arranged.erase(_arranged.begin() + row);
        // Positions behind the removed record slide down by one. Removing position 2 from the rows
        // 3, 0, 2, 1 leaves 3, 0, 1, which becomes 2, 0, 1.
        for (int& p : _arranged) {
            if (p > position)
                --p;
        }
        // The record is gone, so no position may stand as current until a row is selected again.
        _currentPosition = -1;
        endRemoveRows();
        _ignoreSelection = wasIgnoring;
        presetListChanged();
        selectRow(manualPresetRow());
    }
    if (_popover)
        _popover->close();
}

// --- table model -----------------------------------------------------------------------------

int QV_EqualizerController::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, and a valid parent has none.
    return parent.isValid() ? 0 : int(_arranged.size());
}

int QV_EqualizerController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant QV_EqualizerController::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, which gives position -1 and so an empty answer.
    const int position = contentPositionOfRow(index.row());
    if (position < 0 || index.column() != 0)
        return {};
    // The tooltip repeats the name, so one cut off by a narrow column can still be read in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return _presets.at(position).name();
    return {};
}

QVariant QV_EqualizerController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return QStringLiteral("Presets");
    return QAbstractTableModel::headerData(section, orientation, role);
}
