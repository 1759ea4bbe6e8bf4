#pragma once
// The loop editor panel: the zoomable waveform with the loop's edges; A, B and the length as
// editable times (m:ss.mmm) with buttons that nudge A and B by 10 and 100 ms; the lead-in and
// the gap; and the song's saved loops, which a click or the keys 1-9 recall, with buttons to
// save the loop (optionally with its speed and pitch), rename, move up or down and delete.
//
// Keys while the panel shows (not while typing in a field): [ and ] nudge A by -10 and +10 ms,
// Ctrl+[ and Ctrl+] by 100 ms; comma and period nudge B the same way (Ctrl for 100 ms); + and -
// zoom around the pointer; 1-9 recall a saved loop.
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QV_LoopWaveformView;
class QV_PracticeController;

class QV_LoopEditorPanel : public QWidget {
    Q_OBJECT
public:
    explicit QV_LoopEditorPanel(QV_PracticeController* practice, QWidget* parent = nullptr);

    QV_LoopWaveformView* waveformView() const { return _waveform; }
    QLineEdit* startField() const { return _startField; }
    QLineEdit* endField() const { return _endField; }
    QLineEdit* lengthField() const { return _lengthField; }
    QDoubleSpinBox* leadInBox() const { return _leadIn; }
    QDoubleSpinBox* gapBox() const { return _gap; }
    QListWidget* savedLoopsList() const { return _savedList; }
    QPushButton* saveButton() const { return _saveButton; }
    QCheckBox* withSpeedAndPitchBox() const { return _withSpeedPitch; }
    // The nudge button of an edge (0 A, 1 B) by a step of -100, -10, +10 or +100 ms.
    QPushButton* nudgeButton(int edge, int milliseconds) const;

    // Shows the loop's times and the saved list as they are now.
    void refresh();

private:
    QWidget* makeEdgeRow();
    QWidget* makeSavedLoops();
    QWidget* makeNudgeButtons(int edge);
    QLineEdit* makeTimeField(const QString& name);
    void installKeys();
    void applyTypedTime(QLineEdit* field);
    void showTimes();
    void showSavedLoops();
    void renameSelected();
    void moveSelected(int by);
    void deleteSelected();

    QPointer<QV_PracticeController> _practice;
    QV_LoopWaveformView* _waveform = nullptr;
    QLineEdit* _startField = nullptr;
    QLineEdit* _endField = nullptr;
    QLineEdit* _lengthField = nullptr;
    QDoubleSpinBox* _leadIn = nullptr;
    QDoubleSpinBox* _gap = nullptr;
    QListWidget* _savedList = nullptr;
    QPushButton* _saveButton = nullptr;
    QCheckBox* _withSpeedPitch = nullptr;
    QPushButton* _nudge[2][4] = {};
    bool _showingSavedLoops = false;
};
