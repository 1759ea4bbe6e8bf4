#include "transport/QV_LoopButton.h"

#include "ui/QV_Image.h"

#include <QPainter>

QV_LoopButton::QV_LoopButton(QWidget* parent) : QAbstractButton(parent)
{
    // Checkable so that every click goes through nextCheckState; the checked flag mirrors "on".
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Loop"));
}

void QV_LoopButton::setState(State state)
{
    _state = state;
    setChecked(state == On);
    update();
}

void QV_LoopButton::nextCheckState()
{
    switch (_state) {
    case On: setState(Off); break;
    case Off: setState(Mixed); break;
    case Mixed: setState(On); break;
    }
}

// setChecked from outside (e.g. a test or an action) keeps the state consistent with it.
void QV_LoopButton::checkStateSet()
{
    if (isChecked() != (_state == On))
        _state = isChecked() ? On : Off;
}

void QV_LoopButton::setImageName(const QString& name)
{
    _imageName = name;
    setToolTip(_state == Mixed ? tr("Loop start marked: click to mark the end")
               : _state == On  ? tr("Looping: click to stop")
                               : tr("Click to mark the loop start"));
    updateGeometry();
    update();
}

QSize QV_LoopButton::sizeHint() const
{
    QSize natural = QV_Image::size(_imageName.isEmpty() ? QStringLiteral("LoopButton1") : _imageName);
    return natural.isValid() ? natural : QSize(36, 24);
}

void QV_LoopButton::paintEvent(QPaintEvent*)
{
    const QSize size = QV_Image::size(_imageName);
    if (size.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a song the button cannot be used: drawn faded, it never looks like a loop that is
    // merely off.
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    const QPoint origin(qRound(width() * 0.5 - size.width() * 0.5), qRound(height() * 0.5 - size.height() * 0.5));
    QV_Image::draw(&painter, _imageName, QRectF(origin, size));
}
