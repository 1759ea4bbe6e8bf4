#include "transport/QV_TransportView.h"

#include "audio/QV_AudioController.h"
#include "ui/QV_ImageButton.h"
#include "transport/QV_LoopButton.h"
#include "ui/QV_TextFieldValue.h"
#include "transport/QV_TransportWidgets.h"
#include "ui/QV_PlayPauseButton.h"
#include "ui/QV_PopUpButton.h"
#include "ui/QV_ScrollingTextView.h"
#include "ui/QV_Slider.h"
#include "ui/QV_TextWarmup.h"
#include "ui/QV_Theme.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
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

// "Ann ● Blue", or whichever of the two is not empty, or nothing.
QString artistLine(const QV_TrackRecord& record)
{
    const QString artist = record.artist();
    const QString album = record.album();
    if (artist.isEmpty() || album.isEmpty())
        return artist + album;
    return artist + QStringLiteral(" \u25CF ") + album;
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
    // Its items are the controller's save and remove commands, added when the view is attached.
    if (!popup->menu())
        popup->setMenu(new QMenu(popup));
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

void QV_TransportView::attach(QV_AudioController* controller)
{
    _controller = controller;
    _titleField->setFontSize(22.0);
    _artistField->setFontSize(16.0);
    _saveAction = controller->action(QVActionName::saveSettings);
    _removeAction = controller->action(QVActionName::removeSettings);
    _settingsPopup->menu()->addAction(_saveAction);
    _settingsPopup->menu()->addAction(_removeAction);
    connectControls();
    observeController();
    connectKeyboard();
    bindSeekButtons();
    showEverything();
}

// The controls only give commands; what they show comes from the controller's signals.
void QV_TransportView::connectControls()
{
    QV_AudioController* c = _controller;
    QAction* playPause = c->action(QVActionName::playPause);
    connect(_playPauseButton, &QAbstractButton::clicked, playPause, &QAction::trigger);
    QAction* loop = c->action(QVActionName::loop);
    connect(_loopButton, &QAbstractButton::clicked, loop, &QAction::trigger);
    connect(loop, &QAction::enabledChanged, _loopButton, &QWidget::setEnabled);
    const char* speedSteps[3] = {QVActionName::speedDown, QVActionName::speedReset, QVActionName::speedUp};
    const char* pitchSteps[3] = {QVActionName::pitchDown, QVActionName::pitchReset, QVActionName::pitchUp};
    connect(_speedMatrix, &QButtonGroup::idClicked, this, [this, speedSteps](int tag) {
        giveFocusBack(); // using a control ends editing in a field
        if (tag >= 0 && tag < 3)
            _controller->action(speedSteps[tag])->trigger();
    });
    connect(_pitchMatrix, &QButtonGroup::idClicked, this, [this, pitchSteps](int tag) {
        giveFocusBack();
        if (tag >= 0 && tag < 3)
            _controller->action(pitchSteps[tag])->trigger();
    });
    connect(_speedSlider, &QV_Slider::doubleSliderMoved, this, [this](double v) {
        giveFocusBack();
        const QScopedValueRollback<bool> own(_sliderMoving, true);
        _controller->setPlaybackSpeedPct(float(v));
    });
    connect(_pitchSlider, &QV_Slider::doubleSliderMoved, this, [this](double v) {
        giveFocusBack();
        const QScopedValueRollback<bool> own(_sliderMoving, true);
        _controller->setPlaybackPitch(float(v));
    });
    connect(_volumeSlider, &QV_Slider::doubleSliderMoved, this, [this](double v) {
        const QScopedValueRollback<bool> own(_sliderMoving, true);
        _controller->setOutputVolume(float(v));
    });
    // Items that would do nothing are shown greyed: no song, or no saved settings to remove.
    connect(_settingsPopup->menu(), &QMenu::aboutToShow, c, &QV_AudioController::updateSettingsActions);
}

void QV_TransportView::observeController()
{
    QV_AudioController* c = _controller;
    connect(c, &QV_AudioController::shownTrackChanged, this, &QV_TransportView::showTrack);
    connect(c, &QV_AudioController::playingChanged, _playPauseButton, &QAbstractButton::setChecked);
    connect(c, &QV_AudioController::loopChanged, this, &QV_TransportView::showLoop);
    connect(c, &QV_AudioController::settingsMarkChanged, this, [this] {
        QV_TransportWidgets::setPopupImage(_settingsPopup, _controller->settingsMarkName());
    });
    connect(c, &QV_AudioController::speedChanged, this, &QV_TransportView::showSpeed);
    connect(c, &QV_AudioController::pitchChanged, this, &QV_TransportView::showPitch);
    connect(c, &QV_AudioController::volumeChanged, this, [this] {
        if (!_sliderMoving)
            showVolume();
    });
}

// The slider's own moves do not glide it: it is already where the user put it, and a glide
// started from inside its drag would pull the knob away from the pointer.
void QV_TransportView::showSpeed(float percent)
{
    if (!_sliderMoving)
        QV_TransportWidgets::glideTo(_speedSlider, percent);
    _speedField->setText(QV_TextFieldValue::formatSpeed(percent));
}

void QV_TransportView::showPitch(float cents)
{
    if (!_sliderMoving)
        QV_TransportWidgets::glideTo(_pitchSlider, cents);
    _pitchField->setText(QV_TextFieldValue::formatPitch(cents));
}

void QV_TransportView::showTrack()
{
    const QV_Track track = _controller->shownTrack();
    _titleField->setString(track ? track->title() : QString());
    _artistField->setString(track ? artistLine(*track) : QString());
    QV_TransportWidgets::showImage(_albumArt, _controller->albumArtImage());
}

void QV_TransportView::showLoop()
{
    using Loop = QV_AudioController::LoopState;
    switch (_controller->loopState()) {
    case Loop::Off:
        _loopButton->setState(QV_LoopButton::Off);
        _loopButton->setImageName(QStringLiteral("LoopButton1"));
        break;
    case Loop::StartMarked:
        _loopButton->setState(QV_LoopButton::Mixed);
        _loopButton->setImageName(QStringLiteral("LoopButton2"));
        break;
    case Loop::Looping:
        _loopButton->setState(QV_LoopButton::On);
        _loopButton->setImageName(QStringLiteral("LoopButton3"));
        break;
    }
}

void QV_TransportView::showEverything()
{
    showTrack();
    showLoop();
    _playPauseButton->setChecked(_controller->action(QVActionName::playPause)->isChecked());
    _loopButton->setEnabled(_controller->action(QVActionName::loop)->isEnabled());
    QV_TransportWidgets::setPopupImage(_settingsPopup, _controller->settingsMarkName());
    _speedField->setText(QV_TextFieldValue::formatSpeed(_controller->playbackSpeedPct()));
    _pitchField->setText(QV_TextFieldValue::formatPitch(_controller->playbackPitch()));
}

// Return applies the field's value and gives the focus back to the transport area. Leaving the
// field any other way drops what was typed: the field shows the value in effect again.
void QV_TransportView::connectKeyboard()
{
    connect(_speedField, &QLineEdit::returnPressed, this, [this] {
        applyTypedSpeed();
        giveFocusBack();
    });
    connect(_pitchField, &QLineEdit::returnPressed, this, [this] {
        applyTypedPitch();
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

// A typed value is kept inside the range; text that does not start with a number (or says 0)
// changes nothing, and the field shows the value in effect again.
void QV_TransportView::applyTypedSpeed()
{
    const float typed = QV_TextFieldValue::leadingNumber(_speedField->text());
    if (typed == 0.0f)
        _speedField->setText(QV_TextFieldValue::formatSpeed(_controller->playbackSpeedPct()));
    else
        _controller->setPlaybackSpeedPct(QV_AudioController::clampedSpeed(typed));
}

void QV_TransportView::applyTypedPitch()
{
    const float typed = QV_TextFieldValue::leadingNumber(_pitchField->text());
    if (typed == 0.0f)
        _pitchField->setText(QV_TextFieldValue::formatPitch(_controller->playbackPitch()));
    else
        _controller->setPlaybackPitch(QV_AudioController::clampedPitch(typed));
}

// Up and Down in the speed or pitch field step the value, as the step buttons do; the user
// stays in the field to step again.
bool QV_TransportView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && _controller && (watched == _speedField || watched == _pitchField)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const bool up = key == Qt::Key_Up;
            auto* field = static_cast<QLineEdit*>(watched);
            const char* name = field == _speedField ? (up ? QVActionName::speedUp : QVActionName::speedDown)
                                                    : (up ? QVActionName::pitchUp : QVActionName::pitchDown);
            _controller->action(name)->trigger();
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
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
        QAction* playPause = _controller->action(QVActionName::playPause);
        if (playPause->isEnabled())
            playPause->trigger();
    });
}

// The window the view ends up in is known only once it is placed; the shortcut belongs to it.
void QV_TransportView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_controller)
        installSpaceShortcut();
}

void QV_TransportView::warmTextDrawing() const
{
    qvWarmTextDrawing(_titleField->font());
    qvWarmTextDrawing(_artistField->font());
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
    if (_controller)
        bindSeekButtons();
}

// The seek buttons are enabled while there is a song to skip from, as their commands are.
void QV_TransportView::bindSeekButtons()
{
    const std::pair<QAbstractButton*, const char*> pairs[] = {{_seekBackwardButton.data(), QVActionName::previousSong},
                                                              {_seekForwardButton.data(), QVActionName::nextSong}};
    for (const auto& [button, name] : pairs) {
        if (!button)
            continue;
        QAction* command = _controller->action(name);
        button->setEnabled(command->isEnabled());
        connect(command, &QAction::enabledChanged, button, &QWidget::setEnabled, Qt::UniqueConnection);
    }
}
