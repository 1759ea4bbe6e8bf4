/*
 * Keeps the count-in settings and passes them to the engine's practice stage along with the song's
 * tempo. A settings change goes through setSettings, which stores it, calls applyToEngine and
 * emits changed; a new analysis does the last two only. The count-in at the start of playing is
 * armed separately, from playingChanged, because it depends on the speed at that moment.
 */
#include "practice/QV_CountIn.h"

#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "practice/QV_PracticeController.h"

#include <cmath>

QV_CountIn::QV_CountIn(QV_AudioController* audio, QV_PracticeController* practice, QObject* parent)
    : QObject(parent), _audio(audio), _practice(practice), _settings(QVRoutineSettings::readCountIn())
{
    // playingChanged comes before the output starts: the count-in is armed in time for the
    // first render.
    connect(audio, &QV_AudioController::playingChanged, this, &QV_CountIn::countInBeforePlaying);
    if (practice)
        connect(practice, &QV_PracticeController::analysisChanged, this, [this] {
            applyToEngine();
            emit changed();
        });
    applyToEngine();
}

void QV_CountIn::setSettings(const QV_CountInSettings& settings)
{
    // Compared after sanitising, so a value that is brought back to the present one is neither
    // written nor announced.
    const QV_CountInSettings kept = settings.sanitised();
    if (kept == _settings)
        return;
    _settings = kept;
    QVRoutineSettings::writeCountIn(_settings);
    applyToEngine();
    emit changed();
}

void QV_CountIn::setOn(bool on)
{
    QV_CountInSettings s = _settings;
    s.on = on;
    setSettings(s);
}

void QV_CountIn::tap(double ms)
{
    const std::optional<double> heard = _taps.tap(ms);
    const double speed = _audio ? double(_audio->playbackSpeedPct()) : 100.0;
    if (!heard || speed <= 0)
        return;
    QV_CountInSettings s = _settings;
    // The user taps along with what is heard, so the speed is divided out: 60 taps a minute at 75
    // % are stored as 80.
    s.tappedBeatsPerMinute = *heard * 100.0 / speed;
    setSettings(s);
}

void QV_CountIn::useSongTempo()
{
    // Earlier taps are dropped so that the next one starts a new measurement; the 0 below stands
    // for no tapped tempo.
    _taps.clear();
    QV_CountInSettings s = _settings;
    s.tappedBeatsPerMinute = 0;
    setSettings(s);
}

std::optional<double> QV_CountIn::songBeatsPerMinute() const
{
    if (_settings.tappedBeatsPerMinute > 0)
        return _settings.tappedBeatsPerMinute;
    const QV_SongAnalysis* analysis = _practice ? _practice->songAnalysis() : nullptr;
    if (analysis && analysis->tempoFound && analysis->beatsPerMinute > 0)
        return analysis->beatsPerMinute;
    return std::nullopt;
}

QString QV_CountIn::tempoText() const
{
    const std::optional<double> bpm = songBeatsPerMinute();
    if (!bpm)
        return tr("No tempo to count in at");
    const double speed = _audio ? double(_audio->playbackSpeedPct()) : 100.0;
    // The reverse of the step in tap(): a song tempo of 80 at 75 % is shown as 60, the rate the
    // clicks are heard at.
    const long heard = std::lround(*bpm * speed / 100.0);
    return _settings.tappedBeatsPerMinute > 0 ? tr("Count-in at %1 BPM (tapped)").arg(heard)
                                              : tr("Count-in at %1 BPM").arg(heard);
}

void QV_CountIn::countInBeforePlaying(bool playing)
{
    QV_PracticeStageUnit* stage = QV_AudioEngine::shared().practiceStage();
    const std::optional<double> bpm = songBeatsPerMinute();
    if (!playing || !_settings.on || !stage || !bpm || !_audio)
        return;
    stage->armCountIn(_settings.clicks, QV_PracticeStageUnit::beatFramesAt(*bpm, _audio->playbackSpeedPct()));
}

void QV_CountIn::applyToEngine()
{
    QV_PracticeStageUnit* stage = QV_AudioEngine::shared().practiceStage();
    if (!stage)
        return;
    stage->setClickVolume(float(_settings.volume));
    const std::optional<double> bpm = songBeatsPerMinute();
    const bool eachRepeat = _settings.on && _settings.beforeEachRepeat && bpm;
    // Here the beat length is the one at 100 %, whereas armCountIn gets it at the current speed.
    // Zero clicks are passed when the repeat count-in is off or no tempo is known.
    stage->setRepeatCountIn(eachRepeat ? _settings.clicks : 0, bpm ? QV_PracticeStageUnit::beatFramesAt(*bpm, 100) : 0);
}
