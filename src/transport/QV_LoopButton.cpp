#include "transport/QV_LoopButton.h"

#include "platform/images/QV_Images.h"

namespace {

QSize sizeWithoutImage()
{
    const QSize first = QV_Images::naturalSize(QStringLiteral("LoopButton1"));
    return first.isValid() ? first : QSize(36, 24);
}

} // namespace

QV_LoopButton::QV_LoopButton(QWidget* parent) : QV_ImageButton(sizeWithoutImage(), parent)
{
    // Checkable so that every click goes through nextCheckState; the checked flag mirrors "on".
    setCheckable(true);
    // Without a song the button cannot be used: drawn faded, it never looks like a loop that is
    // merely off.
    setDisabledOpacity(kDisabledOpacity);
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
    images().setEveryLook(name);
    setToolTip(_state == Mixed ? tr("Loop start marked: click to mark the end")
               : _state == On  ? tr("Looping: click to stop")
                               : tr("Click to mark the loop start"));
    imagesChanged();
}
