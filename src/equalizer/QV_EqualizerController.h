#pragma once
// The controller of the equalizer window: ten bands, each with a slider, a numeric box and three
// step buttons (one decibel down, flat, one decibel up), and the table of presets, named sets of
// ten levels. Selecting a preset applies its levels at once; touching any band control while
// another preset is current switches to the manual preset ("id" 0), which collects every change
// made by hand and starts from the gains that sound at that moment. One add/remove button saves
// the current levels as a new preset or deletes the current user preset, asking in a popover.
//
// It is the item model of the preset table. Its content is the settings store's preset list
// itself, so additions, removals and level changes land in the list the store saves; each change
// is reported to the store. The table shows the list in QV_PresetOrder's order, which is never
// written back. The last selected preset's "id" is kept in the user defaults under "eqPreset"
// and selected again at launch. The controller keeps working while its window is hidden.
//
// Controls are found by their "tag" property (the band index 0-9) inside the sliders and boxes
// containers; each step-button group is a widget tagged with its band whose three buttons carry
// the tags 0 (down), 1 (flat) and 2 (up). Main thread only.
#include "equalizer/QV_PresetOrder.h"
#include "platform/audio/QV_GraphicEQUnit.h"
#include "ui/QV_PopoverViewController.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <QVariant>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QV_AudioController;
class QV_SettingsController;
class QV_Slider;

inline constexpr const char* QVEqPresetKey = "eqPreset";

class QV_EqualizerController : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(QVariantMap currentPreset READ currentPreset NOTIFY currentPresetChanged)
public:
    explicit QV_EqualizerController(QObject* parent = nullptr);

    // --- references set by the window layout (not owned) ---
    QObject* appDelegate() const { return _appDelegate; }
    void setAppDelegate(QObject* delegate) { _appDelegate = delegate; }
    QV_AudioController* audio() const { return _audio; }
    void setAudio(QV_AudioController* audio) { _audio = audio; }
    QWidget* boxes() const { return _boxes; }
    void setBoxes(QWidget* boxes) { _boxes = boxes; }
    QWidget* eqWindow() const { return _eqWindow; }
    void setEqWindow(QWidget* window) { _eqWindow = window; }
    // The popover of the add/remove button while one is open (it deletes itself when closed).
    QV_PopoverViewController* popover() const { return _popover; }
    QTableView* presetTableView() const { return _presetTableView; }
    // Also makes this controller the table's model and follows its selection.
    void setPresetTableView(QTableView* table);
    QV_SettingsController* settings() const { return _settings; }
    void setSettings(QV_SettingsController* settings) { _settings = settings; }
    QWidget* sliders() const { return _sliders; }
    void setSliders(QWidget* sliders) { _sliders = sliders; }

    // The preset selected last (an empty record before launch).
    QVariantMap currentPreset() const;
    // Whether the current preset is fixed, so that the add/remove button adds.
    bool currentPresetIsFixed() const;

    // --- the array controller ---
    // The list the controller edits: the settings store's eqPresetArray() at launch.
    QVariantList* content() const { return _content; }
    void setContent(QVariantList* presets);
    QVariantList arrangeObjects(const QVariantList& presets) const;
    QVariantList arrangedObjects() const;
    // Arranged row of the record at a position of the content list (-1 when there is none).
    int arrangedRowOfContentPosition(int position) const;

    static uint32_t eqBandForIndex(int64_t bandIndex) { return QV_GraphicEQUnit::octaveBandId(bandIndex); }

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
    // The three hand controls; each knows its band by its tag.
    void sliderValueChanged(QV_Slider* slider);
    void boxValueChanged(QLineEdit* box);
    void eqButtonPressed(QAbstractButton* button);
    void switchToManualPreset();
    void addRemoveButtonPressed(QWidget* button);
    void addPresetNameEntered(QLineEdit* inputField);
    void removeOkButtonPressed();
    // Editing of a box ended with Return: the keyboard goes to the sliders.
    void focusSliderOfBox(QLineEdit* box);

signals:
    void currentPresetChanged();

private:
    QV_Slider* sliderForTag(int tag) const;
    QLineEdit* boxForTag(int tag) const;
    void setBoxValue(QLineEdit* box, float decibels);
    float engineLevel(int bandIndex) const;
    void setEngineLevel(int bandIndex, float decibels);
    QList<float> engineLevels() const;
    void applyPresetLevels(const QVariantMap& record);
    void finishHandChange(int bandIndex, float decibels);
    void storeLevelInCurrentPreset(int bandIndex, float decibels);
    void selectRow(int row);
    void rearrange();
    void ensureManualPreset();
    int manualPresetRow() const;
    int contentPositionOfRow(int row) const;
    void presetListChanged();
    void openPopover(const QString& layoutName, QWidget* anchor);

    QObject* _appDelegate = nullptr;
    QV_AudioController* _audio = nullptr;
    QPointer<QWidget> _boxes;
    QPointer<QWidget> _eqWindow;
    QPointer<QV_PopoverViewController> _popover;
    QPointer<QTableView> _presetTableView;
    QV_SettingsController* _settings = nullptr;
    QPointer<QWidget> _sliders;

    QVariantList _ownContent; // used until a content list is set
    QVariantList* _content = &_ownContent;
    std::vector<int> _arranged; // content positions in table order
    int _currentPosition = -1;  // content position of the current preset
    bool _ignoreSelection = false;
    QV_PresetOrder _order;
};
