#pragma once
// The back seek button: a short press plays the previous song near the start of a song, else
// goes back to the start (or the loop start); held, it steps one second back per tick and ends
// the press by itself at the start of the song or at the loop start.
#include "transport/QV_SeekButton.h"

class QV_BackButton : public QV_SeekButton {
    Q_OBJECT
public:
    explicit QV_BackButton(QWidget* parent = nullptr);

protected:
    void tick() override;
    void shortPress() override;
};
