#include "equalizer/QV_EqualizerWindow.h"

#include "ui/QV_DisplayValues.h"
#include "platform/images/QV_Images.h"
#include "ui/QV_Slider.h"
#include "ui/QV_ListStyle.h"
#include "ui/QV_Theme.h"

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

constexpr QV_SteppedValue::Step kSteps[] = {QV_SteppedValue::Step::Down, QV_SteppedValue::Step::Reset,
                                            QV_SteppedValue::Step::Up};
// By step: the layout's name of the band's button ("downButton3") and its image.
const char* const stepNames[] = {"down", "flat", "up"};
const char* const stepImages[] = {"StepDown", "StepReset", "StepUp"};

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
    _ui->addRemoveButton->setIcon(themedIcon("PlusButton"));
}

void QV_EqualizerWindow::attach(QV_EqualizerController* controller, QV_AudioController* audio,
                                QV_SettingsController* settings)
{
    _controller = controller;
    _controller->setAudio(audio);
    _controller->setSettings(settings);
    _controller->setEqWindow(this);
    QV_EqualizerBands bands;
    for (int band = 0; band < int(bands.size()); ++band)
        bands[size_t(band)] = {slider(band), box(band)};
    _controller->setBands(bands);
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

void QV_EqualizerWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    setStepButtonImages();
    if (_controller)
        updateAddRemoveImage();
    else
        _ui->addRemoveButton->setIcon(themedIcon("PlusButton"));
}

QIcon QV_EqualizerWindow::themedIcon(const QString& name) const
{
    return QV_Images::icon(name, QV_Theme::imageColours(palette()));
}

QV_Slider* QV_EqualizerWindow::slider(int band) const
{
    return findChild<QV_Slider*>(QStringLiteral("slider%1").arg(band));
}

QLineEdit* QV_EqualizerWindow::box(int band) const
{
    return findChild<QLineEdit*>(QStringLiteral("box%1").arg(band));
}

QToolButton* QV_EqualizerWindow::stepButton(int band, QV_SteppedValue::Step step) const
{
    return findChild<QToolButton*>(QStringLiteral("%1Button%2").arg(stepNames[int(step)]).arg(band));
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
    for (int band = 0; band < QV_PresetRecord::kBandCount; ++band) {
        QV_Slider* bandSlider = slider(band);
        // Only the user's moves count; the program's glides are not hand changes.
        // The move is reported before the slider stores its new value: store it first, and stop
        // a glide still running so that it cannot pull the knob back.
        connect(bandSlider, &QV_Slider::doubleSliderMoved, _controller, [this, bandSlider, band](double value) {
            if (QPropertyAnimation* glide = bandSlider->runningAnimation())
                glide->stop();
            bandSlider->setDoubleValue(value);
            _controller->sliderValueChanged(band);
        });
        // Return enters the value and hands the keyboard to the sliders; leaving a box that was
        // edited (Tab, a click elsewhere) enters it too.
        QLineEdit* bandBox = box(band);
        connect(bandBox, &QLineEdit::returnPressed, _controller, [this, bandBox, band] {
            if (bandBox->isModified())
                _controller->boxValueChanged(band);
            _controller->focusSliderOfBox(band);
        });
        connect(bandBox, &QLineEdit::editingFinished, _controller, [this, bandBox, band] {
            if (bandBox->isModified())
                _controller->boxValueChanged(band);
        });
        for (const auto step : kSteps)
            connect(stepButton(band, step), &QAbstractButton::clicked, _controller,
                    [this, band, step] { _controller->eqButtonPressed(band, step); });
    }
}

void QV_EqualizerWindow::setStepButtonImages()
{
    for (int band = 0; band < QV_PresetRecord::kBandCount; ++band) {
        for (const auto step : kSteps) {
            QToolButton* button = stepButton(band, step);
            const QIcon icon = themedIcon(stepImages[int(step)]);
            if (!icon.isNull()) {
                button->setIcon(icon);
                button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            }
        }
    }
}

void QV_EqualizerWindow::updateAddRemoveImage()
{
    // The picture follows the current preset: plus while it is fixed (adding is what the button
    // offers), minus while it is a user preset.
    _ui->addRemoveButton->setIcon(themedIcon(QV_DisplayValues::addRemoveImageName(_controller->currentPresetIsFixed())));
    _ui->addRemoveButton->setToolTip(_controller->currentPresetIsFixed() ? tr("Add a preset")
                                                                         : tr("Remove this preset"));
}
