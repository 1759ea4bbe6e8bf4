/*
 * Keeps a real value in QSlider's integer steps, moves the knob with the mouse and glides it to a
 * target with a property animation. Pointer positions become steps in valueAtPoint, which inverts
 * the geometry QV_SliderPainter draws with; real values become steps in toSteps. Jumps and glide
 * steps both go through setValue, and the valueChanged handler connected in init tells them apart
 * by _glideWriting: a change from elsewhere stops the running glide.
 */
#include "ui/QV_Slider.h"

#include "ui/QV_FocusRing.h"
#include "ui/QV_SliderPainter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

QV_Slider::QV_Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    init();
}

QV_Slider::QV_Slider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    init();
}

void QV_Slider::init()
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Like the buttons, the slider takes the focus from the keyboard only, so a click on it does
    // not take the focus away from the list or field the user is working in.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractSlider::valueChanged, this, [this](int v) {
        if (!_glideWriting)
            stopGlide();
        emit doubleValueChanged(double(v) / _stepsPerUnit);
    });
    // At this signal QSlider has moved sliderPosition() but not yet value(), so the former is
    // read. setValue triggers no action, so glides and values set in code do not emit
    // doubleSliderMoved.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderNoAction)
            emit doubleSliderMoved(double(sliderPosition()) / _stepsPerUnit);
    });
}

QEasingCurve QV_Slider::easeOut()
{
    // The classic ease-out timing: a cubic Bezier through (0,0), (0,0), (0.58,1), (1,1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QPropertyAnimation* QV_Slider::defaultAnimationForKey(const QByteArray& key)
{
    auto* animation = new QPropertyAnimation;
    animation->setDuration(kToolkitDefaultDurationMs);
    if (key == "intValue" || key == "floatValue" || key == "value" || key == "doubleValue") {
        // 250 ms / 0.5 gives a glide of 500 ms.
        animation->setDuration(int(std::lround(kToolkitDefaultDurationMs / kAnimationSpeed)));
        animation->setEasingCurve(easeOut());
    }
    return animation;
}

void QV_Slider::setDoubleRange(double minimum, double maximum, int stepsPerUnit)
{
    // Set before the bounds are converted, since toSteps multiplies by it: (0, 1, 100) becomes the
    // range 0 to 100, where step 37 reads back as 0.37. It is at least 1 because it is also a
    // divisor.
    _stepsPerUnit = qMax(1, stepsPerUnit);
    setRange(toSteps(minimum), toSteps(maximum));
}

int QV_Slider::toSteps(double value) const
{
    const double steps = std::round(value * _stepsPerUnit);
    // The negated comparison makes NaN land here too; the two limits keep the cast to int in
    // range.
    if (!(steps > -2.0e9))
        return -2000000000;
    if (!(steps < 2.0e9))
        return 2000000000;
    return int(steps);
}

double QV_Slider::doubleValue() const
{
    return double(value()) / _stepsPerUnit;
}

void QV_Slider::setDoubleValue(double v)
{
    setValue(toSteps(v));
}

QPropertyAnimation* QV_Slider::runningAnimation() const
{
    // A stopped animation is deleted later by the event loop, so a non-null pointer alone does not
    // prove that a glide is running.
    return _animation && _animation->state() == QAbstractAnimation::Running ? _animation.data()
                                                                            : nullptr;
}

void QV_Slider::stopGlide()
{
    if (_animation)
        _animation->stop();
}

void QV_Slider::setGlideSteps(double steps)
{
    _glideWriting = true;
    setValue(int(std::lround(steps)));
    _glideWriting = false;
}

void QV_Slider::startGlide(int targetSteps)
{
    // A new glide replaces one still running, starting from wherever the knob is now.
    stopGlide();
    QPropertyAnimation* animation = defaultAnimationForKey("floatValue");
    animation->setParent(this);
    animation->setTargetObject(this);
    animation->setPropertyName("glideSteps");
    animation->setStartValue(double(value()));
    // The target is clamped first; in a range of 0 to 100, a target of 200 would otherwise run the
    // knob into the end midway, without slowing down.
    animation->setEndValue(double(qBound(minimum(), targetSteps, maximum())));
    _animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QV_Slider::animateToValue(int v)
{
    startGlide(v);
}

void QV_Slider::animateToDoubleValue(double v)
{
    startGlide(toSteps(v));
}

void QV_Slider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QV_SliderPainter::drawWithFrame(&painter, *this);
    if (hasFocus())
        QV_FocusRing::drawAround(&painter, QV_SliderPainter::knobRect(*this), true);
}

int QV_Slider::valueAtPoint(const QPointF& point) const
{
    const QRectF bounds = rect();
    const bool horizontal = orientation() == Qt::Horizontal;
    const double side = horizontal ? bounds.height() : bounds.width();
    const int span = qMax(0, int((horizontal ? bounds.width() : bounds.height()) - side));
    // Positions count from the knob's centre, hence the half side: in an uninverted 120 x 21
    // slider with no grab offset the span is 99, x = 10.5 gives the minimum and x = 109.5 the
    // maximum.
    const double along = (horizontal ? point.x() : point.y()) - side * 0.5 - _dragGrabOffset;
    const bool upsideDown = horizontal ? invertedAppearance() : !invertedAppearance();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), qRound(along), span, upsideDown);
}

void QV_Slider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || maximum() == minimum()) {
        event->ignore();
        return;
    }
    event->accept();
    // Needed here because holding the knob in place changes no value, so the valueChanged handler
    // would not end the glide.
    stopGlide();
    // Grabbing the knob keeps it under the pointer where it was taken; a press on the track
    // moves the knob's centre to the pointer.
    const QRectF knob = QV_SliderPainter::knobRect(*this);
    const bool horizontal = orientation() == Qt::Horizontal;
    _dragGrabOffset = 0.0;
    if (knob.contains(event->position()))
        _dragGrabOffset = horizontal ? event->position().x() - knob.center().x()
                                     : event->position().y() - knob.center().y();
    setSliderDown(true);
    setSliderPosition(valueAtPoint(event->position()));
}

void QV_Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(valueAtPoint(event->position()));
}

void QV_Slider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // The last move comes before the release, so listeners to sliderReleased find the final
    // position.
    setSliderPosition(valueAtPoint(event->position()));
    setSliderDown(false);
}

QSize QV_Slider::sizeHint() const
{
    return orientation() == Qt::Horizontal ? QSize(120, 21) : QSize(21, 120);
}

QSize QV_Slider::minimumSizeHint() const
{
    return orientation() == Qt::Horizontal ? QSize(40, 21) : QSize(21, 40);
}
