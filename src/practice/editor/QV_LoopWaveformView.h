#pragma once
// The loop editor's waveform: the song at a zoom the user picks, the loop's A and B edges over
// it and the play position.
//
// Mouse: an edge (within a few pixels) is dragged to move it; a drag across the waveform
// elsewhere sets a new loop from where it began to where it is. A dragged edge snaps to the
// nearest beat or onset of the song's analysis within kSnapPixels (and at most a quarter of a
// second); holding Shift while dragging places it freely. A click seeks (with Shift, to the
// very place, so a seek before A plays the lead-in and keeps the loop). The wheel zooms around
// the pointer; zoomIn()/zoomOut() (the panel's keys) zoom around the pointer when it is over
// the view, else around the middle. While the song plays the view follows: when the play
// position leaves it, the view turns to the page that holds it.
#include "practice/editor/QV_WaveformPainter.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class QV_PracticeController;

class QV_LoopWaveformView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEdgeGrabPixels = 6;
    static constexpr int kDragStartPixels = 4;
    static constexpr double kZoomStep = 1.25;       // per wheel notch and per key press
    static constexpr double kFinestFramesPerPixel = 32.0;
    static constexpr int kFollowIntervalMs = 40;
    static constexpr int kSnapPixels = 8;
    static constexpr double kLongestSnapSeconds = 0.25;

    explicit QV_LoopWaveformView(QV_PracticeController* practice, QWidget* parent = nullptr);

    double firstFrame() const { return _firstFrame; }
    double framesPerPixel() const { return _framesPerPixel; }
    // The x of a frame and the frame at an x, in this widget's coordinates.
    double xOfFrame(double frame) const;
    uint64_t frameAtX(double x) const;
    // Where a dragged edge at `frame` goes: to the beat or onset near it at this zoom, or (free,
    // or without an analysis) the frame itself.
    uint64_t snappedEdge(uint64_t frame, bool free) const;
    // Shows the whole song (after a new song).
    void showWholeSong();
    void zoomIn() { zoomBy(kZoomStep); }
    void zoomOut() { zoomBy(1.0 / kZoomStep); }
    // Shows `framesPerPixel` frames per pixel, keeping the frame under x where it is.
    void zoomTo(double framesPerPixel, double x);
    // Follows the play position now (the timer does this while the song plays).
    void followPlayPosition();

    QSize sizeHint() const override { return {800, 110}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Drag { None, Pending, StartEdge, EndEdge, NewLoop };
    void zoomBy(double factor);
    void clampView();
    double wholeSongFramesPerPixel() const;
    uint64_t playFrame() const;

    QPointer<QV_PracticeController> _practice;
    QV_WaveformPainter _painter;
    QTimer _follow;
    double _firstFrame = 0;
    double _framesPerPixel = 1024;
    bool _showsWholeSong = true;
    Drag _drag = Drag::None;
    double _pressX = 0;
    uint64_t _pressFrame = 0;
    double _paintedPlayX = -1;
};
