#pragma once
// The equalizer window (layout "EqualizerWindow"): ten bands of slider, numeric box and step
// buttons labelled with their centre frequencies, the preset table and the add/remove button.
// It builds its controller, hands it the references and connects the controls to it. It is a
// separate top-level window: closing it only hides it, and the equalizer goes on working. It
// never keeps the program running on its own.
#include "equalizer/QV_EqualizerController.h"

#include <QWidget>

#include <memory>

namespace Ui {
class EqualizerWindow;
}
class QToolButton;

class QV_EqualizerWindow : public QWidget {
    Q_OBJECT
public:
    // The controller registers for the launch notification at once (awakeFromNib); launching
    // applies the remembered preset.
    QV_EqualizerWindow(QV_AudioController* audio, QV_SettingsController* settings,
                       QObject* appDelegate = nullptr, QWidget* parent = nullptr);
    ~QV_EqualizerWindow() override;

    QV_EqualizerController* controller() const { return _controller; }
    QToolButton* addRemoveButton() const;
    Ui::EqualizerWindow* form() const { return _ui.get(); }

    // Shows the window and brings it forward (the menu's "Equalizer" item).
    void bringForward();

private:
    void configureSliders();
    void connectBandControls();
    void updateAddRemoveImage();

    std::unique_ptr<Ui::EqualizerWindow> _ui;
    QV_EqualizerController* _controller = nullptr;
};
