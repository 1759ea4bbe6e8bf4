#pragma once
// A button that is just an image, one per look (see QV_ButtonImages): the step buttons as they
// are, and the base of the play/pause, loop and seek buttons, which choose their images and
// looks. Built from one name, it shows that image and, while held down, its "Alt" companion when
// one exists, undimmed when disabled.
#include "ui/QV_ButtonImages.h"

#include <QAbstractButton>
#include <QString>

class QV_ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QV_ImageButton(const QString& imageName, QWidget* parent = nullptr);

    QString imageName() const { return _images.image(QV_ButtonImages::Look::Normal); }
    // The image drawn now.
    QString shownImageName() const { return _images.image(look()); }

    QSize sizeHint() const override { return _images.sizeHint(_sizeWithoutImage); }

protected:
    // sizeWithoutImage is the size hint while the normal look has no image.
    QV_ImageButton(QSize sizeWithoutImage, QWidget* parent);

    QV_ButtonImages& images() { return _images; }
    // Called after the images changed: the size hint and the drawing follow them.
    void imagesChanged();
    virtual QV_ButtonImages::Look look() const { return QV_ButtonImages::lookOf(*this); }

    void paintEvent(QPaintEvent* event) override;

private:
    QV_ButtonImages _images;
    QSize _sizeWithoutImage;
};
