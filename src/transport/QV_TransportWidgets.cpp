/*
 * Passes text, font sizes, slider values and images on to the transport area's controls. The
 * functions keep no state between calls, so they can be used in any order.
 */
#include "transport/QV_TransportWidgets.h"

#include "ui/QV_PopUpButton.h"
#include "ui/QV_ScrollingTextView.h"
#include "ui/QV_Slider.h"

#include <QLabel>
#include <QPixmap>

namespace QV_TransportWidgets {

void setString(QV_ScrollingTextView* view, const QString& text)
{
    if (view)
        view->setString(text);
}

void setFontSize(QV_ScrollingTextView* view, double pointSize)
{
    if (view)
        view->setFontSize(pointSize);
}

void glideTo(QV_Slider* slider, float value)
{
    if (slider)
        slider->animateToDoubleValue(double(value));
}

float minimum(const QV_Slider* slider, float fallback) { return slider ? float(slider->doubleMinimum()) : fallback; }
float maximum(const QV_Slider* slider, float fallback) { return slider ? float(slider->doubleMaximum()) : fallback; }

void showImage(QLabel* view, const QImage& image)
{
    if (!view)
        return;
    const qreal ratio = view->devicePixelRatioF();
    // While the contents rect is still empty, the size hint stands in for it.
    const QSize target = view->contentsRect().size().isEmpty() ? view->sizeHint() : view->contentsRect().size();
    QPixmap pixmap = QPixmap::fromImage(image);
    // A null image skips the scaling, and the null pixmap set below then clears the label's
    // picture.
    if (!pixmap.isNull() && !target.isEmpty()) {
        // The target size is in logical pixels: a 100 by 100 label at ratio 2 gets up to 200 by
        // 200 pixels, shown at 100 by 100.
        pixmap = pixmap.scaled(target * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
    }
    view->setPixmap(pixmap);
}

void setPopupImage(QV_PopUpButton* popup, const QString& imageName)
{
    if (!popup)
        return;
    popup->setImageName(imageName);
    popup->setAlternateImageName(imageName + QStringLiteral("Alt"));
}

} // namespace QV_TransportWidgets
