#include "equalizer/QV_EqualizerWindow.h"

#include "ui/QV_DisplayValues.h"
#include "platform/images/QV_Images.h"
#include "ui/QV_Slider.h"
#include "ui/QV_ListStyle.h"

#include "ui_EqualizerWindow.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QToolButton>

namespace {

constexpr double kRangeDecibels = 12.0;
constexpr int kSliderStepsPerDecibel = 10; // 0.1 dB per arrow key, 1 dB per page key
constexpr int kRowPadding = 6;              // above and below a preset's name

} // namespace

QV_EqualizerWindow::QV_EqualizerWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), _ui(std::make_unique<Ui::EqualizerWindow>())
{
    _ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    configureSliders();
    setStepButtonImages();
    _ui->presetTableView->horizontalHeader()->setStretchLastSection(true);
    // Every row shows one line of text: one fixed height, so the table never measures each of
    // its rows (with many presets, measuring them all made start-up wait for seconds).
    QHeaderView* rows = _ui->presetTableView->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(_ui->presetTableView->fontMetrics().height() + kRowPadding);
    _ui->addRemoveButton->setIcon(QV_Images::icon("PlusButton"));
}

void QV_EqualizerWindow::attach(QV_EqualizerController* controller, QV_AudioController* audio,
                                QV_SettingsController* settings, QObject* appDelegate)
{
    _controller = controller;
    _controller->setAppDelegate(appDelegate);
    _controller->setAudio(audio);
    _controller->setSettings(settings);
    _controller->setEqWindow(this);
    _controller->setBoxes(_ui->boxes);
    _controller->setSliders(_ui->sliders);
    _controller->setPresetTableView(_ui->presetTableView);
    QV_ListStyle::install(_ui->presetTableView);

    connectBandControls();
    connect(_ui->addRemoveButton, &QToolButton::clicked, _controller,
            [this] { _controller->addRemoveButtonPressed(_ui->addRemoveButton); });
    connect(_controller, &QV_EqualizerController::currentPresetChanged, this,
            &QV_EqualizerWindow::updateAddRemoveImage);
    updateAddRemoveImage();
}

QV_EqualizerWindow::~QV_EqualizerWindow() = default;

QToolButton* QV_EqualizerWindow::addRemoveButton() const
{
    return _ui->addRemoveButton;
}

void QV_EqualizerWindow::bringForward()
{
    show();
    raise();
    activateWindow();
}

void QV_EqualizerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The preset chosen while the window was hidden (at launch, say) is scrolled into view.
    _ui->presetTableView->scrollTo(_ui->presetTableView->currentIndex());
}

void QV_EqualizerWindow::configureSliders()
{
    for (QV_Slider* slider : _ui->sliders->findChildren<QV_Slider*>()) {
        slider->setDoubleRange(-kRangeDecibels, kRangeDecibels, kSliderStepsPerDecibel);
        slider->setSingleStep(1);
        slider->setPageStep(kSliderStepsPerDecibel);
        slider->setDoubleValue(0.0);
    }
}

void QV_EqualizerWindow::connectBandControls()
{
    for (QV_Slider* slider : _ui->sliders->findChildren<QV_Slider*>()) {
        // Only the user's moves count; the program's glides are not hand changes.
        // The move is reported before the slider stores its new value: store it first, and stop
        // a glide still running so that it cannot pull the knob back.
        connect(slider, &QV_Slider::doubleSliderMoved, _controller, [this, slider](double value) {
            if (QPropertyAnimation* glide = slider->runningAnimation())
                glide->stop();
            slider->setDoubleValue(value);
            _controller->sliderValueChanged(slider);
        });
    }
    for (QLineEdit* box : _ui->boxes->findChildren<QLineEdit*>()) {
        // Return enters the value and hands the keyboard to the sliders; leaving a box that was
        // edited (Tab, a click elsewhere) enters it too.
        connect(box, &QLineEdit::returnPressed, _controller, [this, box] {
            if (box->isModified())
                _controller->boxValueChanged(box);
            _controller->focusSliderOfBox(box);
        });
        connect(box, &QLineEdit::editingFinished, _controller, [this, box] {
            if (box->isModified())
                _controller->boxValueChanged(box);
        });
    }
    for (QAbstractButton* button : _ui->stepButtons->findChildren<QAbstractButton*>()) {
        connect(button, &QAbstractButton::clicked, _controller,
                [this, button] { _controller->eqButtonPressed(button); });
    }
}

void QV_EqualizerWindow::setStepButtonImages()
{
    static const char* const stepImages[] = {"StepDown", "StepReset", "StepUp"};
    for (QToolButton* button : _ui->stepButtons->findChildren<QToolButton*>()) {
        const int tag = button->property("tag").toInt();
        const QIcon icon = QV_Images::icon(stepImages[qBound(0, tag, 2)]);
        if (!icon.isNull()) {
            button->setIcon(icon);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
}

void QV_EqualizerWindow::updateAddRemoveImage()
{
    // The picture follows the current preset: plus while it is fixed (adding is what the button
    // offers), minus while it is a user preset.
    const QVariant image = QV_DisplayValues::icon(QV_DisplayValues::addRemoveImageName(_controller->currentPresetIsFixed()));
    _ui->addRemoveButton->setIcon(image.value<QIcon>());
    _ui->addRemoveButton->setToolTip(_controller->currentPresetIsFixed() ? tr("Add a preset")
                                                                         : tr("Remove this preset"));
}
