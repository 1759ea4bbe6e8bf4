#pragma once
// The transport area's "Hear" switch: the whole mix, one side, mono, the centre lowered or one
// band in focus (QVHeardPart). Choosing one hears it at once and keeps it for the song; the
// switch follows the part the practice controller hears (a new song brings back its own).
#include <QWidget>

class QComboBox;
class QV_PracticeController;

class QV_HeardPartSwitch : public QWidget {
    Q_OBJECT
public:
    explicit QV_HeardPartSwitch(QV_PracticeController* practice, QWidget* parent = nullptr);

    QComboBox* choices() const { return _choices; }

private:
    void showMode(int modeIndex);

    QComboBox* _choices = nullptr;
};
