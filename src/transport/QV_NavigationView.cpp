#include "transport/QV_NavigationView.h"

#include "audio/QV_AudioController.h"
#include "practice/QV_LoopTime.h"
#include "practice/QV_PracticeController.h"
#include "queue/QV_QueueController.h"
#include "ui/QV_AccessibleValue.h"
#include "ui/QV_Colors.h"
#include "ui/QV_Theme.h"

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
    setMinimumHeight(kHoverBandHeight + kBarMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _timer.setInterval(kRefreshIntervalMs);
    connect(&_timer, &QTimer::timeout, this, &QV_NavigationView::refreshTick);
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

void QV_NavigationView::setAudio(QV_AudioController* audio)
{
    if (_audio)
        disconnect(_audio, nullptr, this, nullptr);
    _audio = audio;
    if (_audio)
        connect(_audio, &QV_AudioController::transportStateChanged, this, &QV_NavigationView::refreshDisplay);
}

void QV_NavigationView::setPractice(QV_PracticeController* practice)
{
    _practice = practice;
    _waveform.setWaveform(practice->waveform());
    connect(practice, &QV_PracticeController::waveformChanged, this, [this] {
        _waveform.setWaveform(_practice->waveform());
        update();
    });
    connect(practice, &QV_PracticeController::loopChanged, this, qOverload<>(&QWidget::update));
}

void QV_NavigationView::completeSetup()
{
    updateTimeDisplay();
}

void QV_NavigationView::seekToFrame(uint64_t frame)
{
    if (!_audio)
        return;
    _audio->seekToFrame(frame);
    updateTimeDisplay();
}

void QV_NavigationView::updateTimeDisplay()
{
    if (!_audio)
        return;
    refreshDisplay();
}

uint64_t QV_NavigationView::heardFrame() const
{
    return _audio->heardFrame();
}

void QV_NavigationView::refreshDisplay()
{
    if (!_audio)
        return;
    const QString elapsed = timeText(_audio->heardSeconds());
    const QString total = timeText(_audio->totalSeconds());
    if (elapsed != _elapsedText || total != _totalText) {
        _elapsedText = elapsed;
        _totalText = total;
        QV_AccessibleValue::setValueText(this, tr("%1 of %2").arg(_elapsedText, _totalText));
        update();
    }
    const uint64_t totalFrames = _audio->totalFrames();
    QV_PlayedPart part;
    part.playProgress = fractionOfSong(heardFrame(), totalFrames);
    part.loopStart = fractionOfSong(_audio->loopStartFrame(), totalFrames);
    part.loopStartIsSet = _audio->loopStartIsSet();
    blendTo(part);
    followPlayback();
}

void QV_NavigationView::refreshTick()
{
    updateTimeDisplay();
    if (!_audio)
        return;
    // The engine stops the output itself at the end of a song and raises its flag just after:
    // a tick that sees the output stopped and no flag waits one more tick before it rests, so
    // the bar shows the end of the song before it rests.
    const bool resting = !_audio->isRunning() && !_audio->trackHasEnded();
    if (resting && _sawStopped)
        _timer.stop();
    _sawStopped = resting;
}

void QV_NavigationView::followPlayback()
{
    // Only the tick lets the timer rest (see refreshTick): a change signal may come while the
    // engine is stopping itself at the end of a song, whose flag is not raised yet.
    if (!_audio->isRunning())
        return;
    _sawStopped = false;
    const int interval = refreshIntervalMs();
    if (!_timer.isActive() || _timer.interval() != interval)
        _timer.start(interval);
}

int QV_NavigationView::refreshIntervalMs() const
{
    // How long the edge takes to cross one device pixel at the current speed.
    const double rate = _audio->audioBufferFormat().mSampleRate;
    const double speed = std::max(0.01, double(_audio->playbackSpeedPct()) / 100.0);
    const double pixels = barRect().width() * devicePixelRatioF();
    if (rate <= 0 || pixels <= 0 || _audio->totalFrames() == 0)
        return kRefreshIntervalMs;
    const double msPerPixel = double(_audio->totalFrames()) / rate * 1000.0 / speed / pixels;
    return int(std::clamp(msPerPixel, double(kFastestRefreshMs), double(kRefreshIntervalMs)));
}

QString QV_NavigationView::timeText(int64_t seconds)
{
    const long minutes = long(seconds / 60);
    const long rest = long(seconds - 60 * (seconds / 60));
    return QString::asprintf("%ld:%.2ld", minutes, rest);
}

QV_NavigationView::Pixels QV_NavigationView::pixelsOf(const QV_PlayedPart& part) const
{
    const double pixels = barRect().width() * devicePixelRatioF();
    return {int(std::lround(part.playProgress * pixels)), int(std::lround(part.loopStart * pixels)),
            part.loopStartIsSet};
}

void QV_NavigationView::blendTo(const QV_PlayedPart& part)
{
    const Pixels before = pixelsOf(_target), after = pixelsOf(part);
    _target = part;
    if (before == after)
        return; // nothing on screen would change
    if (!isVisible() || std::abs(after.edge - before.edge) < kBlendJumpPixels) {
        // The steady advance moves the edge by a pixel: drawn at once, no blend to run.
        _blend.stop();
        _shown = _target;
        update();
        return;
    }
    _blendFrom = _shown;
    _shown.loopStartIsSet = part.loopStartIsSet;
    _blend.stop();
    _blend.start();
}

void QV_NavigationView::finishBlend()
{
    _blend.stop();
    _shown = _target;
    update();
}

QRectF QV_NavigationView::barRect() const
{
    return QRectF(0, kHoverBandHeight, width(), std::max(0, height() - kHoverBandHeight));
}

void QV_NavigationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    QPainterPath rounded;
    rounded.addRoundedRect(bar, kCornerRadius, kCornerRadius);
    painter.setClipPath(rounded);
    if (_practice && _waveform.hasWaveform()) {
        drawWaveform(painter, bar);
    } else {
        painter.fillRect(bar, QV_Colors::grey());
        drawPlayedPart(painter, bar, _shown);
    }
    painter.setClipping(false);
    // The outline sets the bar apart from a window of nearly its own grey.
    painter.setPen(QPen(QV_Theme::controlOutline(palette()), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);

    // The times: each part of them in the colour that reads on what lies under it (black on the
    // grey, white on the deep blue).
    QFont font = painter.font();
    font.setPixelSize(std::max(10, std::min(17, int(bar.height()) - 6)));
    painter.setFont(font);
    const QRectF textBand(kTextInset, bar.top(), std::max(0.0, bar.width() - 2 * kTextInset), bar.height());
    // Over the waveform the times lie on its light ground everywhere.
    const auto parts = _practice && _waveform.hasWaveform()
                           ? std::vector<std::pair<QColor, QRectF>>{{QV_PositionBarWaveform::ground(), bar}}
                           : partsOf(bar, _shown);
    for (const auto& [fill, area] : parts) {
        painter.setClipRect(area);
        painter.setPen(QV_Theme::textOn(fill));
        painter.drawText(textBand, Qt::AlignLeft | Qt::AlignVCenter, _elapsedText);
        painter.drawText(textBand, Qt::AlignRight | Qt::AlignVCenter, _totalText);
    }
    painter.setClipping(false);
    if (!_popTimeText.isEmpty()) {
        // The label has its own band above the bar, so it never covers the times.
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(_popTimeX - 25, 0, 50, kHoverBandHeight), Qt::AlignHCenter | Qt::AlignBottom,
                         _popTimeText);
    }
}

std::vector<std::pair<QColor, QRectF>> QV_NavigationView::partsOf(const QRectF& bounds, const QV_PlayedPart& part)
{
    // The played part in the shade of blue that stands 3:1 against the bar's grey.
    const QColor grey = QV_Colors::grey();
    const QColor played = QV_Theme::accentAgainst({grey});
    const QRectF playedArea(bounds.left(), bounds.top(), bounds.width() * part.playProgress, bounds.height());
    const QRectF rest(playedArea.right(), bounds.top(), bounds.right() - playedArea.right(), bounds.height());
    if (!part.loopStartIsSet)
        return {{played, playedArea}, {grey, rest}};
    // Divided at the loop start: paler before it, full after it.
    const double sliceWidth = std::min(playedArea.width(), std::max(0.0, part.loopStart * bounds.width()));
    const QRectF slice(playedArea.left(), playedArea.top(), sliceWidth, playedArea.height());
    const QRectF remainder(slice.right(), playedArea.top(), playedArea.width() - sliceWidth, playedArea.height());
    QColor pale = played;
    pale.setAlphaF(0.5);
    return {{QV_Theme::over(pale, grey), slice}, {played, remainder}, {grey, rest}};
}

void QV_NavigationView::drawWaveform(QPainter& painter, const QRectF& bar)
{
    QV_PositionBarWaveform::State state;
    state.playProgress = _shown.playProgress;
    state.loopStart = _shown.loopStart;
    state.loopStartIsSet = _shown.loopStartIsSet;
    state.looping = _practice->hasLoop();
    const uint64_t total = _practice->totalFrames();
    state.loopEnd = fractionOfSong(_practice->loopEndFrame(), total);
    const double rate = _practice->sampleRate();
    state.startText = QV_LoopTime::format(double(_practice->loopStartFrame()) / rate);
    state.endText = QV_LoopTime::format(double(_practice->loopEndFrame()) / rate);
    state.played = QV_Theme::accentAgainst({QV_PositionBarWaveform::ground()});
    _waveform.draw(painter, bar, state);
}

void QV_NavigationView::drawPlayedPart(QPainter& painter, const QRectF& bounds, const QV_PlayedPart& part) const
{
    for (const auto& [fill, area] : partsOf(bounds, part))
        if (area.width() > 0)
            painter.fillRect(area, fill);
}

void QV_NavigationView::mousePressEvent(QMouseEvent* event)
{
    if (!_audio || event->button() != Qt::LeftButton || width() <= 0)
        return;
    if (event->position().y() < barRect().top())
        return; // the hover label's band is not the bar
    const double fraction = event->position().x() / double(width());
    const double target = fraction * double(float(_audio->totalFrames()));
    const uint64_t frame = target <= 0 ? 0 : uint64_t(std::trunc(target));
    if (_practice && (event->modifiers() & Qt::ShiftModifier)) {
        _practice->seek(frame, true);
        updateTimeDisplay();
        return;
    }
    seekToFrame(frame);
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
