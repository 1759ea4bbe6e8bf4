#pragma once

#include <QMenu>
#include <QString>
#include <QToolButton>

// A pop-up button that shows only an image: its image, or its alternate image while pressed if it
// has one, at the image's own size, centred. A press opens menu() at once (the settings pop-up's
// items). The image keeps its look while the button is disabled.
class QV_PopUpButton : public QToolButton
{
    Q_OBJECT

public:
    explicit QV_PopUpButton(QWidget* parent = nullptr);

    void setImageName(const QString& name);
    QString imageName() const { return _imageName; }
    void setAlternateImageName(const QString& name);

    static QString imageNameFor(bool highlighted, const QString& image,
                                const QString& alternateImage);
    QString currentImageName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _imageName;
    QString _alternateImageName;
};
