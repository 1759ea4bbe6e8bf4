#pragma once
// The position bar's look once the song's waveform is known: the waveform across the whole bar,
// its played part in the blue (paler before a set loop start) and the rest in the grey, on a
// lighter grey; a set loop as a tinted region with its A and B edges and their times. Until the
// waveform is there (and for a song without one) the bar keeps its plain look.
#include "practice/editor/QV_WaveformPainter.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

class QV_PositionBarWaveform {
public:
    // Fractions of the song, as the bar computes them, and the loop edges' times.
    struct State {
        double playProgress = 0;
        double loopStart = 0;
        double loopEnd = 0;
        bool loopStartIsSet = false;
        bool looping = false;
        QString startText, endText;
        QColor played = QColor(0x20, 0x70, 0xB0); // the played part's blue
    };
    // The light grey the waveform lies on (opaque, so the times can be chosen to read on it).
    static QColor ground();

    void setWaveform(std::shared_ptr<const QV_Waveform> waveform) { _painter.setWaveform(std::move(waveform)); }
    bool hasWaveform() const { return _painter.waveform() && !_painter.waveform()->isEmpty(); }
    // Draws inside `bar` (already clipped to its rounded shape).
    void draw(QPainter& painter, const QRectF& bar, const State& state);

private:
    QV_WaveformPainter _painter;
};
