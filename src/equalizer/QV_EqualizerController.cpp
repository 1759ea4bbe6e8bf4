/*
 * Keeps the preset list, its table and the band controls in step with the equalizer of the audio
 * engine. Selecting a row sets _currentPosition and sends the preset's levels to the engine, from
 * which sliders and boxes are then filled. A change by hand goes the other way: into the engine
 * first, then to the other control, and last into the manual preset, which becomes the current
 * one. _content is the list itself and _arranged maps table rows to positions in it, so code that
 * adds or removes entries must bring _arranged and _currentPosition up to date.
 */
#include "equalizer/QV_EqualizerController.h"

#include "audio/QV_AudioController.h"
#include "equalizer/QV_PresetRecord.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/notifications/QV_NotificationCenter.h"
#include "settings/QV_SettingsController.h"
#include "settings/QV_SteppedValue.h"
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
// The values of the "tag" property on a band's three buttons.
enum StepTag { StepDown = 0, StepFlat = 1, StepUp = 2 };

int tagOf(const QObject* object)
{
    // A missing or non-numeric tag gives -1. Without the ok check it would read as 0 and pass for
    // the first band.
    bool ok = false;
    const int tag = object ? object->property("tag").toInt(&ok) : -1;
    return ok ? tag : -1;
}

template <class Control>
Control* childWithTag(QWidget* container, int tag)
{
    if (!container)
        return nullptr;
    // Searches nested children too and takes the first match; callers must be ready for nullptr.
    for (Control* child : container->findChildren<Control*>()) {
        if (tagOf(child) == tag)
            return child;
    }
    return nullptr;
}

// The number typed in a box, in the user's locale or with a plain point, with or without "dB".
std::optional<float> parseDecibels(QString text)
{
    text = text.trimmed();
    // In a locale with a decimal comma, "-3,5 dB" loses its unit and is read as -3.5.
    if (text.endsWith("dB", Qt::CaseInsensitive))
        text = text.chopped(2).trimmed();
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    // Text such as "inf" can parse as a number, and 1e39 is finite as a double but not as a float;
    // both are turned down.
    if (!ok || !std::isfinite(value) || !std::isfinite(float(value)))
        return std::nullopt;
    return float(value);
}

QVariant storableID(const QVariantMap& record)
{
    const double id = QV_PresetRecord::idValue(record);
    // A whole ID is stored as an integer, while one like 7.5 keeps its fraction so that it can be
    // found again at launch.
    if (id == std::trunc(id))
        return QV_PresetRecord::wholeID(record);
    return id;
}

} // namespace

QV_EqualizerController::QV_EqualizerController(QObject* parent) : QAbstractTableModel(parent) {}

void QV_EqualizerController::setPresetTableView(QTableView* table)
{
    _presetTableView = table;
    if (!table)
        return;
    // setModel gives the table a new selection model, so the connection has to come after it.
    table->setModel(this);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QV_EqualizerController::tableViewSelectionDidChange);
}

QVariantMap QV_EqualizerController::currentPreset() const
{
    // Without a current preset the record is empty, which callers see as a map with no keys.
    if (_currentPosition < 0 || _currentPosition >= _content->size())
        return {};
    return _content->at(_currentPosition).toMap();
}

bool QV_EqualizerController::currentPresetIsFixed() const
{
    return QV_PresetRecord::isFixed(currentPreset());
}

// --- the array controller --------------------------------------------------------------------

void QV_EqualizerController::setContent(QVariantList* presets)
{
    // Only the pointer is kept: edits go straight into the caller's list, which must outlive its
    // use here. Null switches to the controller's own list.
    _content = presets ? presets : &_ownContent;
    // The old position belonged to another list and would point at an unrelated preset.
    _currentPosition = -1;
    rearrange();
}

QVariantList QV_EqualizerController::arrangeObjects(const QVariantList& presets) const
{
    return _order.arrangeObjects(presets);
}

QVariantList QV_EqualizerController::arrangedObjects() const
{
    QVariantList arranged;
    for (int position : _arranged)
        arranged.append(_content->at(position));
    return arranged;
}

int QV_EqualizerController::arrangedRowOfContentPosition(int position) const
{
    // The inverse of contentPositionOfRow. With _arranged {2, 0, 1}, row 0 shows entry 2 of the
    // content, and entry 0 is found at row 1.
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
    _arranged = _order.arrangedPositions(*_content);
    endResetModel();
    // Puts back the earlier value instead of false, so a caller that was already ignoring the
    // selection goes on doing so.
    _ignoreSelection = wasIgnoring;
}

int QV_EqualizerController::manualPresetRow() const
{
    // Searches the arranged rows, so a manual preset just added to the content is found only after
    // rearrange.
    for (size_t row = 0; row < _arranged.size(); ++row) {
        if (QV_PresetRecord::hasID(_content->at(_arranged[row]).toMap(), QV_PresetRecord::kManualPresetID))
            return int(row);
    }
    return -1;
}

void QV_EqualizerController::ensureManualPreset()
{
    for (const QVariant& entry : *_content) {
        if (QV_PresetRecord::hasID(entry.toMap(), QV_PresetRecord::kManualPresetID))
            return;
    }
    // Without it no hand change could be kept: put the shipped one back in front.
    _content->prepend(QV_PresetRecord::defaultManualPreset());
    // The new entry in front moves the others up by one: a current position of 2 becomes 3.
    // _arranged still holds the old positions, so callers rearrange afterwards.
    if (_currentPosition >= 0)
        ++_currentPosition;
    presetListChanged();
}

void QV_EqualizerController::presetListChanged()
{
    if (_settings)
        _settings->noteEqPresetArrayChanged();
}

// --- launch ----------------------------------------------------------------------------------

void QV_EqualizerController::completeSetup()
{
    // The stored preset is restored only once the application reports that it has launched.
    QV_NotificationCenter::defaultCenter().addObserver(this, QVApplicationDidFinishLaunching,
                                                       [this] { appDidLaunch(); });
}

void QV_EqualizerController::appDidLaunch()
{
    if (_presetTableView)
        _presetTableView->setFocus(Qt::OtherFocusReason);
    // From here on the settings' own list is edited in place, and presetListChanged tells the
    // settings about it.
    if (_settings)
        _content = &_settings->eqPresetArray();
    _currentPosition = -1;
    // Comes before rearrange, so that the manual preset has a row when it is needed as the
    // fallback below.
    ensureManualPreset();
    rearrange();

    const QVariant stored = QV_UserDefaults::standardUserDefaults().objectForKey(QVEqPresetKey);
    bool isNumber = false;
    // With nothing stored, or a value that is not a number, the preset with ID 0 is looked for
    // instead.
    const double wanted = stored.isValid() ? stored.toDouble(&isNumber) : 0.0;
    int row = -1;
    for (size_t r = 0; r < _arranged.size() && row < 0; ++r) {
        if (QV_PresetRecord::hasID(_content->at(_arranged[r]).toMap(), isNumber ? wanted : 0.0))
            row = int(r);
    }
    if (row < 0)
        row = manualPresetRow();
    // The order of choice is the stored preset, the manual one, then the first row. In an empty
    // list selectRow does nothing.
    selectRow(row >= 0 ? row : 0);
}

// --- selection -------------------------------------------------------------------------------

void QV_EqualizerController::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (!_presetTableView || !_presetTableView->selectionModel()) {
        // No table (a headless controller): act as its selection change would.
        if (contentPositionOfRow(row) == _currentPosition)
            return;
        _currentPosition = contentPositionOfRow(row);
        applyPresetLevels(currentPreset());
        return;
    }
    // The levels are applied by tableViewSelectionDidChange, which this call triggers. If the row
    // is already the only one selected there is no signal, and nothing is applied.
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
            // Ignored because selecting the row again would otherwise send its levels to the
            // engine a second time.
            const bool wasIgnoring = std::exchange(_ignoreSelection, true);
            _presetTableView->selectionModel()->setCurrentIndex(
                index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            _ignoreSelection = wasIgnoring;
        }
        return;
    }
    const int position = contentPositionOfRow(selected.first().row());
    if (position < 0)
        return;
    // Set before the levels are applied, since currentPreset reads the record through it.
    _currentPosition = position;
    applyPresetLevels(currentPreset());
}

void QV_EqualizerController::applyPresetLevels(const QVariantMap& record)
{
    const auto levels = QV_PresetRecord::levels(record);
    // Fewer than ten levels leave the other bands as they are; more address no band.
    for (int i = 0; i < std::min<int>(levels.size(), QV_PresetRecord::kBandCount); ++i) {
        // An entry without a value leaves its band at the gain it has.
        if (levels[i])
            setEngineLevel(i, *levels[i]);
    }
    // Filled from the engine and not from the record, so the controls show what was accepted,
    // including bands the preset did not set.
    synchronizeControlsWithAudioUnit();
    // Remembered for appDidLaunch, which selects this preset again at the next start.
    QV_UserDefaults::standardUserDefaults().setObjectForKey(storableID(record), QVEqPresetKey);
    emit currentPresetChanged();
}

void QV_EqualizerController::synchronizeControlsWithAudioUnit()
{
    for (int i = 0; i < QV_PresetRecord::kBandCount; ++i) {
        const float gain = engineLevel(i);
        if (QV_Slider* slider = sliderForTag(i))
            slider->animateToDoubleValue(gain);
        if (QLineEdit* box = boxForTag(i))
            setBoxValue(box, gain);
    }
}

// --- the band controls -----------------------------------------------------------------------

QV_Slider* QV_EqualizerController::sliderForTag(int tag) const
{
    return childWithTag<QV_Slider>(_sliders, tag);
}

QLineEdit* QV_EqualizerController::boxForTag(int tag) const
{
    return childWithTag<QLineEdit>(_boxes, tag);
}

void QV_EqualizerController::setBoxValue(QLineEdit* box, float decibels)
{
    QString text = QLocale().toString(double(decibels), 'f', 1);
    if (std::fabs(decibels) < 0.05f)
        text = QLocale().toString(0.0, 'f', 1); // never "-0.0"
    box->setText(text);
    box->setModified(false);
}

float QV_EqualizerController::engineLevel(int bandIndex) const
{
    // Bands are numbered here as in a preset's level list and translated to the engine's own band.
    // Without an engine each band reads as 0 dB.
    return _audio ? _audio->eqLevelForIndex(eqBandForIndex(bandIndex)) : 0.0f;
}

void QV_EqualizerController::setEngineLevel(int bandIndex, float decibels)
{
    if (_audio)
        _audio->setEqLevelForIndex(decibels, eqBandForIndex(bandIndex));
}

QList<float> QV_EqualizerController::engineLevels() const
{
    QList<float> gains;
    for (int i = 0; i < QV_PresetRecord::kBandCount; ++i)
        gains.append(engineLevel(i));
    return gains;
}

void QV_EqualizerController::sliderValueChanged(QV_Slider* slider)
{
    const int band = tagOf(slider);
    if (band < 0 || band >= QV_PresetRecord::kBandCount)
        return;
    const float value = float(slider->doubleValue());
    // The engine comes first because finishHandChange may copy the gains of all bands from it.
    setEngineLevel(band, value);
    if (QLineEdit* box = boxForTag(band))
        setBoxValue(box, value);
    finishHandChange(band, value);
}

void QV_EqualizerController::boxValueChanged(QLineEdit* box)
{
    const int band = tagOf(box);
    if (band < 0 || band >= QV_PresetRecord::kBandCount)
        return;
    const std::optional<float> value = parseDecibels(box->text());
    if (!value) {
        // Not a number: the box shows the band's gain again and nothing changes.
        setBoxValue(box, engineLevel(band));
        return;
    }
    setEngineLevel(band, *value);
    // The exact comparison works because an accepted gain is read back as the same float.
    if (engineLevel(band) != *value) {
        // Beyond what the equalizer can do: it kept its gain, and the box says so.
        setBoxValue(box, engineLevel(band));
        return;
    }
    box->setModified(false);
    if (QV_Slider* slider = sliderForTag(band))
        slider->animateToDoubleValue(*value);
    finishHandChange(band, *value);
}

void QV_EqualizerController::eqButtonPressed(QAbstractButton* button)
{
    // The button's own tag tells the step, and the tag of the widget around it tells the band.
    const int band = button ? tagOf(button->parentWidget()) : -1;
    if (band < 0 || band >= QV_PresetRecord::kBandCount)
        return;
    // Steps start from the engine's gain, so text typed in the box but not yet entered has no
    // effect.
    const float gain = engineLevel(band);
    // Used as it is when the button's tag is none of the three: the gain is only brought into
    // range, 15 dB becoming 12.
    float value = kBandSteps.clamped(gain);
    switch (tagOf(button)) {
    case StepUp: value = kBandSteps.stepped(gain, QV_SteppedValue::Step::Up); break;
    case StepFlat: value = kBandSteps.stepped(gain, QV_SteppedValue::Step::Reset); break;
    case StepDown: value = kBandSteps.stepped(gain, QV_SteppedValue::Step::Down); break;
    default: break;
    }
    setEngineLevel(band, value);
    if (QV_Slider* slider = sliderForTag(band))
        slider->animateToDoubleValue(value);
    if (QLineEdit* box = boxForTag(band))
        setBoxValue(box, value);
    finishHandChange(band, value);
}

void QV_EqualizerController::finishHandChange(int bandIndex, float decibels)
{
    // The engine already has the new gain, so the manual preset takes it over with the rest.
    const bool hasCurrent = _currentPosition >= 0;
    // A change by hand never alters another preset: the gains move to the manual one, which is
    // then current. If it already is, only the changed band is stored.
    if (hasCurrent && !QV_PresetRecord::hasID(currentPreset(), QV_PresetRecord::kManualPresetID))
        switchToManualPreset();
    storeLevelInCurrentPreset(bandIndex, decibels);
}

void QV_EqualizerController::storeLevelInCurrentPreset(int bandIndex, float decibels)
{
    if (_currentPosition < 0 || _currentPosition >= _content->size())
        return;
    // toMap and toList return copies, so the changed record has to be written back into the list
    // below.
    QVariantMap record = _content->at(_currentPosition).toMap();
    QVariantList levels = record.value("levels").toList();
    // A short list is replaced only if it does not reach the changed band. With six levels, band 3
    // is changed in place, while band 7 brings in all ten.
    if (record.value("levels").typeId() != QMetaType::QVariantList || bandIndex >= levels.size()) {
        // A manual preset stored with too few levels gets the ten that sound now.
        levels = QV_PresetRecord::levelList(engineLevels());
    }
    levels[bandIndex] = QVariant::fromValue(decibels);
    record.insert("levels", levels);
    (*_content)[_currentPosition] = record;
    presetListChanged();
}

void QV_EqualizerController::switchToManualPreset()
{
    int row = manualPresetRow();
    if (row < 0) {
        ensureManualPreset();
        // Taken after ensureManualPreset, which may have moved the position by one.
        const int current = _currentPosition;
        // Needed so that the preset just added gets a row for manualPresetRow to find.
        rearrange();
        _currentPosition = current;
        row = manualPresetRow();
    }
    const int position = contentPositionOfRow(row);
    if (position < 0)
        return;
    QVariantMap manual = _content->at(position).toMap();
    // Written before the row is selected. Selecting sends the manual preset's levels to the
    // engine, so its old levels would otherwise undo the change just made by hand and the gains of
    // the preset being left.
    manual.insert("levels", QV_PresetRecord::levelList(engineLevels()));
    (*_content)[position] = manual;
    presetListChanged();
    selectRow(row);
}

void QV_EqualizerController::focusSliderOfBox(QLineEdit* box)
{
    // A box and the slider of the same band share a tag. If no slider matches, the focus goes to
    // their container.
    if (QV_Slider* slider = sliderForTag(tagOf(box)))
        slider->setFocus(Qt::OtherFocusReason);
    else if (_sliders)
        _sliders->setFocus(Qt::OtherFocusReason);
}

// --- adding and removing ---------------------------------------------------------------------

void QV_EqualizerController::openPopover(const QString& layoutName, QWidget* anchor)
{
    _popover = new QV_PopoverViewController(layoutName, _eqWindow ? _eqWindow.data() : anchor);
    if (QLabel* message = _popover->messageField())
        message->setTextFormat(Qt::PlainText); // a preset name is shown as typed, never as markup
}

void QV_EqualizerController::addRemoveButtonPressed(QWidget* button)
{
    // A second press while the popover is open only closes it.
    if (_popover && _popover->isVisible()) {
        _popover->close();
        return;
    }
    // The same button does both jobs: a fixed preset cannot be removed, so it offers to add one,
    // while any other offers its own removal.
    if (currentPresetIsFixed()) {
        openPopover("AddPopover", button);
        if (QLabel* message = _popover->messageField())
            message->setText(tr("Enter a name for the new preset"));
        if (QLineEdit* input = _popover->inputField()) {
            input->setMaxLength(std::numeric_limits<int>::max()); // names of any length
            input->setText(tr("New Preset"));
            // The field is both the sender and the captured pointer, so the callback cannot run
            // after the field is gone.
            connect(input, &QLineEdit::returnPressed, this, [this, input] { addPresetNameEntered(input); });
        }
    } else {
        openPopover("RemovePopover", button);
        if (QLabel* message = _popover->messageField())
            message->setText(tr("Remove preset '%1'?").arg(QV_PresetRecord::name(currentPreset())));
        if (QAbstractButton* ok = _popover->okButton())
            connect(ok, &QAbstractButton::clicked, this, &QV_EqualizerController::removeOkButtonPressed);
    }
    _popover->showRelativeToWidget(button);
}

void QV_EqualizerController::addPresetNameEntered(QLineEdit* inputField)
{
    qlonglong largest = 0;
    bool any = false;
    for (const QVariant& entry : *_content) {
        const qlonglong id = QV_PresetRecord::wholeID(entry.toMap());
        // The first ID is taken as it is, so that 0 is no lower limit: IDs -5 and -2 give -1 for
        // the new preset, and 1, 4, 9 give 10. An empty list gives 1.
        largest = any ? std::max(largest, id) : id;
        any = true;
    }
    QVariantMap record;
    record.insert("id", largest + 1);
    record.insert("name", inputField ? inputField->text() : QString());
    // The new preset starts with the gains that sound now, so selecting it below does not change
    // the sound.
    record.insert("levels", QV_PresetRecord::levelList(engineLevels()));
    _content->append(record);
    presetListChanged();

    const int current = _currentPosition;
    rearrange();
    _currentPosition = current;
    // The new entry is last in the content, but its row depends on the arranged order and has to
    // be looked up.
    selectRow(arrangedRowOfContentPosition(int(_content->size()) - 1));
    if (_popover)
        _popover->close();
}

void QV_EqualizerController::removeOkButtonPressed()
{
    const int position = _currentPosition;
    // A fixed preset is never removed, whatever asked for it.
    if (position >= 0 && position < _content->size() && !currentPresetIsFixed()) {
        const int row = arrangedRowOfContentPosition(position);
        // The table may move its selection while the row disappears; that must not make a
        // neighbouring preset current.
        const bool wasIgnoring = std::exchange(_ignoreSelection, true);
        // The row is announced while list and mapping are still whole, and endRemoveRows follows
        // once both have changed, as Qt's models require.
        beginRemoveRows(QModelIndex(), row, row);
        _content->removeAt(position);
        _arranged.erase(_arranged.begin() + row);
        // Entries behind the removed one have moved down. With _arranged {2, 0, 1}, removing
        // position 0 leaves {2, 1}, which becomes {1, 0}.
        for (int& p : _arranged) {
            if (p > position)
                --p;
        }
        // The removed preset was the current one, and its old position may now belong to the entry
        // that followed it.
        _currentPosition = -1;
        endRemoveRows();
        _ignoreSelection = wasIgnoring;
        presetListChanged();
        // Falls back to the manual preset; when it has no row, -1 is passed and selectRow does
        // nothing.
        selectRow(manualPresetRow());
    }
    if (_popover)
        _popover->close();
}

// --- table model -----------------------------------------------------------------------------

int QV_EqualizerController::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(_arranged.size());
}

int QV_EqualizerController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant QV_EqualizerController::data(const QModelIndex& index, int role) const
{
    const int position = contentPositionOfRow(index.row());
    if (position < 0 || index.column() != 0)
        return {};
    // The tooltip repeats the name, so one too long for the column can still be read in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QV_PresetRecord::name(_content->at(position).toMap());
    return {};
}

QVariant QV_EqualizerController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return QStringLiteral("Presets");
    return QAbstractTableModel::headerData(section, orientation, role);
}
