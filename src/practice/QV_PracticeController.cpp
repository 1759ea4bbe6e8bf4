/*
 * Takes a song from load to analysis and edits its loop. songWillChange() stops the readers of the
 * sample store and clears the old song's state. After the decode, analyseDecodedSong() takes the
 * fingerprint, the key to the kept settings, heard part, saved loops and analysis. The loop's
 * edges live in the audio controller and edits reach it through playLoop(), save for a lone A
 * mark; lead-in and gap are held here in seconds and given to the engine in frames. setup() has to
 * come before the first song, since it makes the analysis runner.
 */
#include "practice/QV_PracticeController.h"

#include "audio/QV_AudioController.h"
#include "audio/engine/QV_AudioEngine.h"
#include "practice/QV_MarkSnapping.h"
#include "practice/QV_SongFingerprint.h"
#include "practice/QV_SongMemory.h"
#include "practice/analysis/QV_BeatSnapping.h"
#include "practice/analysis/QV_SongAnalysisRunner.h"
#include "settings/QV_SettingsController.h"

#include <algorithm>
#include <cmath>
#include <thread>

QV_PracticeController::QV_PracticeController(QV_AudioController* audio, QV_SettingsController* settings,
                                             QObject* parent)
    : QObject(parent), _audio(audio), _settings(settings)
{
    connect(&_waveform, &QV_WaveformBuilder::waveformReady, this, &QV_PracticeController::waveformChanged);
    // The store reports a change to any song's loops; listeners here care about the song that
    // plays.
    connect(&_loops, &QV_LoopStore::loopsChanged, this, [this](const QString& fingerprint) {
        if (fingerprint == _fingerprint)
            emit savedLoopsChanged();
    });
    if (!_audio)
        return;
    connect(_audio, &QV_AudioController::transportStateChanged, this, &QV_PracticeController::loopChanged);
    connect(_audio, &QV_AudioController::songWillChange, this, &QV_PracticeController::songWillChange);
    // Every successful load ends with this, a whole song a moment after it starts playing.
    connect(_audio, &QV_AudioController::songDecoded, this, &QV_PracticeController::songDecoded);
    // Owned through its parent: QObject's destructor deletes it, after the members of this class
    // are gone.
    new QV_MarkSnapping(this);
}

QV_AudioController* QV_PracticeController::audio() const
{
    return _audio;
}

QV_PracticeController::~QV_PracticeController() { _waveform.cancel(); }

void QV_PracticeController::setup(const QString& folder)
{
    _loops.setup(folder);
    _identities.setup(folder);
    // Without a program folder nothing is kept: songs are analysed afresh each time they load.
    _analysisRunner = std::make_unique<QV_SongAnalysisRunner>(folder.isEmpty() ? QString() : folder + "/Analysis");
    connect(_analysisRunner.get(), &QV_SongAnalysisRunner::finished, this,
            [this](const QString& key, const QV_SongAnalysis& analysis, bool, const QString& message) {
                // The message is passed on before the key is compared, since it concerns the
                // analysis cache and matters even when the song has changed.
                if (!message.isEmpty())
                    emit analysisMessage(message);
                if (key != _fingerprint)
                    return; // a song that is no longer playing
                _songAnalysis = analysis;
                _hasAnalysis = true;
                emit analysisChanged();
            });
}

void QV_PracticeController::appWillTerminate()
{
    if (_analysisRunner)
        _analysisRunner->cancel(); // quitting never waits for an analysis to finish
    _loops.appWillTerminate();
    _identities.appWillTerminate();
}

double QV_PracticeController::sampleRate() const
{
    const double rate = _audio ? _audio->audioBufferFormat().mSampleRate : 0.0;
    // The fallback keeps the rate above zero, as other methods divide by it even when no song is
    // loaded.
    return rate > 0 ? rate : QV_AudioStreamBasicDescription::kCanonicalSampleRate;
}

uint64_t QV_PracticeController::totalFrames() const { return _audio ? _audio->totalFrames() : 0; }

uint64_t QV_PracticeController::snappedToBeatOrOnset(uint64_t frame) const
{
    if (!_hasAnalysis)
        return frame;
    const double rate = sampleRate();
    const double seconds = QVBeatSnapping::snapped(double(frame) / rate, _songAnalysis);
    // Clamping comes before the conversion to unsigned, so a beat placed slightly outside the song
    // lands on its first or last edge.
    return uint64_t(std::llround(std::clamp(seconds * rate, 0.0, double(totalFrames()))));
}

// --- song events ----------------------------------------------------------------------------------

void QV_PracticeController::songWillChange()
{
    _waveform.cancel(); // from here on nothing of ours reads the store
    if (_analysisRunner)
        _analysisRunner->cancel(); // nor the analysis, which stops where it is
    // The flag falls before the signal, so a listener that asks songAnalysis() gets null and not
    // the old song's beats. In the same way the fingerprint is cleared before savedLoopsChanged(),
    // which makes savedLoops() empty.
    _hasAnalysis = false;
    emit analysisChanged();
    _fingerprint.clear();
    _analysed = false;
    _leadIn = _gap = 0;
    applyLeadInAndGap();
    // hearPart() changes what is heard and stores nothing, so the old song keeps the part chosen
    // for it.
    hearPart(QV_PartMode::off);
    _heardPartChosenEarly = false;
    emit waveformChanged();
    emit savedLoopsChanged();
}

void QV_PracticeController::songLoaded()
{
    if (!QV_AudioEngine::shared().isDecoding())
        analyseDecodedSong(); // otherwise songDecoded() comes once the decode has ended
}

void QV_PracticeController::songDecoded()
{
    analyseDecodedSong();
}

void QV_PracticeController::analyseDecodedSong()
{
    // Both songLoaded() and songDecoded() lead here, and _analysed lets one call through for each
    // song. The fingerprint and the waveform need the finished store, hence the test for a running
    // decode.
    if (_analysed || !_audio || !_audio->currentTrack() || QV_AudioEngine::shared().isDecoding())
        return;
    _analysed = true;
    const QV_SampleStore& store = QV_AudioEngine::shared().store();
    _fingerprint = QV_SongFingerprint::of(store);
    recallSettingsByFingerprint();
    // A part chosen before the fingerprint was known wins over the stored one and is written now
    // that there is a key for it. Otherwise the stored part is heard.
    if (_heardPartChosenEarly)
        _loops.setHeardPartForFingerprint(_heardPart, _fingerprint);
    else
        hearPart(_loops.heardPartForFingerprint(_fingerprint));
    emit savedLoopsChanged();
    _waveform.start(store);
    if (_analysisRunner && !_fingerprint.isEmpty()) {
        QV_AnalysisInput input;
        // The input gets pointers into the store's buffers, so the analysis has to be cancelled
        // before the store changes, as songWillChange() does.
        for (uint32_t c = 0; c < store.channelCount() && c < uint32_t(QV_SampleStore::kMaxChannels); ++c)
            if (store.channelBuffers[c])
                input.channels.push_back(store.channelBuffers[c].get());
        input.frames = store.totalFrames.load(std::memory_order_relaxed);
        input.sampleRate = sampleRate();
        // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that one
        // thread and stops at eight.
        input.threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        _analysisRunner->analyse(_fingerprint, input);
    }
}

void QV_PracticeController::recallSettingsByFingerprint()
{
    const QV_Track track = _audio->currentTrack();
    if (!_settings || !track)
        return;
    if (!QV_SongMemory::recallSettings(*_settings, _identities, _fingerprint, track->inode()))
        return;
    track->setHasSettings(true);
    // The values are read under the track's present inode, after the recall has succeeded, and
    // clamped to what the player accepts.
    const QV_SpeedPitch values = _settings->valuesForInode(track->inode());
    _audio->setPlaybackSpeedPct(std::clamp(values.speed, QV_AudioController::kSpeedMinimum, QV_AudioController::kSpeedMaximum));
    _audio->setPlaybackPitch(std::clamp(values.pitch, QV_AudioController::kPitchMinimum, QV_AudioController::kPitchMaximum));
    _audio->updateSettingsPopup();
    emit settingsRecalled();
}

// --- the loop -------------------------------------------------------------------------------------

bool QV_PracticeController::hasLoop() const { return _audio && _audio->isLooping(); }
bool QV_PracticeController::hasLoopStart() const { return _audio && (_audio->loopStartIsSet() || _audio->isLooping()); }
uint64_t QV_PracticeController::loopStartFrame() const { return _audio ? _audio->loopStartFrame() : 0; }
uint64_t QV_PracticeController::loopEndFrame() const { return _audio ? _audio->loopEndFrame() : 0; }

// Gives the size of a step without its sign, which the nudge methods apply themselves: at 44100,
// both 10 and -10 ms give 441 frames.
uint64_t QV_PracticeController::framesOfMs(int milliseconds) const
{
    return uint64_t(std::llround(std::abs(milliseconds) * sampleRate() / 1000.0));
}

uint64_t QV_PracticeController::minimumLoopFrames() const { return 2 * uint64_t(QV_AudioEngine::kLoopCrossfadeFrames); }

bool QV_PracticeController::setLoopFrames(uint64_t a, uint64_t b)
{
    const uint64_t total = totalFrames();
    // With 1000000 frames in the song, a = 1200000 and b = 300000 give a loop from 300000 to
    // 1000000. Two edges past the end both land on it, and the check below refuses the empty loop.
    const uint64_t start = std::min({a, b, total});
    const uint64_t end = std::min(std::max(a, b), total);
    if (!_audio || !QV_AudioEngine::isPlayableLoop(start, end))
        return false;
    playLoop(start, end);
    return true;
}

void QV_PracticeController::moveLoopStart(uint64_t frame)
{
    if (!_audio)
        return;
    if (!hasLoop()) { // only A is marked: it moves alone
        if (hasLoopStart())
            _audio->setLoopStartFrame(std::min(frame, totalFrames()));
        return;
    }
    const uint64_t end = loopEndFrame();
    // Frames are unsigned, so an end nearer to 0 than the shortest loop would wrap round to a huge
    // number without this test.
    const uint64_t latest = end > minimumLoopFrames() ? end - minimumLoopFrames() : 0;
    playLoop(std::min(frame, latest), end);
}

void QV_PracticeController::moveLoopEnd(uint64_t frame)
{
    if (!_audio || !hasLoopStart())
        return;
    const uint64_t start = loopStartFrame();
    // std::clamp needs an upper bound no lower than its lower one, which the max ensures when A is
    // too near the song's end. The result then lies past the end and the loop stays as it was.
    // With A alone marked, this call makes the loop.
    const uint64_t end = std::clamp(frame, start + minimumLoopFrames(), std::max(totalFrames(), start + minimumLoopFrames()));
    if (end <= totalFrames())
        playLoop(start, end);
}

void QV_PracticeController::nudgeLoopStart(int milliseconds)
{
    if (!hasLoopStart())
        return;
    const uint64_t step = framesOfMs(milliseconds), start = loopStartFrame();
    // A step back larger than the position stops at 0 in place of wrapping: from frame 300, a step
    // of 441 gives 0.
    moveLoopStart(milliseconds < 0 ? (start > step ? start - step : 0) : start + step);
}

void QV_PracticeController::nudgeLoopEnd(int milliseconds)
{
    if (!hasLoop())
        return;
    const uint64_t step = framesOfMs(milliseconds), end = loopEndFrame();
    moveLoopEnd(milliseconds < 0 ? (end > step ? end - step : 0) : end + step);
}

void QV_PracticeController::setLoopLengthFrames(uint64_t frames)
{
    // Lengths that are too short or reach past the song need no test here, since moveLoopEnd()
    // brings B into range.
    if (hasLoopStart())
        moveLoopEnd(loopStartFrame() + frames);
}

void QV_PracticeController::setLeadInSeconds(double seconds)
{
    // std::clamp lets NaN through, so values that are not finite are caught first; infinity
    // therefore gives 0 and not the maximum.
    _leadIn = std::isfinite(seconds) ? std::clamp(seconds, 0.0, QV_SavedLoop::kMaxLeadInSeconds) : 0.0;
    applyLeadInAndGap();
    emit loopChanged();
}

void QV_PracticeController::setGapSeconds(double seconds)
{
    _gap = std::isfinite(seconds) ? std::clamp(seconds, 0.0, QV_SavedLoop::kMaxGapSeconds) : 0.0;
    applyLeadInAndGap();
    emit loopChanged();
}

void QV_PracticeController::applyLeadInAndGap()
{
    QV_AudioEngine& engine = QV_AudioEngine::shared();
    engine.setLoopLeadInFrames(uint64_t(std::llround(_leadIn * sampleRate())));
    engine.setLoopGapFrames(uint64_t(std::llround(_gap * sampleRate())));
}

void QV_PracticeController::seek(uint64_t frame, bool keepingLeadIn)
{
    if (!_audio || !_audio->currentTrack())
        return;
    if (keepingLeadIn)
        _audio->setCurrentFrame(frame);
    else
        _audio->seekToFrame(frame);
}

void QV_PracticeController::playLoop(uint64_t start, uint64_t end)
{
    _audio->setLoop(start, end);
    emit loopChanged();
}

// --- the part heard ---------------------------------------------------------------------------------

void QV_PracticeController::setHeardPart(QV_PartMode mode)
{
    hearPart(mode);
    // Without a fingerprint the store ignores the call below, so the flag carries the choice until
    // analyseDecodedSong() can keep it.
    _heardPartChosenEarly = _fingerprint.isEmpty();
    _loops.setHeardPartForFingerprint(mode, _fingerprint);
}

void QV_PracticeController::hearPart(QV_PartMode mode)
{
    // The stage is given the mode even when it equals _heardPart; the early return below holds
    // back just the signal.
    if (QV_PracticeStageUnit* stage = QV_AudioEngine::shared().practiceStage())
        stage->setPartMode(mode);
    if (mode == _heardPart)
        return;
    _heardPart = mode;
    emit heardPartChanged(mode);
}

// --- saved loops ------------------------------------------------------------------------------------

QList<QV_SavedLoop> QV_PracticeController::savedLoops() const
{
    return _fingerprint.isEmpty() ? QList<QV_SavedLoop>() : _loops.loopsForFingerprint(_fingerprint);
}

int QV_PracticeController::saveCurrentLoop(const QString& name, bool withSpeedAndPitch)
{
    if (_fingerprint.isEmpty() || !hasLoop())
        return -1;
    QList<QV_SavedLoop> loops = savedLoops();
    QV_SavedLoop loop;
    // The default name is worked out before the new loop joins the list, so the loop doesn't count
    // itself.
    loop.name = name.trimmed().isEmpty() ? QV_LoopStore::nextDefaultName(loops) : name.trimmed();
    loop.start = double(loopStartFrame()) / sampleRate();
    loop.end = double(loopEndFrame()) / sampleRate();
    loop.leadIn = _leadIn;
    loop.gap = _gap;
    // Left unset, speed and pitch tell recallLoop() to leave the playing values alone.
    if (withSpeedAndPitch) {
        loop.speed = _audio->playbackSpeedPct();
        loop.pitch = _audio->playbackPitch();
    }
    loops.append(loop);
    _loops.setLoopsForFingerprint(loops, _fingerprint);
    return int(loops.size()) - 1;
}

bool QV_PracticeController::recallLoop(int index)
{
    const QList<QV_SavedLoop> loops = savedLoops();
    if (index < 0 || index >= loops.size() || !_audio)
        return false;
    // Everything is checked on a clamped copy before any state changes, so a refused loop leaves
    // the lead-in, gap, speed and pitch as they were. The saved record itself keeps its times.
    const QV_SavedLoop loop = loops[index].clampedToLength(double(totalFrames()) / sampleRate());
    const uint64_t start = uint64_t(std::llround(loop.start * sampleRate()));
    const uint64_t end = uint64_t(std::llround(loop.end * sampleRate()));
    if (!QV_AudioEngine::isPlayableLoop(start, end))
        return false;
    _leadIn = loop.leadIn;
    _gap = loop.gap;
    applyLeadInAndGap();
    if (loop.speed)
        _audio->setPlaybackSpeedPct(std::clamp(*loop.speed, QV_AudioController::kSpeedMinimum, QV_AudioController::kSpeedMaximum));
    if (loop.pitch)
        _audio->setPlaybackPitch(std::clamp(*loop.pitch, QV_AudioController::kPitchMinimum, QV_AudioController::kPitchMaximum));
    playLoop(start, end);
    // The repeat starts at once: from the lead-in before A, as every later repeat does.
    const uint64_t leadIn = uint64_t(std::llround(_leadIn * sampleRate()));
    // At 44100 a lead-in of 2 s is 88200 frames: a loop starting at 132300 plays from 44100, and
    // one starting at 50000 plays from 0.
    _audio->setCurrentFrame(start > leadIn ? start - leadIn : 0);
    return true;
}

void QV_PracticeController::renameLoop(int index, const QString& name)
{
    QList<QV_SavedLoop> loops = savedLoops();
    // Without a fingerprint savedLoops() is empty, so the range test refuses each index, here and
    // in the two methods below. An unchanged name returns early and causes no save.
    if (index < 0 || index >= loops.size() || name.trimmed().isEmpty() || loops[index].name == name.trimmed())
        return;
    loops[index].name = name.trimmed();
    _loops.setLoopsForFingerprint(loops, _fingerprint);
}

void QV_PracticeController::moveLoop(int from, int to)
{
    QList<QV_SavedLoop> loops = savedLoops();
    if (from < 0 || from >= loops.size() || to < 0 || to >= loops.size() || from == to)
        return;
    // The target is the loop's index after the move: in a list A, B, C, moving 0 to 2 gives B, C,
    // A.
    loops.move(from, to);
    _loops.setLoopsForFingerprint(loops, _fingerprint);
}

void QV_PracticeController::removeLoop(int index)
{
    QList<QV_SavedLoop> loops = savedLoops();
    if (index < 0 || index >= loops.size())
        return;
    loops.removeAt(index);
    // Removing the last loop passes an empty list, on which the store drops the song's entry
    // unless it holds unreadable records.
    _loops.setLoopsForFingerprint(loops, _fingerprint);
}
