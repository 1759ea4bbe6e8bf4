#pragma once
// The forward seek button: a short press plays the next song; held, it steps one second ahead
// per tick while more than a threshold is left (four seconds with the mouse, one with the key).
#include "transport/QV_SeekButton.h"

class QV_ForwardButton : public QV_SeekButton {
    Q_OBJECT
public:
    explicit QV_ForwardButton(QWidget* parent = nullptr);

protected:
    void tick() override;
    void shortPress() override;
};
