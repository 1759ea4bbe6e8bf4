#include "queue/QV_QueueController.h"

#include "audio/QV_AudioController.h"
#include "platform/audio/QV_StatusMeaning.h"
#include "platform/defaults/QV_UserDefaults.h"
#include "platform/threads/QV_ThreadRules.h"
#include "ui/QV_ImageButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QRandomGenerator>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {
const QString shuffleDefaultsKey = QStringLiteral("shuffle");
}

QV_QueueController::QV_QueueController(QObject* parent)
    : QObject(parent), _random([] { return QRandomGenerator::global()->generate(); })
{
}

QV_QueueController::~QV_QueueController() = default;

void QV_QueueController::completeSetup()
{
    setIsShuffling(QV_UserDefaults::standardUserDefaults().boolForKey(shuffleDefaultsKey));
}

void QV_QueueController::setIsShuffling(bool shuffling)
{
    _isShuffling = shuffling;
    if (_shuffleAction && _shuffleAction->isChecked() != shuffling) {
        QSignalBlocker block(_shuffleAction);
        _shuffleAction->setChecked(shuffling);
    }
}

QWidget* QV_QueueController::errorField() const
{
    return _errorField;
}

void QV_QueueController::setErrorField(QWidget* field)
{
    _errorField = field;
}

void QV_QueueController::setErrorText(const QString& text, bool quiet)
{
    if (!_errorField)
        return;
    _errorField->setProperty("text", text);
    // The field's style sheet shows a notice in a quieter colour than an error.
    if (_errorField->property("quiet").toBool() != quiet) {
        _errorField->setProperty("quiet", quiet);
        _errorField->style()->unpolish(_errorField);
        _errorField->style()->polish(_errorField);
    }
}

bool QV_QueueController::errorFieldShowsNotice() const
{
    return _errorField && _errorField->property("quiet").toBool() &&
           !_errorField->property("text").toString().isEmpty();
}

QV_Track QV_QueueController::currentTrack() const
{
    return _audio ? _audio->currentTrack() : QV_Track();
}

// The current song is found by its file and place, so the record of the same song in a rebuilt
// or re-sorted list counts as the same song whatever its marks say.
std::optional<qsizetype> QV_QueueController::rowOfRecord(const QV_Track& track) const
{
    const qsizetype row = qvRowOfSong(_rows, track);
    return row >= 0 ? std::optional<qsizetype>(row) : std::nullopt;
}

void QV_QueueController::setPlayQueueWithListID(const QList<QV_Track>& list, const QV_ListID& listID)
{
    QV_REQUIRE_MAIN_THREAD();
    takeList(list, listID, currentTrack());
}

// The shuffled copy starts with `current`, the song about to play or playing.
void QV_QueueController::takeList(const QList<QV_Track>& list, const QV_ListID& listID, const QV_Track& current)
{
    _queuedListID = listID;
    _orderedArray = list;
    _rows = _isShuffling ? shuffledArrayStartingWith(current) : _orderedArray;
    if (auto row = rowOfRecord(current))
        _currentIndex = quint64(*row);
}

void QV_QueueController::playTrackFromList(const QV_Track& track, const QList<QV_Track>& list, const QV_ListID& listID)
{
    QV_REQUIRE_MAIN_THREAD();
    takeList(list, listID, track);
    playTrack(track);
}

QList<QV_Track> QV_QueueController::shuffledArray()
{
    return shuffledArrayStartingWith(currentTrack());
}

QList<QV_Track> QV_QueueController::shuffledArrayStartingWith(const QV_Track& first)
{
    QList<QV_Track> copy = _orderedArray;
    const qsizetype n = copy.size();
    if (const qsizetype k = qvRowOfSong(copy, first); k > 0)
        copy.swapItemsAt(0, k);
    // Row 0 stays where it is: the current song, or the list's first record.
    for (qsizetype i = 1; n >= 2 && i <= n - 1; ++i) {
        const quint32 r = _random();
        const qsizetype j = i + qsizetype(r % quint32(n - i));
        copy.swapItemsAt(i, j);
    }
    return copy;
}

void QV_QueueController::shuffleButtonPressed(QObject*)
{
    _rows = _isShuffling ? shuffledArray() : _orderedArray;
    if (auto row = rowOfRecord(currentTrack()))
        _currentIndex = quint64(*row);
    else
        _currentIndex.reset();
    QV_UserDefaults::standardUserDefaults().setBoolForKey(_isShuffling, shuffleDefaultsKey);
}

void QV_QueueController::emptyPlayer()
{
    if (_audio)
        _audio->emptyPlayer();
}

void QV_QueueController::playTrack(const QV_Track& track)
{
    QV_REQUIRE_MAIN_THREAD();
    setErrorText(QString());
    if (!_audio)
        return;
    const QV_Status status = _audio->loadTrackObject(track, /*startPlaying=*/true);
    if (status == QVStatus::noErr) {
        noteLoaded();
        return;
    }
    displayLoadError(status);
    emptyPlayer();
}

// After a song has loaded: a notice about the song before is stale now (an error report stays, as
// it should), and a song that plays with damage skipped says so.
void QV_QueueController::noteLoaded()
{
    if (_audio && _audio->loadSkippedDamage())
        displayDamageNotice();
    else if (errorFieldShowsNotice())
        setErrorText(QString());
}

// Loads the row at the position; reports a failure. True on success.
bool QV_QueueController::loadRecordAtPosition()
{
    const QV_Status status = _audio ? _audio->loadTrackObject(_rows[qsizetype(*_currentIndex)])
                                    : QVStatus::unspecified;
    if (status == QVStatus::noErr) {
        noteLoaded();
        return true;
    }
    displayLoadError(status);
    return false;
}

void QV_QueueController::playNextTrack()
{
    QV_REQUIRE_MAIN_THREAD();
    for (;;) {
        if (!_currentIndex || *_currentIndex >= quint64(_rows.size())) {
            emptyPlayer();
            return;
        }
        _currentIndex = *_currentIndex + 1;
        if (*_currentIndex == quint64(_rows.size())) {
            emptyPlayer();
            return;
        }
        if (loadRecordAtPosition())
            return;
    }
}

// The previous song when the current one has only just begun (under 4 s, and no loop start
// set), else the start of the current song (or its loop start).
void QV_QueueController::playPreviousTrackOrRestart()
{
    if (!_audio)
        return;
    if (canPlayPreviousTrack() && _audio->currentSeconds() < 4 && !_audio->loopStartIsSet())
        playPreviousTrack();
    else
        _audio->seekToFrame(0);
}

bool QV_QueueController::canPlayPreviousTrack() const
{
    return _currentIndex && *_currentIndex > 0 && *_currentIndex - 1 < quint64(_rows.size());
}

void QV_QueueController::playPreviousTrack()
{
    QV_REQUIRE_MAIN_THREAD();
    // Callers ask canPlayPreviousTrack first; asking here too keeps a stray call harmless.
    while (canPlayPreviousTrack()) {
        _currentIndex = *_currentIndex - 1;
        if (loadRecordAtPosition())
            return;
    }
    emptyPlayer();
}

QString QV_QueueController::statusCodeText(QV_Status status)
{
    const quint32 bits = quint32(status);
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = char((bits >> shift) & 0xFF);
        if (byte < 0x20 || byte > 0x7E)
            return QString::number(status);
        text += QLatin1Char(byte);
    }
    return text;
}

void QV_QueueController::displayLoadError(QV_Status status)
{
    const QV_Track current = currentTrack();
    const QString title = current ? current->title() : QString();
    setErrorText(tr("Error loading '%1' (%2): %3").arg(title, statusCodeText(status), qvStatusMeaning(status)));
}

// The queue answers the skip commands and the end of each song, and listens for the end of each
// song's decode, to say when a song plays with damage skipped.
void QV_QueueController::setAudio(QV_AudioController* audio)
{
    if (_audio) {
        disconnect(_audio, nullptr, this, nullptr);
        disconnect(_audio->actions(), nullptr, this, nullptr);
        for (QAction* command : _audio->actions()->actions())
            disconnect(command, nullptr, this, nullptr);
    }
    _audio = audio;
    if (!_audio)
        return;
    connect(_audio, &QV_AudioController::songDecoded, this, [this] {
        if (_audio && _audio->loadSkippedDamage())
            displayDamageNotice();
    });
    connect(_audio, &QV_AudioController::trackEnded, this, &QV_QueueController::playNextTrack);
    connect(_audio->action(QVActionName::nextSong), &QAction::triggered, this, &QV_QueueController::playNextTrack);
    connect(_audio->action(QVActionName::previousSong), &QAction::triggered, this,
            &QV_QueueController::playPreviousTrackOrRestart);
}

void QV_QueueController::displayDamageNotice()
{
    const QV_Track current = currentTrack();
    const QString title = current ? current->title() : QString();
    setErrorText(tr("'%1' plays with its damaged parts skipped").arg(title), true);
}

QAction* QV_QueueController::shuffleAction()
{
    if (_shuffleAction)
        return _shuffleAction;
    _shuffleAction = new QAction(tr("Shuffle"), this);
    _shuffleAction->setCheckable(true);
    _shuffleAction->setChecked(_isShuffling);
    _shuffleAction->setToolTip(tr("Play the list in random order"));
    connect(_shuffleAction, &QAction::toggled, this, [this](bool on) {
        _isShuffling = on;
        shuffleButtonPressed(_shuffleAction);
    });
    return _shuffleAction;
}

QAbstractButton* QV_QueueController::shuffleButton(QWidget* parent)
{
    // The toggle shows "ShuffleOn" while on and "ShuffleOff" while off; disabled, it is faded
    // like the loop button, so it never looks merely off.
    auto* button = new QV_ImageButton(QStringLiteral("ShuffleOff"), parent);
    button->setObjectName(QStringLiteral("shuffleButton"));
    button->setCheckedImageName(QStringLiteral("ShuffleOn"));
    button->setDisabledOpacity(QV_ButtonImages::kFadedOpacity);
    button->setDefaultAction(shuffleAction());
    return button;
}
