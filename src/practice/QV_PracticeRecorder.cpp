/*
 * Turns the player's signals into stretches of practice and hands the finished ones to the
 * journal. Transport, song and loop signals open and close the single stretch in _stretch, which
 * counts as under way while _open is true; speed and fingerprint signals only amend it. Length and
 * repeats are differences between two Moments, the one the stretch began at and the one it ends
 * at. Opening an open stretch or closing a closed one does nothing, so a repeated signal leaves
 * the record as it was.
 */
#include "practice/QV_PracticeRecorder.h"

#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "practice/QV_LoopTime.h"
#include "practice/QV_PracticeController.h"
#include "practice/journal/QV_PracticeJournal.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSameEdgeSeconds = 0.010;
} // namespace

QV_PracticeRecorder::QV_PracticeRecorder(QV_PracticeController* practice, QV_PracticeJournal* journal, QObject* parent)
    : QObject(parent), _practice(practice), _journal(journal)
{
    // Runs before any signal is connected, since every Moment is read from this clock and an
    // unstarted QElapsedTimer has no defined elapsed time.
    _clock.start();
    _piece.setInterval(kPieceSeconds * 1000);
    connect(&_piece, &QTimer::timeout, this, [this] {
        endStretch();
        beginStretch();
    });
    _loopSettle.setSingleShot(true);
    _loopSettle.setInterval(kLoopSettleMs);
    connect(&_loopSettle, &QTimer::timeout, this, &QV_PracticeRecorder::followLoop);
    QV_AudioController* audio = practice->audio();
    if (!audio)
        return;
    // Play and pause, a song loaded while the player plays on, the end of the last song (the
    // player stays playing with its output stopped), the sound server going away and coming back.
    connect(audio, &QV_AudioController::transportStateChanged, this, &QV_PracticeRecorder::followPlaying);
    // By then the practice controller has forgotten the song's fingerprint: the stretch holds it
    // from its start, or from the moment it came.
    connect(audio, &QV_AudioController::songWillChange, this, &QV_PracticeRecorder::endStretch);
    connect(audio, &QV_AudioController::speedChanged, this, &QV_PracticeRecorder::followSpeed);
    connect(audio, &QV_AudioController::loopChanged, this, &QV_PracticeRecorder::noteLoopChange);
    connect(practice, &QV_PracticeController::savedLoopsChanged, this, &QV_PracticeRecorder::learnSongKey);
}

// Both edges must match, and the first match in the list gives the name. At 44100 frames a second,
// frames 551250 and 893025 are 12.5 s and 20.25 s, so a loop saved as 12.504 to 20.25 matches.
QString QV_PracticeRecorder::loopNameOf(const QV_PracticeController& practice)
{
    if (!practice.hasLoop())
        return QString();
    const double rate = practice.sampleRate();
    const double start = double(practice.loopStartFrame()) / rate, end = double(practice.loopEndFrame()) / rate;
    for (const QV_SavedLoop& saved : practice.savedLoops())
        if (std::fabs(saved.start - start) <= kSameEdgeSeconds && std::fabs(saved.end - end) <= kSameEdgeSeconds)
            return saved.name;
    return QV_LoopTime::format(start) + QStringLiteral("–") + QV_LoopTime::format(end);
}

void QV_PracticeRecorder::followPlaying()
{
    const QV_AudioController* audio = _practice ? _practice->audio() : nullptr;
    if (audio && audio->isPlaying() && audio->isRunning() && audio->currentTrack())
        beginStretch();
    else
        endStretch();
}

QV_PracticeRecorder::Moment QV_PracticeRecorder::now() const
{
    return {_clock.elapsed(), QV_AudioEngine::shared().loopWraps()};
}

// The moment may lie in the past, as when a loop change has settled. The song key may still be
// empty here; learnSongKey() fills it in.
void QV_PracticeRecorder::beginStretchAt(Moment moment)
{
    if (_open || !_practice || !_practice->audio())
        return;
    const QV_AudioController* audio = _practice->audio();
    const QV_Track track = audio->currentTrack();
    if (!track)
        return;
    _stretch = QV_PracticeStretch();
    _stretch.songTitle = track->title();
    if (_stretch.songTitle.isEmpty() && track->fileURL())
        _stretch.songTitle = track->fileURL()->fileName();
    _stretch.songKey = _practice->fingerprint();
    _stretch.loopName = loopNameOf(*_practice);
    // Wall-clock time of the moment: one taken at 10000 ms, with the clock now at 11500, gives the
    // present time less 1.5 s.
    _stretch.startedAt = QDateTime::currentDateTimeUtc().addMSecs(moment.ms - _clock.elapsed());
    _stretch.speedFromPercent = _stretch.speedToPercent = audio->playbackSpeedPct();
    _began = moment;
    _piece.start();
    _open = true;
}

void QV_PracticeRecorder::endStretch()
{
    endStretchAt(now());
}

void QV_PracticeRecorder::endStretchAt(Moment moment)
{
    if (!_open)
        return;
    _open = false;
    _piece.stop();
    // A loop change still settling belongs to the stretch that ends; left running, the timer could
    // split the next one at a moment before it began.
    _loopSettle.stop();
    _stretch.seconds = double(std::max<qint64>(0, moment.ms - _began.ms)) / 1000.0;
    // The inner min keeps the unsigned subtraction from going below zero: 12 wraps at the start
    // and 3 at the end give 0 repeats, not a huge number. The outer one keeps the count within an
    // int.
    _stretch.repeats = int(std::min<uint64_t>(moment.wraps - std::min(moment.wraps, _began.wraps), INT32_MAX));
    // A song without a fingerprint (it never decoded) cannot be told apart from others.
    if (_stretch.songKey.isEmpty() || _stretch.seconds < kShortestSeconds || !_journal)
        return;
    _journal->record(_stretch);
}

void QV_PracticeRecorder::noteLoopChange()
{
    if (!_open)
        return;
    // The first change fixes the moment and later ones only restart the wait: changes at 0, 1000
    // and 2000 ms settle at 3500 ms, and the stretch is split at 0.
    if (!_loopSettle.isActive())
        _loopChanged = now();
    _loopSettle.start();
}

// A loop dragged away and back has its old name again, so the stretch goes on unbroken. Otherwise
// one moment both ends the old stretch and begins the new, and no time or wrap is counted twice.
void QV_PracticeRecorder::followLoop()
{
    if (!_open || !_practice || loopNameOf(*_practice) == _stretch.loopName)
        return;
    const Moment changed = _loopChanged;
    endStretchAt(changed);
    beginStretchAt(changed);
}

void QV_PracticeRecorder::followSpeed(float percent)
{
    if (!_open)
        return;
    _stretch.speedFromPercent = std::min(_stretch.speedFromPercent, double(percent));
    _stretch.speedToPercent = std::max(_stretch.speedToPercent, double(percent));
}

// Fills only an empty key, so a stretch that knows its song keeps that key.
void QV_PracticeRecorder::learnSongKey()
{
    if (_open && _stretch.songKey.isEmpty() && _practice)
        _stretch.songKey = _practice->fingerprint();
}
