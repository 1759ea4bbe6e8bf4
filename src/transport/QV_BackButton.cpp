#include "transport/QV_BackButton.h"

#include "audio/QV_AudioController.h"
#include "queue/QV_QueueController.h"
#include "transport/QV_NavigationView.h"

#include <QAction>

QV_BackButton::QV_BackButton(QWidget* parent) : QV_SeekButton(QStringLiteral("BackButton"), parent)
{
    setKeyEquivalent(Qt::Key_Left);
    setToolTip(tr("Previous song or start of song; hold to move back (←)"));
}

void QV_BackButton::tick()
{
    QV_AudioController* a = audio();
    if (!a || !navView())
        return;
    if (a->heardSeconds() == 0) {
        endPressEarly();
        navView()->seekToFrame(0);
        return;
    }
    // The position is read again after currentSeconds: a loop jump on the audio thread may have
    // moved it, so the step back never passes below frame 0.
    const uint64_t current = a->heardFrame();
    const uint64_t second = oneSecondFrames();
    const uint64_t target = current > second ? current - second : 0;
    if (a->loopStartIsSet() && target <= a->loopStartFrame()) {
        endPressEarly();
        navView()->seekToFrame(a->loopStartFrame());
        return;
    }
    navView()->seekToFrame(target);
}

void QV_BackButton::shortPress()
{
    if (QV_AudioController* a = audio())
        a->action(QVActionName::previousSong)->trigger();
}
