#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSlider>

// A flat slider (grey rounded track, blue round knob; see QV_SliderPainter), horizontal or vertical.
// A value set through animateToValue / animateToDoubleValue (the slider's animation proxy)
// glides there, slowing towards the end; a value set with setValue / setDoubleValue jumps.
//
// Besides QSlider's integer value it offers a real-valued one: setDoubleRange(min, max, steps)
// maps [min, max] onto integer steps (stepsPerUnit per unit), and doubleValue() reads it back.
// A press on the track moves the knob to the pointer and drags it from there.
class QV_Slider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue NOTIFY doubleValueChanged)
    // What a glide animates: the position in integer steps, as a real number.
    Q_PROPERTY(double glideSteps READ glideSteps WRITE setGlideSteps)

public:
    // QPropertyAnimation's own default duration; the slider's glide takes twice as long.
    static constexpr int kToolkitDefaultDurationMs = 250;
    static constexpr double kAnimationSpeed = 0.5;

    explicit QV_Slider(QWidget* parent = nullptr);
    explicit QV_Slider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The animation used for a value key: "intValue", "floatValue" (and "value", "doubleValue")
    // get the ease-out curve at half speed; any other key the toolkit's default (250 ms, linear).
    // The caller owns the result.
    static QPropertyAnimation* defaultAnimationForKey(const QByteArray& key);
    static QEasingCurve easeOut();

    void setDoubleRange(double minimum, double maximum, int stepsPerUnit = 100);
    int stepsPerUnit() const { return _stepsPerUnit; }
    double doubleValue() const;
    double doubleMinimum() const { return double(minimum()) / _stepsPerUnit; }
    double doubleMaximum() const { return double(maximum()) / _stepsPerUnit; }

    // Glides to the value (and ends on it exactly). A value set any other way while a glide runs
    // (setValue, setDoubleValue, the user) ends the glide where that value put the knob.
    void animateToValue(int value);
    void animateToDoubleValue(double value);
    // The running glide, if any.
    QPropertyAnimation* runningAnimation() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setDoubleValue(double value);

signals:
    void doubleValueChanged(double value);
    // The user moved the knob (drag, click on the track); also emitted for keyboard and wheel.
    void doubleSliderMoved(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void init();
    int toSteps(double value) const;
    int valueAtPoint(const QPointF& point) const;
    void startGlide(int targetSteps);
    double glideSteps() const { return value(); }
    void setGlideSteps(double steps);
    void stopGlide();

    int _stepsPerUnit = 1;
    double _dragGrabOffset = 0.0;
    QPointer<QPropertyAnimation> _animation;
    bool _glideWriting = false;
};
