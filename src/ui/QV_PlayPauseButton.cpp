/*
 * Shows one of two images according to the button's checked state, with a third, mixed state laid
 * over it. isChecked() stores on and off, _mixed hides them while it is set, and painting derives
 * the image name from both plus isDown().
 */
#include "ui/QV_PlayPauseButton.h"

#include "ui/QV_FocusRing.h"
#include "ui/QV_Image.h"
#include "ui/QV_ImageCentring.h"

#include <QPainter>

QV_PlayPauseButton::QV_PlayPauseButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
}

void QV_PlayPauseButton::setImageName(const QString& name)
{
    _imageName = name;
    // The size hint follows this image alone, so the alternate image's setter only repaints.
    updateGeometry();
    update();
}

void QV_PlayPauseButton::setAlternateImageName(const QString& name)
{
    _alternateImageName = name;
    update();
}

int QV_PlayPauseButton::state() const
{
    if (_mixed)
        return Mixed;
    return isChecked() ? On : Off;
}

void QV_PlayPauseButton::setState(int state)
{
    // Any value but On and Off counts as mixed, and the checked state underneath is left as it
    // was.
    _mixed = state != On && state != Off;
    if (!_mixed)
        setChecked(state == On);
    // setChecked() does nothing when the value is unchanged, so leaving mixed needs its own
    // repaint.
    update();
}

void QV_PlayPauseButton::nextCheckState()
{
    // Cleared before the toggle, so that slots run by toggled() already see On or Off from
    // state().
    _mixed = false;
    QAbstractButton::nextCheckState();
}

QString QV_PlayPauseButton::imageNameFor(int state, bool pressed, const QString& image,
                                        const QString& alternateImage)
{
    QString shown;
    if (state == On)
        shown = alternateImage;
    else if (state == Off)
        shown = image;
    else
        return QString();
    if (shown.isEmpty())
        return QString();
    return pressed ? shown + QStringLiteral("Alt") : shown;
}

QString QV_PlayPauseButton::currentImageName() const
{
    return imageNameFor(state(), isDown(), _imageName, _alternateImageName);
}

void QV_PlayPauseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QV_ImageCentring::drawCentred(&painter, currentImageName(), size());
    if (hasFocus())
        QV_FocusRing::drawAround(&painter, rect(), false);
}

QSize QV_PlayPauseButton::sizeHint() const
{
    const QSize size = QV_Image::size(_imageName);
    return size.isEmpty() ? QSize(40, 40) : size;
}
