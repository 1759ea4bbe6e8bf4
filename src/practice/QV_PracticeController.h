#pragma once
// The practice side of the song that plays: its waveform, its identity (fingerprint), the loop
// being edited and its saved loops. Widget-free: the position bar and the loop editor panel show
// what its signals say and edit through it.
//
// Song events come from the playback core's signals: songWillChange() before the store changes
// (the waveform computation stops reading it) and songDecoded() once a load's decode has ended
// (songLoaded() is the same for a caller that knows the decode is done). Once the decode is complete the
// fingerprint is taken, settings kept under an older inode come back (QV_SongMemory), the
// saved loops are read, the part of the song the user hears last time is heard again and the
// waveform is computed on the pool.
//
// Loop edges are in frames of the store. An edit keeps the loop playable (at least two
// crossfades long, inside the song) and takes effect at once in the playing loop. An edge marked
// by the playback core's loop commands snaps to a beat or onset close to where it was heard
// (QV_MarkSnapping).
//
// Main thread only.
#include "practice/QV_LoopStore.h"
#include "practice/QV_SongIdentities.h"
#include "practice/QV_WaveformBuilder.h"
#include "practice/analysis/QV_SongAnalysis.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>

class QV_AudioController;
class QV_SettingsController;
class QV_SongAnalysisRunner;

class QV_PracticeController : public QObject {
    Q_OBJECT
public:
    static constexpr int kSmallNudgeMs = 10;
    static constexpr int kLargeNudgeMs = 100;

    QV_PracticeController(QV_AudioController* audio, QV_SettingsController* settings, QObject* parent = nullptr);
    ~QV_PracticeController() override;

    // Reads Loops.plist and SongIdentities.plist from the program folder.
    void setup(const QString& folder);
    // Stops the song's analysis and writes both files (at quit).
    void appWillTerminate();

    // --- song events ---
    void songWillChange();
    void songLoaded();
    void songDecoded();

    QString fingerprint() const { return _fingerprint; }
    // The song's tempo, beats, onsets, key and tuning, once analysed (or read from the analysis
    // cache in the program folder); none before that.
    const QV_SongAnalysis* songAnalysis() const { return _hasAnalysis ? &_songAnalysis : nullptr; }
    std::shared_ptr<const QV_Waveform> waveform() const { return _waveform.waveform(); }
    QV_WaveformBuilder& waveformBuilder() { return _waveform; }
    double sampleRate() const;
    uint64_t totalFrames() const;
    // The beat or onset of the song's analysis within QVBeatSnapping::kSnapSeconds of `frame`;
    // `frame` itself when there is none or the analysis is not known.
    uint64_t snappedToBeatOrOnset(uint64_t frame) const;

    // --- the loop ---
    bool hasLoop() const;        // A and B set, looping
    bool hasLoopStart() const;   // at least A set
    uint64_t loopStartFrame() const;
    uint64_t loopEndFrame() const;
    // A new loop from a to b (either order), clamped into the song; refused (false) when it would
    // be too short to wrap.
    bool setLoopFrames(uint64_t a, uint64_t b);
    // Moves one edge, the other staying; kept apart by the shortest loop and inside the song.
    void moveLoopStart(uint64_t frame);
    void moveLoopEnd(uint64_t frame);
    void nudgeLoopStart(int milliseconds);
    void nudgeLoopEnd(int milliseconds);
    // A new length: B moves.
    void setLoopLengthFrames(uint64_t frames);
    double leadInSeconds() const { return _leadIn; }
    double gapSeconds() const { return _gap; }
    void setLeadInSeconds(double seconds);
    void setGapSeconds(double seconds);
    // A seek as a click makes it: plain, the player's rule (never before a set loop start);
    // keepingLeadIn, to the frame itself, so a seek before A plays up to the loop without
    // clearing it.
    void seek(uint64_t frame, bool keepingLeadIn);

    // --- the part heard ---
    // What the chain lets through of the song (QV_PartMode); off between songs until the new
    // song's fingerprint brings back the part chosen for it.
    QV_PartMode heardPart() const { return _heardPart; }
    // Hears `mode` from now on, and keeps it for this song (with its loops) once its fingerprint
    // is known.
    void setHeardPart(QV_PartMode mode);

    // --- saved loops of this song ---
    QList<QV_SavedLoop> savedLoops() const;
    // Saves the loop as it is now under `name` (the next default name when empty), with the
    // speed and pitch playing now when asked. The index of the new loop, or -1 without a loop.
    int saveCurrentLoop(const QString& name = {}, bool withSpeedAndPitch = false);
    // Makes a saved loop the loop (clamped to the song), with its lead-in, gap and any speed and
    // pitch saved with it. False for an index out of range or a loop too short after clamping.
    bool recallLoop(int index);
    void renameLoop(int index, const QString& name);
    void moveLoop(int from, int to);
    void removeLoop(int index);

    QV_AudioController* audio() const;
    QV_LoopStore& loopStore() { return _loops; }
    QV_SongIdentities& identities() { return _identities; }

signals:
    void waveformChanged();
    // The song's analysis came (or went, at a song change).
    void analysisChanged();
    // The analysis cache had to set a broken file aside, or could not be written.
    void analysisMessage(const QString& message);
    // The loop's edges, lead-in or gap changed (through this object or the loop command).
    void loopChanged();
    void savedLoopsChanged();
    void heardPartChanged(QV_PartMode mode);
    // A settings record kept under an older inode came back to this song.
    void settingsRecalled();

private:
    void analyseDecodedSong();
    void recallSettingsByFingerprint();
    uint64_t framesOfMs(int milliseconds) const;
    uint64_t minimumLoopFrames() const;
    void applyLeadInAndGap();
    void hearPart(QV_PartMode mode);
    // The one place that hands a loop to the playback core.
    void playLoop(uint64_t start, uint64_t end);

    QPointer<QV_AudioController> _audio;
    QPointer<QV_SettingsController> _settings;
    QV_WaveformBuilder _waveform;
    QV_LoopStore _loops;
    QV_SongIdentities _identities;
    QString _fingerprint;
    std::unique_ptr<QV_SongAnalysisRunner> _analysisRunner;
    QV_SongAnalysis _songAnalysis;
    bool _hasAnalysis = false;
    bool _analysed = false;
    double _leadIn = 0;
    double _gap = 0;
    QV_PartMode _heardPart = QV_PartMode::off;
    bool _heardPartChosenEarly = false; // chosen before the fingerprint came: kept for the song then
};
