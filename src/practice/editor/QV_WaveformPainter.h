#pragma once
// Draws a waveform as one vertical line per pixel column, from the column's lowest to its highest
// sample, the columns before the play position in the played colour and the rest in the other;
// and a loop over it: a tinted region between its A and B edges, each edge a line with its
// letter and time. Shared by the position bar and the loop editor panel, so both read alike.
//
// The columns are cached: a repaint that shows the same span of the song at the same width (the
// usual case while an edge is dragged or the play position moves) reads no peaks at all.
#include "practice/QV_Waveform.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

class QV_WaveformPainter {
public:
    struct Loop {
        bool hasStart = false;
        bool hasEnd = false;
        double startX = 0; // in the painter's coordinates
        double endX = 0;
        QString startText; // the time beside each edge; empty: none
        QString endText;
    };

    // The waveform, and the span of it shown: `framesPerColumn` frames per device-independent
    // pixel from `firstFrame`.
    void setWaveform(std::shared_ptr<const QV_Waveform> waveform);
    const std::shared_ptr<const QV_Waveform>& waveform() const { return _waveform; }

    // Columns left of playedX in `played` (and those also left of paleUntilX in `pale`), the
    // others in `rest`.
    void drawPeaks(QPainter& painter, const QRectF& rect, double firstFrame, double framesPerColumn, double playedX,
                   const QColor& played, const QColor& rest, double paleUntilX = -1, const QColor& pale = {});
    static void drawLoop(QPainter& painter, const QRectF& rect, const Loop& loop, const QColor& region,
                         const QColor& edge, const QColor& text);

private:
    void updateColumns(double firstFrame, double framesPerColumn, int columns);

    std::shared_ptr<const QV_Waveform> _waveform;
    std::vector<QV_Peak> _columns;
    double _cachedFirst = -1, _cachedStep = -1;
    int _cachedCount = -1;
};
