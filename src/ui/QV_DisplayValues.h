#pragma once
// How a few model values are shown in the lists and the equalizer window: a text or the name of
// a program image for a value read the way the window's bindings read it (see QV_NumberValue).
#include <QString>
#include <QVariant>

namespace QV_DisplayValues {

// A track's length as minutes and seconds, "M:SS" (minutes unpadded, no hours field), truncated
// to whole seconds. A missing value gives the empty text; 0 gives "0:00".
QString lengthText(const QVariant& seconds);
// The caption with the number of listed tracks: "" for 0, "1 song", otherwise "N songs" (no
// grouping separator).
QString trackCountText(const QVariant& count);

// The playing mark of a track row: "IsPlaying" while the value is true, no image otherwise.
QString playingImageName(const QVariant& isPlaying);
// The mark of a track with saved per-song settings: "HasSettings" while true, no image otherwise.
QString settingsImageName(const QVariant& hasSettings);
// The picture of the add/remove-preset button: "PlusButton" while the value is true (a fixed
// preset: adding is what it offers), "MinusButton" otherwise, also for a missing value.
QString addRemoveImageName(const QVariant& isFixedPreset);

// The named image as a QIcon (see QV_Images::named), or an invalid QVariant for no image.
QVariant icon(const QString& imageName);

} // namespace QV_DisplayValues
