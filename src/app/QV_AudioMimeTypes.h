#pragma once
// The audio types the player opens (the ones its decoder plays), as the desktop names them: the
// desktop entry offers the player for these, and the media-player service reports them.
#include <QStringList>

QStringList audioMimeTypes();
