#pragma once
// The three-state A-B loop button. Each click advances the state on -> off -> mixed -> on, so from
// off the clicks go: mixed (loop start A marked), on (loop end B marked, looping), off. The
// controller reads the state after the click and sets the image that matches it. The button
// shows its image as it is, with no pressed look; disabled, it is drawn faded.
#include "ui/QV_ImageButton.h"

#include <QString>

class QV_LoopButton : public QV_ImageButton {
    Q_OBJECT
public:
    enum State { Mixed = -1, Off = 0, On = 1 };
    static constexpr double kDisabledOpacity = QV_ButtonImages::kFadedOpacity;

    explicit QV_LoopButton(QWidget* parent = nullptr);

    State state() const { return _state; }
    void setState(State state);

    // The name of the image resource shown ("LoopButton1", "LoopButton2", "LoopButton3").
    void setImageName(const QString& name);

protected:
    void nextCheckState() override;
    void checkStateSet() override;

private:
    State _state = Off;
};
