#include "transport/QV_ForwardButton.h"

#include "audio/QV_AudioController.h"
#include "queue/QV_QueueController.h"
#include "transport/QV_NavigationView.h"

#include <QAction>

QV_ForwardButton::QV_ForwardButton(QWidget* parent) : QV_SeekButton(QStringLiteral("ForwardButton"), parent)
{
    setKeyEquivalent(Qt::Key_Right);
    setToolTip(tr("Next song; hold to move forward (→)"));
}

void QV_ForwardButton::tick()
{
    QV_AudioController* a = audio();
    if (!a || !navView())
        return;
    const QV_AudioStreamBasicDescription format = a->audioBufferFormat();
    const uint64_t current = a->heardFrame();
    const uint64_t total = a->totalFrames();
    const double framesLeft = double(total >= current ? total - current : 0);
    // With the mouse the threshold is the sample rate times the bytes per frame: four seconds
    // of the store's 4-byte float frames. With the key it is one second.
    const double threshold = pressKind() == PressKind::Mouse
                                 ? format.mSampleRate * double(format.mBytesPerFrame)
                                 : format.mSampleRate;
    if (framesLeft > threshold)
        navView()->seekToFrame(current + oneSecondFrames());
}

void QV_ForwardButton::shortPress()
{
    if (QV_AudioController* a = audio())
        a->action(QVActionName::nextSong)->trigger();
}
