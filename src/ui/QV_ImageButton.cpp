#include "ui/QV_ImageButton.h"

#include <QAction>

QV_ImageButton::QV_ImageButton(const QString& imageName, QWidget* parent)
    : QV_ImageButton(QSize(22, 22), parent)
{
    _images.setNormalAndAlt(imageName);
}

QV_ImageButton::QV_ImageButton(QSize sizeWithoutImage, QWidget* parent)
    : QAbstractButton(parent), _sizeWithoutImage(sizeWithoutImage)
{
    setFocusPolicy(Qt::NoFocus); // the keyboard works through the fields and the shortcuts
}

void QV_ImageButton::setCheckedImageName(const QString& name)
{
    _images.setCheckedAndAlt(name);
    imagesChanged();
}

void QV_ImageButton::setDisabledOpacity(double opacity)
{
    _images.setDisabledOpacity(opacity);
    update();
}

void QV_ImageButton::setDefaultAction(QAction* action)
{
    _action = action;
    if (!action)
        return;
    connect(action, &QAction::changed, this, &QV_ImageButton::followAction);
    connect(action, &QAction::toggled, this, &QAbstractButton::setChecked);
    connect(this, &QAbstractButton::clicked, action, [this] {
        if (!isCheckable())
            _action->trigger(); // a checkable one was triggered by its check-state step
    });
    followAction();
}

void QV_ImageButton::followAction()
{
    setAccessibleName(QString(_action->text()).remove(QLatin1Char('&')));
    setToolTip(_action->toolTip());
    setCheckable(_action->isCheckable());
    setChecked(_action->isChecked());
    setEnabled(_action->isEnabled());
}

void QV_ImageButton::nextCheckState()
{
    // With an action, the action's toggle is the button's: its toggled signal checks the button.
    if (_action)
        _action->trigger();
    else
        QAbstractButton::nextCheckState();
}

void QV_ImageButton::imagesChanged()
{
    updateGeometry();
    update();
}

void QV_ImageButton::paintEvent(QPaintEvent*)
{
    _images.paint(this, look());
}
