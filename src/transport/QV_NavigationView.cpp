#include "transport/QV_NavigationView.h"

#include "audio/QV_AudioController.h"
#include "queue/QV_QueueController.h"
#include "ui/QV_Colors.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// A fraction of the song as the bar computes it: both counts in single precision first.
double fractionOfSong(uint64_t frames, uint64_t totalFrames)
{
    if (totalFrames == 0)
        return 0.0; // nothing loaded: no played part, and no division by zero
    return double(float(frames) / float(totalFrames));
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}
} // namespace

QV_NavigationView::QV_NavigationView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _timer.setInterval(kRefreshIntervalMs);
    connect(&_timer, &QTimer::timeout, this, &QV_NavigationView::updateTimeDisplay);
    _hoverClearTimer.setSingleShot(true);
    _hoverClearTimer.setInterval(kHoverClearMs);
    connect(&_hoverClearTimer, &QTimer::timeout, this, &QV_NavigationView::clearHoverTime);
    _blend.setDuration(kPlayedPartBlendMs);
    _blend.setStartValue(0.0);
    _blend.setEndValue(1.0);
    connect(&_blend, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        _shown.playProgress = lerp(_blendFrom.playProgress, _target.playProgress, t);
        _shown.loopStart = lerp(_blendFrom.loopStart, _target.loopStart, t);
        update();
    });
}

void QV_NavigationView::awakeFromNib()
{
    _timer.start();
    updateTimeDisplay();
}

void QV_NavigationView::seekToFrame(uint64_t frame)
{
    if (!_audio)
        return;
    if (_audio->loopStartIsSet() && _audio->loopStartFrame() >= frame)
        _audio->setCurrentFrame(_audio->loopStartFrame());
    else
        _audio->setCurrentFrame(frame);
    updateTimeDisplay();
}

void QV_NavigationView::updateTimeDisplay()
{
    if (!_audio)
        return;
    _elapsedText = timeText(_audio->currentSeconds());
    _totalText = timeText(_audio->totalSeconds());
    const uint64_t total = _audio->totalFrames();
    QV_PlayedPart part;
    part.playProgress = fractionOfSong(_audio->currentFrame(), total);
    part.loopStart = fractionOfSong(_audio->loopStartFrame(), total);
    part.loopStartIsSet = _audio->loopStartIsSet();
    blendTo(part);
    update();
    if (_audio->trackHasEnded() && _queue)
        _queue->playNextTrack();
}

QString QV_NavigationView::timeText(int64_t seconds)
{
    const long minutes = long(seconds / 60);
    const long rest = long(seconds - 60 * (seconds / 60));
    return QString::asprintf("%ld:%.2ld", minutes, rest);
}

void QV_NavigationView::blendTo(const QV_PlayedPart& part)
{
    const bool changed = part.playProgress != _target.playProgress || part.loopStart != _target.loopStart;
    _target = part;
    _shown.loopStartIsSet = part.loopStartIsSet;
    if (!changed)
        return;
    if (!isVisible()) {
        _shown = _target; // nothing on screen to blend
        return;
    }
    _blendFrom = _shown;
    _blend.stop();
    _blend.start();
}

void QV_NavigationView::finishBlend()
{
    _blend.stop();
    _shown = _target;
    update();
}

void QV_NavigationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath rounded;
    rounded.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.setClipPath(rounded);
    painter.fillRect(bounds, QV_Colors::grey());
    drawPlayedPart(painter, bounds, _shown);
    painter.setClipping(false);

    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(std::max(10, std::min(17, height() - 6)));
    painter.setFont(font);
    const QRectF textBand(kTextInset, 0, std::max(0.0, bounds.width() - 2 * kTextInset), bounds.height());
    painter.drawText(textBand, Qt::AlignLeft | Qt::AlignVCenter, _elapsedText);
    painter.drawText(textBand, Qt::AlignRight | Qt::AlignVCenter, _totalText);
    if (!_popTimeText.isEmpty()) {
        font.setPixelSize(std::max(9, std::min(14, height() - 8)));
        painter.setFont(font);
        painter.drawText(QRectF(_popTimeX - 25, 0, 50, bounds.height()), Qt::AlignCenter, _popTimeText);
    }
}

void QV_NavigationView::drawPlayedPart(QPainter& painter, const QRectF& bounds, const QV_PlayedPart& part) const
{
    const QRectF played(bounds.left(), bounds.top(), bounds.width() * part.playProgress, bounds.height());
    if (!part.loopStartIsSet) {
        painter.fillRect(played, QV_Colors::blue(1.0));
        return;
    }
    // Divide the played part at the loop start: paler before it, full blue after it.
    const double sliceWidth = std::min(played.width(), std::max(0.0, part.loopStart * bounds.width()));
    const QRectF slice(played.left(), played.top(), sliceWidth, played.height());
    const QRectF remainder(played.left() + sliceWidth, played.top(), played.width() - sliceWidth, played.height());
    painter.fillRect(slice, QV_Colors::blue(0.5));
    if (remainder.width() > 0)
        painter.fillRect(remainder, QV_Colors::blue(1.0));
}

void QV_NavigationView::mousePressEvent(QMouseEvent* event)
{
    if (!_audio || event->button() != Qt::LeftButton || width() <= 0)
        return;
    const double fraction = event->position().x() / double(width());
    const double target = fraction * double(float(_audio->totalFrames()));
    seekToFrame(target <= 0 ? 0 : uint64_t(std::trunc(target)));
}

void QV_NavigationView::enterEvent(QEnterEvent* event)
{
    showHoverTime(event->position().x());
}

void QV_NavigationView::mouseMoveEvent(QMouseEvent* event)
{
    showHoverTime(event->position().x());
    if (_audio && _audio->totalSeconds() > 0)
        _hoverClearTimer.start(); // restarts the 3 s count after every move
}

void QV_NavigationView::leaveEvent(QEvent*)
{
    _hoverClearTimer.stop();
    clearHoverTime();
}

void QV_NavigationView::showHoverTime(double x)
{
    if (!_audio || _audio->totalSeconds() <= 0 || width() <= 0)
        return;
    const double w = width();
    _popTimeX = x < kHoverLabelInset ? kHoverLabelInset : std::min(x, w - kHoverLabelInset);
    const int hovered = int(std::trunc(double(_audio->totalSeconds()) * (x / w)));
    _popTimeText = QString::asprintf("%d:%.2d", hovered / 60, hovered % 60);
    update();
}

void QV_NavigationView::clearHoverTime()
{
    _popTimeText.clear();
    update();
}
