#include "ui/QV_AccessibleValue.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kValueProperty = "qvAccessibleValue";

// A control with a value text: its role (slider, or the indicator of a position), its value
// text, and for a slider the numbers an assistive tool may read or set.
class ValueTextInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ValueTextInterface(QWidget* widget)
        : QAccessibleWidget(widget, qobject_cast<QAbstractSlider*>(widget) ? QAccessible::Slider
                                                                          : QAccessible::Indicator)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(kValueProperty).toString();
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface && slider())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return slider() ? slider()->value() : QVariant(); }
    void setCurrentValue(const QVariant& value) override
    {
        if (QAbstractSlider* s = slider())
            s->setValue(value.toInt());
    }
    QVariant maximumValue() const override { return slider() ? slider()->maximum() : QVariant(); }
    QVariant minimumValue() const override { return slider() ? slider()->minimum() : QVariant(); }
    QVariant minimumStepSize() const override { return slider() ? slider()->singleStep() : QVariant(); }

private:
    QAbstractSlider* slider() const { return qobject_cast<QAbstractSlider*>(widget()); }
};

QAccessibleInterface* valueTextFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kValueProperty).isValid())
        return new ValueTextInterface(widget);
    return nullptr;
}

} // namespace

namespace QV_AccessibleValue {

void setValueText(QWidget* widget, const QString& text)
{
    static const bool installed = [] {
        QAccessible::installFactory(valueTextFactory);
        return true;
    }();
    (void)installed;
    if (!widget || widget->property(kValueProperty).toString() == text)
        return;
    const bool first = !widget->property(kValueProperty).isValid();
    widget->setProperty(kValueProperty, text);
    if (first) {
        // An interface made before (setting a name makes one) is the toolkit's own: dropped, so
        // the next look-up makes one that reports the value text.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (face && !dynamic_cast<ValueTextInterface*>(face))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
    }
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, text);
        QAccessible::updateAccessibility(&event);
    }
}

QString valueText(const QWidget* widget)
{
    return widget ? widget->property(kValueProperty).toString() : QString();
}

} // namespace QV_AccessibleValue
