#pragma once
// The controller of the equalizer window: ten bands, each with a slider, a numeric box and three
// step buttons (one decibel down, flat, one decibel up), and the table of presets, named sets of
// ten levels. Selecting a preset applies its levels at once; touching any band control while
// another preset is current switches to the manual preset ("id" 0), which collects every change
// made by hand and starts from the gains that sound at that moment. One add/remove button saves
// the current levels as a new preset or deletes the current user preset, asking in a popover.
//
// It is the item model of the preset table. Its content is the settings store's preset list,
// read at launch as preset records; each change hands the whole list back to the store, which
// saves it. The table shows the list in QV_PresetOrder's order, which is never written back. The
// last selected preset's "id" is kept in the user defaults under "eqPreset" and selected again
// at launch. The controller keeps working while its window is hidden.
//
// The window hands it each band's slider and box, band 0 (the lowest) first, and tells it which
// band a hand change is for. Main thread only.
#include "equalizer/QV_PresetOrder.h"
#include "equalizer/QV_PresetRecord.h"
#include "settings/QV_SteppedValue.h"
#include "ui/QV_PopoverViewController.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <array>
#include <vector>

class QLineEdit;
class QV_AudioController;
class QV_SettingsController;
class QV_Slider;

inline constexpr const char* QVEqPresetKey = "eqPreset";

// The hand controls of one band that show its gain.
struct QV_EqualizerBandControls {
    QPointer<QV_Slider> slider;
    QPointer<QLineEdit> box;
};
using QV_EqualizerBands = std::array<QV_EqualizerBandControls, QV_PresetRecord::kBandCount>;

class QV_EqualizerController : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QV_EqualizerController(QObject* parent = nullptr);

    // --- references set by the window layout (not owned) ---
    void setAudio(QV_AudioController* audio) { _audio = audio; }
    void setBands(const QV_EqualizerBands& bands) { _bands = bands; }
    void setEqWindow(QWidget* window) { _eqWindow = window; }
    // The popover of the add/remove button while one is open (it deletes itself when closed).
    QV_PopoverViewController* popover() const { return _popover; }
    // Also makes this controller the table's model and follows its selection.
    void setPresetTableView(QTableView* table);
    void setSettings(QV_SettingsController* settings) { _settings = settings; }

    // The preset selected last (an empty record before launch).
    QV_PresetRecord currentPreset() const;
    // Whether the current preset is fixed, so that the add/remove button adds.
    bool currentPresetIsFixed() const { return currentPreset().isFixed(); }

    // --- steps of the window's life ---
    // Once the references are set: launch applies the remembered preset.
    void completeSetup();
    void appDidLaunch();

    // --- table model ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

public slots:
    void tableViewSelectionDidChange();
    void synchronizeControlsWithAudioUnit();
    // The three hand controls of a band (0-9).
    void sliderValueChanged(int band);
    void boxValueChanged(int band);
    void eqButtonPressed(int band, QV_SteppedValue::Step step);
    void switchToManualPreset();
    void addRemoveButtonPressed(QWidget* button);
    void addPresetNameEntered(QLineEdit* inputField);
    void removeOkButtonPressed();
    // Editing of a band's box ended with Return: the keyboard goes to its slider.
    void focusSliderOfBox(int band);

signals:
    void currentPresetChanged();

private:
    void showGain(int band, float decibels);
    void setBoxValue(int band, float decibels);
    void glideSliderTo(int band, float decibels);
    float engineLevel(int band) const;
    void setEngineLevel(int band, float decibels);
    QList<float> engineLevels() const;
    void applyPresetLevels(const QV_PresetRecord& record);
    void finishHandChange(int band, float decibels);
    void storeLevelInCurrentPreset(int band, float decibels);
    void selectRow(int row);
    void rearrange();
    void ensureManualPreset();
    int manualPresetRow() const;
    int arrangedRowOfContentPosition(int position) const;
    int contentPositionOfRow(int row) const;
    void presetListChanged();
    void openPopover(const QString& layoutName, QWidget* anchor);

    QV_AudioController* _audio = nullptr;
    QV_EqualizerBands _bands;
    QPointer<QWidget> _eqWindow;
    QPointer<QV_PopoverViewController> _popover;
    QPointer<QTableView> _presetTableView;
    QV_SettingsController* _settings = nullptr;

    QList<QV_PresetRecord> _presets; // the content: the store's list from launch on
    std::vector<int> _arranged;      // content positions in table order
    int _currentPosition = -1;       // content position of the current preset
    bool _ignoreSelection = false;
    QV_PresetOrder _order;
};
