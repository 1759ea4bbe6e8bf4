#pragma once
// The position bar of the transport area: a rounded grey track, the played part in blue (paler
// before a set loop start), the elapsed time at the left end, the song's total time at the right
// end, and while the pointer is over the bar a label with the time under the pointer, in a band
// of its own above the bar. A click on the bar moves playback there. While a song plays a timer
// refreshes the bar, at most every quarter second (the playback core's own clock, not this bar,
// notices the end of a song). Paused or stopped, the timer rests and the bar follows the
// controller's change signal. It repaints only when a pixel
// would change.
#include "audio/QV_AudioController.h"
#include "queue/QV_QueueController.h"
#include "transport/QV_PositionBarWaveform.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

// What the played part shows: fractions of the song.
struct QV_PlayedPart {
    double playProgress = 0;  // current frame / total frames
    double loopStart = 0;     // loop start frame / total frames
    bool loopStartIsSet = false;
};

class QV_PracticeController;

class QV_NavigationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 250;
    // A song short enough, or a bar wide enough, for the edge to move more than a pixel a
    // quarter second is refreshed as often as the edge moves, up to this.
    static constexpr int kFastestRefreshMs = 40;
    // The hover label's band above the bar: the label's 14-pixel text and a little air.
    static constexpr int kHoverBandHeight = 16;
    static constexpr int kBarMinimumHeight = 24;
    static constexpr int kHoverClearMs = 3000;
    static constexpr double kHoverLabelInset = 22.0;
    static constexpr double kTextInset = 12.0;
    static constexpr double kCornerRadius = 8.0;
    // A jump of the played part (a seek, a loop, a new song) blends over this short time; the
    // steady advance of playback moves the edge a pixel at a time without blending.
    static constexpr int kPlayedPartBlendMs = 150;
    static constexpr int kBlendJumpPixels = 3;

    explicit QV_NavigationView(QWidget* parent = nullptr);

    QV_AudioController* audio() const { return _audio; }
    void setAudio(QV_AudioController* audio);
    QV_QueueController* queue() const { return _queue; }
    void setQueue(QV_QueueController* queue) { _queue = queue; }
    // The practice side of the song: once it has the song's waveform the bar draws it, with the
    // loop's edges and times; a Shift-click then seeks to the very place (a seek before A plays
    // the lead-in and keeps the loop).
    void setPractice(QV_PracticeController* practice);

    // Shows the state and starts the refresh timer when a song plays; the window layout calls it
    // once the references are set.
    void completeSetup();

    // Moves playback to frame, or to the loop start when one is set at or after frame; then
    // refreshes the bar at once. No upper clamp: the engine handles the end of the song.
    void seekToFrame(uint64_t frame);
    // Refreshes the texts and the played part.
    void updateTimeDisplay();

    // "%ld:%.2ld" of whole minutes and seconds; minutes never roll over into hours.
    static QString timeText(int64_t seconds);

    QString elapsedText() const { return _elapsedText; }
    QString totalText() const { return _totalText; }
    QString popTimeText() const { return _popTimeText; }
    double popTimeX() const { return _popTimeX; }
    QV_PlayedPart playedPart() const { return _target; }
    QTimer* refreshTimer() { return &_timer; }
    // The bar itself, below the hover label's band.
    QRectF barRect() const;
    QTimer* hoverClearTimer() { return &_hoverClearTimer; }
    // Ends a running blend of the played part at once (for renders that must show the target).
    void finishBlend();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The played part, texts and loop start as they are now, and the timer set to match.
    void refreshDisplay();
    void refreshTick();
    void followPlayback();
    int refreshIntervalMs() const;
    // Where the played part's edge and the loop start fall, in device pixels of the bar.
    struct Pixels {
        int edge = 0, loopStart = 0;
        bool loopStartIsSet = false;
        bool operator==(const Pixels&) const = default;
    };
    Pixels pixelsOf(const QV_PlayedPart& part) const;
    uint64_t heardFrame() const;
    void showHoverTime(double x);
    void clearHoverTime();
    void blendTo(const QV_PlayedPart& part);
    void drawPlayedPart(QPainter& painter, const QRectF& bounds, const QV_PlayedPart& part) const;
    // The bar's areas (played before the loop start, played, not played) with their fills.
    static std::vector<std::pair<QColor, QRectF>> partsOf(const QRectF& bounds, const QV_PlayedPart& part);
    void drawWaveform(QPainter& painter, const QRectF& bar);

    QPointer<QV_AudioController> _audio;
    QPointer<QV_QueueController> _queue;
    QPointer<QV_PracticeController> _practice;
    QV_PositionBarWaveform _waveform;
    QTimer _timer;
    QTimer _hoverClearTimer;
    QString _elapsedText = timeText(0);
    QString _totalText = timeText(0);
    QString _popTimeText;
    double _popTimeX = 0;
    QV_PlayedPart _target;  // the state last computed
    QV_PlayedPart _shown;   // the state drawn now (blends toward _target)
    QV_PlayedPart _blendFrom;
    QVariantAnimation _blend;
    bool _sawStopped = false; // the last tick found the output stopped and no song ended
};
