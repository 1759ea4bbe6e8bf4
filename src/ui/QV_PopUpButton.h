#pragma once

#include "ui/QV_ButtonImages.h"

#include <QMenu>
#include <QString>
#include <QToolButton>

// A pop-up button that shows only an image: its image, or its alternate image while pressed if it
// has one, at the image's own size, centred (the image buttons' images and look, on a tool button
// for its menu). A press opens menu() at once (the settings pop-up's items). The image keeps its
// look while the button is disabled.
class QV_PopUpButton : public QToolButton
{
    Q_OBJECT

public:
    explicit QV_PopUpButton(QWidget* parent = nullptr);

    void setImageName(const QString& name);
    QString imageName() const { return _images.image(QV_ButtonImages::Look::Normal); }
    void setAlternateImageName(const QString& name);
    // The image drawn now.
    QString shownImageName() const { return _images.image(QV_ButtonImages::lookOf(*this)); }

    QSize sizeHint() const override { return _images.sizeHint(QSize(30, 24)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QV_ButtonImages _images;
};
