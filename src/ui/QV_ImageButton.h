#pragma once
// A push button that is just an image: the image named imageName, and while the button is held
// down its "Alt" companion (imageName + "Alt") when one exists. Used for the speed and pitch
// step buttons. Kept undimmed when disabled, like the other transport buttons.
#include <QAbstractButton>
#include <QString>

class QV_ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QV_ImageButton(const QString& imageName, QWidget* parent = nullptr);

    QString imageName() const { return _imageName; }
    // The image drawn now: the "Alt" image while pressed (when there is one), else the image.
    QString shownImageName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _imageName;
};
