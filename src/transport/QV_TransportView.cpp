#include "transport/QV_TransportView.h"

#include "audio/QV_AudioController.h"
#include "ui/QV_ImageButton.h"
#include "ui/QV_LoopButton.h"
#include "ui/QV_TextFieldValue.h"
#include "audio/QV_TransportControls.h"
#include "ui/QV_PlayPauseButton.h"
#include "ui/QV_PopUpButton.h"
#include "ui/QV_ScrollingTextView.h"
#include "ui/QV_Slider.h"
#include "ui/QV_Theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
constexpr int kAlbumArtSize = 84;

QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

QLineEdit* numberField(const QString& accessibleName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(accessibleName);
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(58);
    return field;
}
} // namespace

QV_TransportView::QV_TransportView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("transportArea"));
    // Clicking the area's background ends editing in a field; it also takes the focus back
    // after Return in a field and when a control is used. Made before its children, the area is
    // also where the window's focus starts, so space plays from the first moment rather than
    // typing into the speed field.
    setFocusPolicy(Qt::StrongFocus);

    _albumArt = new QLabel(this);
    _albumArt->setObjectName(QStringLiteral("albumArt"));
    _albumArt->setFixedSize(kAlbumArtSize, kAlbumArtSize);
    _albumArt->setAlignment(Qt::AlignCenter);
    _albumArt->setAccessibleName(tr("Album art"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(14);
    row->addWidget(_albumArt);
    row->addWidget(makeTitleColumn(), 1);
    row->addWidget(makePlayButtons());
    row->addWidget(makeStepGroup(tr("Speed"), _speedSlider, _speedField, _speedMatrix, QStringLiteral("%")));
    row->addWidget(makeStepGroup(tr("Pitch"), _pitchSlider, _pitchField, _pitchMatrix, tr("cents")));
    row->addWidget(makeVolumeAndSettings());

    _speedSlider->setDoubleRange(QV_AudioController::kSpeedMinimum, QV_AudioController::kSpeedMaximum, 10);
    _speedSlider->setAccessibleName(tr("Speed"));
    _speedField->setAccessibleName(tr("Speed in percent"));
    _pitchSlider->setDoubleRange(QV_AudioController::kPitchMinimum, QV_AudioController::kPitchMaximum, 1);
    _pitchSlider->setAccessibleName(tr("Pitch"));
    _pitchField->setAccessibleName(tr("Pitch in cents"));
}

QV_TransportView::~QV_TransportView() = default;

QWidget* QV_TransportView::makeTitleColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    _titleField = new QV_ScrollingTextView(column);
    _titleField->setObjectName(QStringLiteral("titleField"));
    _titleField->setMinimumHeight(30);
    _artistField = new QV_ScrollingTextView(column);
    _artistField->setObjectName(QStringLiteral("artistField"));
    _artistField->setMinimumHeight(22);
    layout->addWidget(_titleField);
    layout->addWidget(_artistField);

    // The position bar (with the loop start and the times) goes here.
    _positionBarPlace = new QVBoxLayout();
    _positionBarPlace->setContentsMargins(0, 0, 0, 0);
    auto* positionBarSpace = new QWidget(column);
    positionBarSpace->setObjectName(QStringLiteral("positionBarPlace"));
    positionBarSpace->setMinimumHeight(20);
    positionBarSpace->setLayout(_positionBarPlace);
    layout->addWidget(positionBarSpace);

    _errorField = new QLabel(column);
    _errorField->setObjectName(QStringLiteral("errorField"));
    _errorField->setAccessibleName(tr("Error"));
    // Errors in red; a notice (a song that plays with damage skipped) in a quieter grey; both
    // chosen to read on the window of the desktop's theme.
    QV_Theme::followErrorColour(_errorField);
    _errorField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long message must not widen the window.
    _errorField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(_errorField);
    return column;
}

QWidget* QV_TransportView::makePlayButtons()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    _backButtonPlace = new QHBoxLayout();
    _forwardButtonPlace = new QHBoxLayout();
    auto* play = new QV_PlayPauseButton(box);
    play->setObjectName(QStringLiteral("playPauseButton"));
    play->setImageName(QStringLiteral("Play"));
    play->setAlternateImageName(QStringLiteral("Pause"));
    play->setAccessibleName(tr("Play/Pause"));
    play->setToolTip(tr("Play or pause (Space)"));
    play->setFocusPolicy(Qt::NoFocus);
    _playPauseButton = play;
    buttons->addLayout(_backButtonPlace);
    buttons->addWidget(play);
    buttons->addLayout(_forwardButtonPlace);
    layout->addLayout(buttons);

    _loopButton = new QV_LoopButton(box);
    _loopButton->setObjectName(QStringLiteral("loopButton"));
    _loopButton->setImageName(QStringLiteral("LoopButton1"));
    _accessoryPlace = new QHBoxLayout();
    _accessoryPlace->setSpacing(8);
    _accessoryPlace->addStretch(1);
    _accessoryPlace->addWidget(_loopButton);
    _accessoryPlace->addStretch(1);
    layout->addLayout(_accessoryPlace);
    return box;
}

QWidget* QV_TransportView::makeStepGroup(const QString& label, QV_Slider*& slider, QLineEdit*& field,
                                         QButtonGroup*& group, const QString& unit)
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* top = new QHBoxLayout();
    top->addWidget(smallLabel(label, box));
    top->addStretch(1);
    group = new QButtonGroup(box);
    const QString names[3] = {QStringLiteral("StepDown"), QStringLiteral("StepReset"), QStringLiteral("StepUp")};
    const QString tips[3] = {tr("Step down"), tr("Reset"), tr("Step up")};
    for (int tag = 0; tag < 3; ++tag) {
        auto* button = new QV_ImageButton(names[tag], box);
        button->setAccessibleName(label + QLatin1Char(' ') + tips[tag]);
        button->setToolTip(tips[tag]);
        group->addButton(button, tag);
        top->addWidget(button);
    }
    layout->addLayout(top);

    slider = new QV_Slider(Qt::Horizontal, box);
    slider->setMinimumWidth(130);
    slider->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(slider);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    field = numberField(label, box);
    bottom->addWidget(field);
    bottom->addWidget(smallLabel(unit, box));
    layout->addLayout(bottom);
    return box;
}

QWidget* QV_TransportView::makeVolumeAndSettings()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* popup = new QV_PopUpButton(box);
    popup->setObjectName(QStringLiteral("settingsPopup"));
    popup->setAccessibleName(tr("Song settings"));
    popup->setToolTip(tr("Save or remove this song's speed and pitch"));
    popup->setImageName(QStringLiteral("SettingsButtonOff"));
    popup->setFocusPolicy(Qt::NoFocus);
    if (!popup->menu())
        popup->setMenu(new QMenu(popup));
    _saveAction = popup->menu()->addAction(tr("Save Settings for This Song"));
    _removeAction = popup->menu()->addAction(tr("Remove Saved Settings"));
    _settingsPopup = popup;
    layout->addWidget(popup, 0, Qt::AlignRight);

    layout->addStretch(1);
    layout->addWidget(smallLabel(tr("Volume"), box));
    _volumeSlider = new QV_Slider(Qt::Horizontal, box);
    _volumeSlider->setObjectName(QStringLiteral("outputVolumeSlider"));
    _volumeSlider->setAccessibleName(tr("Volume"));
    _volumeSlider->setDoubleRange(0.0, 1.0, 100);
    _volumeSlider->setMinimumWidth(100);
    _volumeSlider->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(_volumeSlider);
    return box;
}

QAbstractButton* QV_TransportView::speedButton(int tag) const { return _speedMatrix->button(tag); }
QAbstractButton* QV_TransportView::pitchButton(int tag) const { return _pitchMatrix->button(tag); }

QV_TransportControls QV_TransportView::controls() const
{
    QV_TransportControls c;
    c.mainWindow = const_cast<QV_TransportView*>(this);
    c.titleField = _titleField;
    c.artistField = _artistField;
    c.albumArtImageView = _albumArt;
    c.playPauseButton = _playPauseButton;
    c.seekForwardButton = _seekForwardButton.data();
    c.seekBackwardButton = _seekBackwardButton.data();
    c.loopButton = _loopButton;
    c.settingsPopup = _settingsPopup;
    c.outputVolumeSlider = _volumeSlider;
    c.playbackSpeedMatrix = _speedMatrix;
    c.playbackSpeedSlider = _speedSlider;
    c.playbackSpeedTextField = _speedField;
    c.playbackPitchMatrix = _pitchMatrix;
    c.playbackPitchSlider = _pitchSlider;
    c.playbackPitchTextField = _pitchField;
    return c;
}

void QV_TransportView::attach(QV_AudioController* controller)
{
    _controller = controller;
    controller->setControls(controls());
    connectControls();
    connectKeyboard();
}

void QV_TransportView::connectControls()
{
    QV_AudioController* c = _controller;
    connect(_playPauseButton, &QAbstractButton::clicked, c, &QV_AudioController::playPauseButtonPressed);
    connect(_loopButton, &QAbstractButton::clicked, c, &QV_AudioController::loopButtonPressed);
    connect(_speedMatrix, &QButtonGroup::idClicked, c, &QV_AudioController::speedButtonPressed);
    connect(_pitchMatrix, &QButtonGroup::idClicked, c, &QV_AudioController::pitchButtonPressed);
    connect(_speedSlider, &QV_Slider::doubleSliderMoved, c, [c](double v) { c->speedSliderMoved(float(v)); });
    connect(_pitchSlider, &QV_Slider::doubleSliderMoved, c, [c](double v) { c->pitchSliderMoved(float(v)); });
    connect(_volumeSlider, &QV_Slider::doubleSliderMoved, c, [c](double v) { c->setOutputVolume(float(v)); });
    connect(_saveAction, &QAction::triggered, c, &QV_AudioController::saveSettings);
    connect(_removeAction, &QAction::triggered, c, &QV_AudioController::removeSettings);
    // Items that would do nothing are shown greyed: no song, or no saved settings to remove.
    connect(_settingsPopup->menu(), &QMenu::aboutToShow, this, [this] { updateSettingsItems(); });
}

// Return applies the field's value and gives the focus back to the transport area. Leaving the
// field any other way drops what was typed: the field shows the value in effect again.
void QV_TransportView::connectKeyboard()
{
    QV_AudioController* c = _controller;
    connect(_speedField, &QLineEdit::returnPressed, this, [this, c] {
        c->speedTextChanged();
        giveFocusBack();
    });
    connect(_pitchField, &QLineEdit::returnPressed, this, [this, c] {
        c->pitchTextChanged();
        giveFocusBack();
    });
    connect(_speedField, &QLineEdit::editingFinished, this, [this] {
        if (_controller && !_speedField->hasFocus())
            _speedField->setText(QV_TextFieldValue::formatSpeed(_controller->playbackSpeedPct()));
    });
    connect(_pitchField, &QLineEdit::editingFinished, this, [this] {
        if (_controller && !_pitchField->hasFocus())
            _pitchField->setText(QV_TextFieldValue::formatPitch(_controller->playbackPitch()));
    });
    _speedField->installEventFilter(this);
    _pitchField->installEventFilter(this);
    installSpaceShortcut();
}

// Up and Down in the speed or pitch field step the value, as the step buttons do.
bool QV_TransportView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && _controller && (watched == _speedField || watched == _pitchField)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int tag = key == Qt::Key_Up ? 2 : 0;
            QLineEdit* field = static_cast<QLineEdit*>(watched);
            if (field == _speedField)
                stepKeepingFocus(field, [this, tag] { _controller->speedButtonPressed(tag); });
            else
                stepKeepingFocus(field, [this, tag] { _controller->pitchButtonPressed(tag); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The step actions end editing (the main window takes the focus); from the keyboard the user
// stays in the field to step again.
void QV_TransportView::stepKeepingFocus(QLineEdit* field, const std::function<void()>& step)
{
    step();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void QV_TransportView::updateSettingsItems()
{
    const QV_Track track = _controller ? _controller->currentTrack() : nullptr;
    _saveAction->setEnabled(track != nullptr);
    _removeAction->setEnabled(track && track->hasSettings());
}

void QV_TransportView::giveFocusBack() { setFocus(Qt::OtherFocusReason); }

// Space toggles play/pause from anywhere in the window. A text field that has the focus takes
// the space for itself (it overrides shortcuts for the keys it types), so typing is not disturbed.
void QV_TransportView::installSpaceShortcut()
{
    if (_spaceShortcut && _spaceShortcut->parent() == window())
        return;
    delete _spaceShortcut;
    _spaceShortcut = new QShortcut(QKeySequence(Qt::Key_Space), window());
    _spaceShortcut->setContext(Qt::WindowShortcut);
    connect(_spaceShortcut, &QShortcut::activated, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        if (qobject_cast<QLineEdit*>(focus) && !static_cast<QLineEdit*>(focus)->isReadOnly())
            return;
        if (_playPauseButton->isEnabled())
            _playPauseButton->click();
    });
}

// The window the view ends up in is known only once it is placed; the shortcut belongs to it.
void QV_TransportView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_controller)
        installSpaceShortcut();
}

void QV_TransportView::showVolume()
{
    if (!_controller)
        return;
    QSignalBlocker block(_volumeSlider);
    _volumeSlider->setDoubleValue(_controller->outputVolume());
}

void QV_TransportView::setPositionBar(QWidget* positionBar)
{
    _positionBarPlace->addWidget(positionBar);
}

void QV_TransportView::setShuffleButton(QAbstractButton* shuffle)
{
    if (shuffle)
        _accessoryPlace->insertWidget(_accessoryPlace->count() - 1, shuffle);
}

void QV_TransportView::setSeekButtons(QAbstractButton* backward, QAbstractButton* forward)
{
    _seekBackwardButton = backward;
    _seekForwardButton = forward;
    if (backward)
        _backButtonPlace->addWidget(backward);
    if (forward)
        _forwardButtonPlace->addWidget(forward);
    if (!_controller)
        return;
    _controller->setControls(controls());
    const bool loaded = _controller->currentTrack() != nullptr;
    for (QAbstractButton* b : {backward, forward})
        if (b)
            b->setEnabled(loaded);
}
