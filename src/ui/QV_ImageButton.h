#pragma once
// A button that is just an image, one per look (see QV_ButtonImages): the step buttons and the
// shuffle toggle as they are, and the base of the play/pause, loop and seek buttons, which choose
// their images and looks. Built from one name, it shows that image and, while held down, its
// "Alt" companion when one exists, undimmed when disabled unless told otherwise. The images are
// drawn in the theme's colours (QV_Theme::imageColours).
#include "ui/QV_ButtonImages.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>

class QAction;

class QV_ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QV_ImageButton(const QString& imageName, QWidget* parent = nullptr);

    // The image while checked, and its "Alt" companion while checked and held down.
    void setCheckedImageName(const QString& name);
    // The button stands for action, as a tool button for its default action: it takes the
    // action's text (as its accessible name), tooltip, checkability, checked and enabled states,
    // and a click triggers the action.
    void setDefaultAction(QAction* action);
    // Disabled, the image is drawn at this opacity (1, undimmed, unless set).
    void setDisabledOpacity(double opacity);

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
    void nextCheckState() override;

private:
    void followAction();

    QV_ButtonImages _images;
    QPointer<QAction> _action;
    QSize _sizeWithoutImage;
};
