#pragma once
// Writes the practice journal from the playback itself. A stretch of practice begins when a
// song starts sounding and ends when it pauses, stops or plays to its end, when another song
// comes, when the loop practised changes (once it has stayed put for a moment, so a drag of an
// edge is one change; the new loop's stretch starts at the change) and at quit. It holds the
// song (fingerprint and title), the loop (a saved loop's name, its edges for a loop not saved,
// empty for the whole song), the time spent playing, the repeats (the loop's wraps) and the
// lowest and highest speed played.
//
// A stretch is handed to the journal as it ends, which writes it on its own thread; one that
// runs on is written in pieces of kPieceSeconds, so a killed program loses at most that much.
// Stretches shorter than kShortestSeconds (a stray press of play) are not kept.
//
// Main thread only.
#include "practice/journal/QV_PracticeStretch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>

class QV_PracticeController;
class QV_PracticeJournal;

class QV_PracticeRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr int kPieceSeconds = 60;
    static constexpr double kShortestSeconds = 2.0;
    static constexpr int kLoopSettleMs = 1500;

    QV_PracticeRecorder(QV_PracticeController* practice, QV_PracticeJournal* journal, QObject* parent = nullptr);

    bool isRecording() const { return _open; }
    // Writes the stretch under way, if any (at quit).
    void endStretch();

    // The loop as the journal names it: a saved loop with the same edges (within 10 ms) by its
    // name, another loop by its edges ("0:12.500–0:20.250"), no loop as empty.
    static QString loopNameOf(const QV_PracticeController& practice);

private:
    // A moment of the stretches' clock: milliseconds since this recorder began, and the loop's
    // wraps by then.
    struct Moment {
        qint64 ms = 0;
        uint64_t wraps = 0;
    };
    Moment now() const;
    void followPlaying();
    void beginStretch() { beginStretchAt(now()); }
    void beginStretchAt(Moment moment);
    void endStretchAt(Moment moment);
    void noteLoopChange();
    void followLoop();
    void followSpeed(float percent);
    void learnSongKey();

    QPointer<QV_PracticeController> _practice;
    QPointer<QV_PracticeJournal> _journal;
    QV_PracticeStretch _stretch;
    QElapsedTimer _clock;
    Moment _began;
    Moment _loopChanged; // the first change of the loop still settling
    bool _open = false;
    QTimer _piece;
    QTimer _loopSettle;
};
