/*
 * Paints the bar in layers, each over the last: the ground, the loop tint, the peaks, then the
 * loop's edges and times. Fractions of the song become x positions as left + fraction * width, so
 * 0.25 on a bar 200 wide starting at x 10 lands at 60.
 */
#include "transport/QV_PositionBarWaveform.h"

#include "ui/QV_Colors.h"

#include <QPainter>

namespace {
// Half the played blue over the ground: the played part before a set loop start.
QColor paler(const QColor& played)
{
    const QColor ground = QV_PositionBarWaveform::ground();
    return QColor::fromRgbF((played.redF() + ground.redF()) / 2, (played.greenF() + ground.greenF()) / 2,
                            (played.blueF() + ground.blueF()) / 2);
}
} // namespace

QColor QV_PositionBarWaveform::ground()
{
    return QV_Colors::grey().lighter(118);
}

void QV_PositionBarWaveform::draw(QPainter& painter, const QRectF& bar, const State& state)
{
    painter.fillRect(bar, ground());
    const double x0 = bar.left(), width = bar.width();
    QV_WaveformPainter::Loop loop;
    // A marked start shows its edge alone; looping shows both edges, even when loopStartIsSet is
    // false.
    loop.hasStart = state.loopStartIsSet || state.looping;
    loop.hasEnd = state.looping;
    loop.startX = x0 + state.loopStart * width;
    loop.endX = x0 + state.loopEnd * width;
    loop.startText = state.startText;
    loop.endText = state.endText;
    if (loop.hasEnd)
        painter.fillRect(QRectF(QPointF(loop.startX, bar.top()), QPointF(loop.endX, bar.bottom())), QV_Colors::blue(0.15));
    // A waveform must have been set before this, as the pointer is used unchecked.
    const double frames = double(_painter.waveform()->frames());
    // The floor of 1.0 keeps an empty bar from dividing by zero.
    _painter.drawPeaks(painter, bar.adjusted(0, 2, 0, -2), 0.0, frames / std::max(1.0, width),
                       x0 + state.playProgress * width, state.played, QV_Colors::grey().darker(115),
                       state.loopStartIsSet ? loop.startX : -1.0, paler(state.played));
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    QV_WaveformPainter::drawLoop(painter, bar, loop, Qt::transparent, state.played.darker(140),
                                 QColor(0x20, 0x20, 0x28));
}
