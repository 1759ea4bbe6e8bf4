#pragma once

#include <QAbstractButton>
#include <QString>

// The play/pause button: a two-state image button. Off shows its image (e.g. "Play"), on shows
// its alternate image (e.g. "Pause"); while pressed it shows the image named as the shown one
// followed by "Alt"; in the mixed state it shows nothing. The image keeps its own size, centred,
// and is not dimmed while the button is disabled. A click toggles on and off (and leaves mixed).
class QV_PlayPauseButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum State { Off = 0, On = 1, Mixed = -1 };

    explicit QV_PlayPauseButton(QWidget* parent = nullptr);

    void setImageName(const QString& name);
    QString imageName() const { return _imageName; }
    void setAlternateImageName(const QString& name);

    // On, off or mixed; on and off follow isChecked().
    int state() const;
    void setState(int state);

    // The name of the image drawn for a state and press; empty for nothing.
    static QString imageNameFor(int state, bool pressed, const QString& image,
                                const QString& alternateImage);
    QString currentImageName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    QString _imageName;
    QString _alternateImageName;
    bool _mixed = false;
};
