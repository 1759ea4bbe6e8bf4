/*
 * Draws a zoomable stretch of the song with its loop and play position, and turns the mouse into
 * seeks, loop edits and zooming. The view is two numbers, the first frame shown and the frames per
 * pixel; drawing and hit tests convert through them, and clampView() brings them back into range
 * after a change. Loop edits go to the practice controller, whose loopChanged signal repaints the
 * view. A timer follows the play position while the widget is visible.
 */
#include "practice/editor/QV_LoopWaveformView.h"

#include "audio/QV_AudioController.h"
#include "practice/QV_LoopTime.h"
#include "practice/QV_PracticeController.h"
#include "practice/analysis/QV_BeatSnapping.h"
#include "audio/engine/QV_AudioEngine.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
const QColor kBackground(0xF4, 0xF4, 0xF6);
const QColor kPlayed(0x2F, 0x7B, 0xF6);
const QColor kRest(0x9A, 0x9A, 0xA0);
const QColor kLoopRegion(0x2F, 0x7B, 0xF6, 0x30);
const QColor kEdge(0x1A, 0x4F, 0xB0);
const QColor kText(0x20, 0x20, 0x28);
const QColor kPosition(0xE0, 0x40, 0x30);
} // namespace

QV_LoopWaveformView::QV_LoopWaveformView(QV_PracticeController* practice, QWidget* parent)
    : QWidget(parent), _practice(practice)
{
    setObjectName(QStringLiteral("loopWaveform"));
    setAccessibleName(tr("Loop waveform"));
    setMinimumHeight(80);
    // Move events are needed with no button down too, for the cursor that changes over a loop
    // edge.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent() must cover the whole widget, even when
    // there is no controller.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _follow.setInterval(kFollowIntervalMs);
    connect(&_follow, &QTimer::timeout, this, &QV_LoopWaveformView::followPlayPosition);
    // The timer runs only while the view shows (see showEvent): a hidden editor must not wake the
    // program 25 times a second.
    connect(practice, &QV_PracticeController::waveformChanged, this, [this] {
        _painter.setWaveform(_practice->waveform());
        showWholeSong();
    });
    connect(practice, &QV_PracticeController::loopChanged, this, qOverload<>(&QWidget::update));
}

// The coarsest scale allowed: 8,000,000 frames across 800 pixels give 10,000 frames a pixel. A
// very short song, or none, gets the finest scale instead, which keeps the lower bound in
// clampView() from passing the upper one.
double QV_LoopWaveformView::wholeSongFramesPerPixel() const
{
    const double frames = _practice ? double(_practice->totalFrames()) : 0.0;
    return std::max(kFinestFramesPerPixel, frames / std::max(1, width()));
}

void QV_LoopWaveformView::clampView()
{
    // The scale comes first, because the span that limits the first frame depends on it.
    _framesPerPixel = std::clamp(_framesPerPixel, kFinestFramesPerPixel, wholeSongFramesPerPixel());
    const double span = _framesPerPixel * width();
    const double frames = _practice ? double(_practice->totalFrames()) : 0.0;
    _firstFrame = std::clamp(_firstFrame, 0.0, std::max(0.0, frames - span));
    _showsWholeSong = _framesPerPixel >= wholeSongFramesPerPixel();
}

void QV_LoopWaveformView::showWholeSong()
{
    _firstFrame = 0;
    _framesPerPixel = wholeSongFramesPerPixel();
    clampView();
    update();
}

double QV_LoopWaveformView::xOfFrame(double frame) const { return (frame - _firstFrame) / _framesPerPixel; }

// A point left of the widget counts as its left edge, while one past the right edge runs on as far
// as the song's end.
uint64_t QV_LoopWaveformView::frameAtX(double x) const
{
    const double frame = _firstFrame + std::max(0.0, x) * _framesPerPixel;
    const double frames = _practice ? double(_practice->totalFrames()) : 0.0;
    return uint64_t(std::llround(std::clamp(frame, 0.0, frames)));
}

// Moves a dragged edge by the song's analysis, unless `free` is set or there is no analysis yet.
// The reach is a distance on screen turned into seconds: at 441 frames a pixel and 44,100 Hz a
// pixel is 10 ms. Zooming in therefore makes snapping finer, and kLongestSnapSeconds caps it when
// zoomed far out.
uint64_t QV_LoopWaveformView::snappedEdge(uint64_t frame, bool free) const
{
    const QV_SongAnalysis* analysis = _practice ? _practice->songAnalysis() : nullptr;
    if (free || !analysis)
        return frame;
    const double rate = _practice->sampleRate();
    const double reach = std::min(kLongestSnapSeconds, kSnapPixels * _framesPerPixel / rate);
    const double snapped = QVBeatSnapping::snapped(double(frame) / rate, *analysis, reach);
    return uint64_t(std::llround(std::clamp(snapped * rate, 0.0, double(_practice->totalFrames()))));
}

// Keeps the frame under x in place while the scale changes. From first frame 1000 at 100 frames a
// pixel, x = 50 is frame 6000; at 50 a pixel the first frame becomes 3500, and x = 50 is 6000
// again.
void QV_LoopWaveformView::zoomTo(double framesPerPixel, double x)
{
    const double anchor = _firstFrame + x * _framesPerPixel;
    _framesPerPixel = framesPerPixel;
    // The first call settles the scale that is really allowed, which the new first frame is worked
    // out from; the second keeps that frame within the song.
    clampView();
    _firstFrame = anchor - x * _framesPerPixel;
    clampView();
    update();
}

void QV_LoopWaveformView::zoomBy(double factor)
{
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    // A key press can come with the pointer elsewhere; the zoom is then about the middle.
    const double x = rect().contains(pointer) ? pointer.x() : width() / 2.0;
    zoomTo(_framesPerPixel / factor, x);
}

uint64_t QV_LoopWaveformView::playFrame() const
{
    return QV_AudioEngine::shared().currentFrame();
}

void QV_LoopWaveformView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _follow.start();
    // Catches up at once rather than after the first interval.
    followPlayPosition();
}

void QV_LoopWaveformView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _follow.stop();
}

void QV_LoopWaveformView::followPlayPosition()
{
    if (!isVisible() || !_practice)
        return;
    // The page does not turn during a drag, which would move the song under the pointer.
    if (_drag == Drag::None && !_showsWholeSong) {
        const double frame = double(playFrame());
        const double span = _framesPerPixel * width();
        if (frame < _firstFrame || frame >= _firstFrame + span) {
            _firstFrame = frame - span * 0.05; // the new page starts just before the position
            clampView();
            update();
        }
    }
    // Measured from the last painted position, not the last tick, so movements smaller than a
    // pixel add up until they show.
    if (std::llround(xOfFrame(double(playFrame()))) != std::llround(_paintedPlayX))
        update(); // the play position moved by a pixel or more
}

void QV_LoopWaveformView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A view of the whole song is fitted to the new width; a zoomed one keeps its scale as far as
    // the limits allow.
    if (_showsWholeSong)
        showWholeSong();
    else
        clampView();
}

void QV_LoopWaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    painter.fillRect(bounds, kBackground);
    if (!_practice)
        return;
    const double played = xOfFrame(double(playFrame()));
    _paintedPlayX = played;
    QV_WaveformPainter::Loop loop;
    loop.hasStart = _practice->hasLoopStart();
    // A loop can have its start set and no end yet, so the two edges are asked for separately.
    loop.hasEnd = _practice->hasLoop();
    const double rate = _practice->sampleRate();
    loop.startX = xOfFrame(double(_practice->loopStartFrame()));
    loop.endX = xOfFrame(double(_practice->loopEndFrame()));
    loop.startText = QV_LoopTime::format(double(_practice->loopStartFrame()) / rate);
    loop.endText = QV_LoopTime::format(double(_practice->loopEndFrame()) / rate);
    const QRectF waves = bounds.adjusted(0, 16, 0, -2);
    // Drawn in layers: the loop under the peaks, the position line over both.
    QV_WaveformPainter::drawLoop(painter, bounds, loop, kLoopRegion, kEdge, kText);
    _painter.drawPeaks(painter, waves, _firstFrame, _framesPerPixel, played, kPlayed, kRest);
    painter.setPen(QPen(kPosition, 1.0));
    painter.drawLine(QPointF(played, bounds.top()), QPointF(played, bounds.bottom()));
}

void QV_LoopWaveformView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !_practice)
        return QWidget::mousePressEvent(event);
    const double x = event->position().x();
    _pressX = x;
    // Kept as a frame, so a new loop stays anchored to the same point of the song if the wheel
    // zooms during the drag.
    _pressFrame = frameAtX(x);
    const bool nearStart = _practice->hasLoopStart() && std::abs(x - xOfFrame(double(_practice->loopStartFrame()))) <= kEdgeGrabPixels;
    const bool nearEnd = _practice->hasLoop() && std::abs(x - xOfFrame(double(_practice->loopEndFrame()))) <= kEdgeGrabPixels;
    if (nearStart && nearEnd) // a loop narrower than the grab zones: the nearer edge
        _drag = std::abs(x - xOfFrame(double(_practice->loopStartFrame()))) <= std::abs(x - xOfFrame(double(_practice->loopEndFrame())))
                    ? Drag::StartEdge : Drag::EndEdge;
    else
        _drag = nearStart ? Drag::StartEdge : nearEnd ? Drag::EndEdge : Drag::Pending;
    event->accept();
}

void QV_LoopWaveformView::mouseMoveEvent(QMouseEvent* event)
{
    if (!_practice)
        return;
    const double x = event->position().x();
    if (_drag == Drag::None) {
        const bool overEdge = (_practice->hasLoopStart() && std::abs(x - xOfFrame(double(_practice->loopStartFrame()))) <= kEdgeGrabPixels)
                              || (_practice->hasLoop() && std::abs(x - xOfFrame(double(_practice->loopEndFrame()))) <= kEdgeGrabPixels);
        setCursor(overEdge ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    // Until the pointer has gone far enough the press may still be a click. Once it is a new loop
    // it stays one, even if the pointer comes back.
    if (_drag == Drag::Pending && std::abs(x - _pressX) > kDragStartPixels)
        _drag = Drag::NewLoop;
    const bool free = event->modifiers() & Qt::ShiftModifier;
    switch (_drag) {
    case Drag::StartEdge: _practice->moveLoopStart(snappedEdge(frameAtX(x), free)); break;
    case Drag::EndEdge: _practice->moveLoopEnd(snappedEdge(frameAtX(x), free)); break;
    // Both ends are snapped again on each move, so pressing or letting go of Shift midway affects
    // the press point as well. A drag to the left passes the later frame first.
    case Drag::NewLoop: _practice->setLoopFrames(snappedEdge(_pressFrame, free), snappedEdge(frameAtX(x), free)); break;
    default: break;
    }
    update();
}

void QV_LoopWaveformView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !_practice)
        return QWidget::mouseReleaseEvent(event);
    // Still pending means the pointer hardly moved: a click, which seeks. Edge and loop drags have
    // already been applied move by move.
    if (_drag == Drag::Pending)
        _practice->seek(_pressFrame, event->modifiers() & Qt::ShiftModifier);
    _drag = Drag::None;
    update();
}

void QV_LoopWaveformView::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units. Finer devices send parts of one, and the power makes two half
    // notches zoom exactly as much as a whole one.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return QWidget::wheelEvent(event);
    zoomTo(_framesPerPixel / std::pow(kZoomStep, notches), event->position().x());
    event->accept();
}
