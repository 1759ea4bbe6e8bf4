#pragma once
// The Keyboard Shortcuts window: every action of the catalogue with its key, changed in Qt's key
// editor, and its MIDI mapping with a Learn button (press it, then step on the pedal or turn the
// knob); below the actions, the controls a MIDI controller can drive continuously (speed,
// volume). A key that another action has is refused and the line under the table says which
// action has it. "Restore Defaults" puts every key back. The MIDI inputs open now are listed.
#include <QDialog>
#include <QPointer>

class QKeySequenceEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QV_MidiInputs;
class QV_MidiMapper;
class QV_Shortcuts;

class QV_ShortcutsDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { CommandColumn, KeyColumn, MidiColumn, LearnColumn };

    QV_ShortcutsDialog(QV_Shortcuts* shortcuts, QV_MidiMapper* midi, QV_MidiInputs* inputs, QWidget* parent = nullptr);

    QTableWidget* table() const { return _table; }
    // The row of an action or continuous target by name; -1 when there is none.
    int rowFor(const QString& name) const;
    QKeySequenceEdit* keyEditFor(const QString& name) const;
    QPushButton* learnButtonFor(const QString& name) const;
    QLabel* messageLine() const { return _message; }
    QLabel* inputList() const { return _inputList; }
    QPushButton* restoreDefaultsButton() const { return _restore; }

private:
    void buildRows();
    void addActionRow(const QString& name, const QString& text);
    void addTargetRow(const QString& id, const QString& label);
    void addLearnButton(int row, const QString& name);
    void keyEdited(const QString& name, QKeySequenceEdit* edit);
    void showKeys();
    void showMidi();
    void showInputs();
    QString commandText(const QString& name) const;

    QPointer<QV_Shortcuts> _shortcuts;
    QPointer<QV_MidiMapper> _midi;
    QPointer<QV_MidiInputs> _inputs;
    QTableWidget* _table = nullptr;
    QLabel* _message = nullptr;
    QLabel* _inputList = nullptr;
    QPushButton* _restore = nullptr;
    QStringList _rowNames;
};
