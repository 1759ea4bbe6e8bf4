#include "ui/QV_ScrollingTextView.h"

#include <QFontMetricsF>
#include <QtMath>
#include <QPainter>
#include <QResizeEvent>

namespace {

QFont helvetica(double pointSize)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace

QV_ScrollingTextView::QV_ScrollingTextView(QWidget* parent)
    : QWidget(parent), _font(helvetica(12.0))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    _scrollTimer.setInterval(kScrollIntervalMs);
    _scrollTimer.setTimerType(Qt::PreciseTimer);
    connect(&_scrollTimer, &QTimer::timeout, this, &QV_ScrollingTextView::scrollText);
    _liveResizeEnd.setSingleShot(true);
    _liveResizeEnd.setInterval(kLiveResizeSettleMs);
    connect(&_liveResizeEnd, &QTimer::timeout, this, &QV_ScrollingTextView::viewDidEndLiveResize);
}

double QV_ScrollingTextView::measureString(const QString& text) const
{
    return QFontMetricsF(_font).horizontalAdvance(text);
}

void QV_ScrollingTextView::setString(const QString& text)
{
    _scrollTimer.stop();
    _string = text;
    setAccessibleName(text);
    _drawingPoint = QPointF(kStartX, 0.0);
    _stringWidth = measureString(text);
    if (textFits()) {
        centre();
        return;
    }
    // Starts at x = 5 and moves with the first tick; no immediate redraw is asked for.
    startScrolling();
}

void QV_ScrollingTextView::setFontSize(double pointSize)
{
    _font = helvetica(pointSize);
    updateGeometry();
}

void QV_ScrollingTextView::centre()
{
    _drawingPoint.setX((width() - _stringWidth) * 0.5);
    update();
}

void QV_ScrollingTextView::startScrolling()
{
    _scrollTimer.start();
}

void QV_ScrollingTextView::scrollText()
{
    _drawingPoint.rx() -= 1.0;
    // Once the first copy has left the view, the following copy (or, without one, the left edge)
    // takes over. This is done here rather than while drawing, so the loop stays right when
    // frames are skipped (a hidden or minimised window gets no paint events).
    if (_drawingPoint.x() + _stringWidth < 0.0)
        _drawingPoint.setX(secondCopyX().value_or(0.0));
    update();
}

std::optional<double> QV_ScrollingTextView::secondCopyX() const
{
    if (_drawingPoint.x() < -kCopyGap)
        return _drawingPoint.x() + _stringWidth + kCopyGap;
    return std::nullopt;
}

void QV_ScrollingTextView::paintEvent(QPaintEvent*)
{
    if (_inLiveResize && textFits())
        centre();
    QPainter painter(this);
    painter.setFont(_font);
    painter.setPen(palette().color(QPalette::WindowText));
    // The line is centred vertically in the view; y (always 0) raises it from there.
    const QFontMetricsF metrics(_font);
    const double baseline =
        (height() - metrics.ascent() - metrics.descent()) * 0.5 + metrics.ascent() - _drawingPoint.y();
    painter.drawText(QPointF(_drawingPoint.x(), baseline), _string);
    if (const auto second = secondCopyX())
        painter.drawText(QPointF(*second, baseline), _string);
}

void QV_ScrollingTextView::viewWillStartLiveResize()
{
    _inLiveResize = true;
    _scrollTimer.stop();
}

void QV_ScrollingTextView::viewDidEndLiveResize()
{
    _inLiveResize = false;
    _liveResizeEnd.stop();
    if (width() - _stringWidth > 0.0) {
        centre();
        return;
    }
    // Resumes from where the text is now.
    startScrolling();
}

void QV_ScrollingTextView::placeForCurrentWidth()
{
    _scrollTimer.stop();
    if (textFits())
        centre();
    else
        startScrolling();
}

void QV_ScrollingTextView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The text may have been set before the window gave the view its size.
    if (!_inLiveResize)
        placeForCurrentWidth();
}

void QV_ScrollingTextView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a view on screen is resized live; a hidden one is placed when it is shown.
    if (event->size() == event->oldSize() || !isVisible())
        return;
    if (!_inLiveResize)
        viewWillStartLiveResize();
    _liveResizeEnd.start();
}

QSize QV_ScrollingTextView::sizeHint() const
{
    const QFontMetricsF metrics(_font);
    return QSize(200, qCeil(metrics.height()));
}
