#pragma once
// Text folded for the track list's search, so that a search ignores letter case and diacritical
// marks in any script: "cafe" finds "Café", "ÉTÉ" finds "été", "strasse" finds "STRASSE".
// Folding: Unicode case folding, then compatibility decomposition (NFKD), then every combining
// mark dropped. Both the searched text and the search text are folded the same way.
#include <QString>

QString qvFoldedForSearch(const QString& text);
