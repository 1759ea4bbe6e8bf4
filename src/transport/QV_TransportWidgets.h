#pragma once
// The few things the playback controller does to the transport area's custom controls, in one
// place: show a text in a scrolling line, glide a slider to a value, read it back, show an image.
// Every function accepts a missing control and then does nothing (or returns the fallback).
#include <QImage>
#include <QString>

class QLabel;
class QV_PopUpButton;
class QV_ScrollingTextView;
class QV_Slider;

namespace QV_TransportWidgets {
void setString(QV_ScrollingTextView* view, const QString& text);
void setFontSize(QV_ScrollingTextView* view, double pointSize);
// Moves the slider to value through its animation (it glides there).
void glideTo(QV_Slider* slider, float value);
float minimum(const QV_Slider* slider, float fallback);
float maximum(const QV_Slider* slider, float fallback);
// Shows image scaled into the label, keeping its proportions; the label remembers the image.
void showImage(QLabel* view, const QImage& image);
// Item 0 of the pop-up: its button's image, by name.
void setPopupImage(QV_PopUpButton* popup, const QString& imageName);
} // namespace QV_TransportWidgets
