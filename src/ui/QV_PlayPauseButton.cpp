/*
 * Adds a mixed state to a checkable image button: _mixed overrides the checked state, which is
 * kept underneath.
 */
#include "ui/QV_PlayPauseButton.h"

QV_PlayPauseButton::QV_PlayPauseButton(QWidget* parent) : QV_ImageButton(QSize(40, 40), parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    // Set to empty rather than left unset, which would fall back to the Normal image.
    images().setImage(QV_ButtonImages::Look::Mixed, QString());
}

void QV_PlayPauseButton::setImageName(const QString& name)
{
    images().setNormalAndAlt(name);
    imagesChanged();
}

void QV_PlayPauseButton::setAlternateImageName(const QString& name)
{
    setCheckedImageName(name);
}

int QV_PlayPauseButton::state() const
{
    if (_mixed)
        return Mixed;
    return isChecked() ? On : Off;
}

void QV_PlayPauseButton::setState(int state)
{
    // Any value other than On and Off counts as mixed.
    _mixed = state != On && state != Off;
    if (!_mixed)
        setChecked(state == On);
    update();
}

void QV_PlayPauseButton::nextCheckState()
{
    _mixed = false;
    QAbstractButton::nextCheckState();
}
