#pragma once

#include "ui/QV_ImageButton.h"

#include <QString>

// The play/pause button: a two-state image button. Off shows its image (e.g. "Play"), on shows
// its alternate image (e.g. "Pause"); while pressed it shows the image named as the shown one
// followed by "Alt"; in the mixed state it shows nothing. The image keeps its own size, centred,
// and is not dimmed while the button is disabled. A click toggles on and off (and leaves mixed).
class QV_PlayPauseButton : public QV_ImageButton
{
    Q_OBJECT

public:
    enum State { Off = 0, On = 1, Mixed = -1 };

    explicit QV_PlayPauseButton(QWidget* parent = nullptr);

    void setImageName(const QString& name);
    void setAlternateImageName(const QString& name);

    // On, off or mixed; on and off follow isChecked().
    int state() const;
    void setState(int state);

protected:
    QV_ButtonImages::Look look() const override { return QV_ButtonImages::lookOf(*this, _mixed); }
    void nextCheckState() override;

private:
    bool _mixed = false;
};
