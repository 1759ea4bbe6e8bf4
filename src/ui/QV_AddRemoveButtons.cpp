/*
 * Builds a row of two tool buttons whose clicks leave through one signal, told apart by a tag, and
 * fades the row through a single opacity effect. The requested state is stored before the
 * animation starts, because the handler for the animation's end reads it to decide whether to hide
 * the widget.
 */
#include "ui/QV_AddRemoveButtons.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QToolButton>

QV_AddRemoveButtons::QV_AddRemoveButtons(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _add = new QToolButton(this);
    _add->setText(QStringLiteral("+"));
    _add->setToolTip(tr("Add a folder"));
    _add->setAccessibleName(tr("Add Folder"));
    _remove = new QToolButton(this);
    _remove->setText(QStringLiteral("\u2212"));
    _remove->setToolTip(tr("Remove the selected folder"));
    _remove->setAccessibleName(tr("Remove Folder"));
    // Stays disabled until setRemoveEnabled(true) is called.
    _remove->setEnabled(false);
    layout->addWidget(_add);
    layout->addWidget(_remove);
    layout->addStretch(1);
    connect(_add, &QToolButton::clicked, this, [this] { emit buttonPressed(addTag, _add); });
    connect(_remove, &QToolButton::clicked, this, [this] { emit buttonPressed(removeTag, _remove); });

    _opacity = new QGraphicsOpacityEffect(this);
    _opacity->setOpacity(1.0);
    setGraphicsEffect(_opacity);
    _fade = new QPropertyAnimation(_opacity, "opacity", this);
    _fade->setDuration(fadeMs);
    _fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(_fade, &QPropertyAnimation::finished, this, [this] {
        // Hiding waits for the end of a fade-out, since hiding earlier would cut the fade off.
        if (!_shown)
            setVisible(false);
    });
}

void QV_AddRemoveButtons::setShownAnimated(bool shown)
{
    _shown = shown;
    _fade->stop();
    if (shown)
        setVisible(true);
    // Starting at the current opacity avoids a jump on reversal: a fade-out stopped at 0.4 climbs
    // from 0.4 to 1.0.
    _fade->setStartValue(_opacity->opacity());
    _fade->setEndValue(shown ? 1.0 : 0.0);
    _fade->start();
}

void QV_AddRemoveButtons::setRemoveEnabled(bool enabled)
{
    _remove->setEnabled(enabled);
}
