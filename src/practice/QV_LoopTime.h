#pragma once
// Loop times as the loop editor shows and reads them: minutes, seconds and milliseconds,
// "m:ss.mmm" ("1:05.250"). Reading takes what a person types: "1:05.25", "65.25", "1:05", "0:7";
// anything else (a negative time, letters, seconds of 60 or more after a minute) reads as nothing.
#include <QString>

#include <optional>

namespace QV_LoopTime {
QString format(double seconds);
std::optional<double> parse(const QString& text);
} // namespace QV_LoopTime
