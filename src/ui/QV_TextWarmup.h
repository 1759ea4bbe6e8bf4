#pragma once

class QFont;

// Measures and draws the printable ASCII characters once in this font, off screen, so that the
// font's first use (finding the face, loading it, rendering its glyphs) is done before a view
// first shows text in it. Main thread; about a millisecond a font.
void qvWarmTextDrawing(const QFont& font);
