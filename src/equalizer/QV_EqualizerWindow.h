#pragma once
// The equalizer window (layout "EqualizerWindow"): ten bands of slider, numeric box and step
// buttons labelled with their centre frequencies, the preset table and the add/remove button.
// It hands the equalizer controller its references and connects the controls to it. It is a
// separate top-level window: closing it only hides it, and the equalizer goes on working. It
// never keeps the program running on its own.
#include "equalizer/QV_EqualizerController.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class EqualizerWindow;
}
class QLineEdit;
class QToolButton;
class QV_Slider;

class QV_EqualizerWindow : public QWidget {
    Q_OBJECT
public:
    explicit QV_EqualizerWindow(QWidget* parent = nullptr);
    ~QV_EqualizerWindow() override;

    // Hands the controller its references (this window and its controls, the playback
    // controller, the settings store) and connects the controls to it. The window layout then
    // runs the controller's completeSetup, which registers for the launch notification.
    void attach(QV_EqualizerController* controller, QV_AudioController* audio,
                QV_SettingsController* settings);

    QV_EqualizerController* controller() const { return _controller; }
    QToolButton* addRemoveButton() const;
    Ui::EqualizerWindow* form() const { return _ui.get(); }

    // Shows the window and brings it forward (the menu's "Equalizer" item).
    void bringForward();

protected:
    void showEvent(QShowEvent* event) override;
    // A new palette (the desktop's theme changed) draws the buttons' images in its colours.
    void changeEvent(QEvent* event) override;

private:
    // The controls of band 0-9, found by their names in the layout.
    QV_Slider* slider(int band) const;
    QLineEdit* box(int band) const;
    QToolButton* stepButton(int band, QV_SteppedValue::Step step) const;
    void configureSliders();
    void setStepButtonImages();
    void connectBandControls();
    void updateAddRemoveImage();
    // The named image as an icon in the window's theme colours (see QV_Theme::imageColours).
    QIcon themedIcon(const QString& name) const;

    std::unique_ptr<Ui::EqualizerWindow> _ui;
    QPointer<QV_EqualizerController> _controller;
};
