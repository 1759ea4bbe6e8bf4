#pragma once
// The speed-and-pitch pair of one song: speed in percent (100 is normal), pitch in cents (0 is
// no transposition).
struct QV_SpeedPitch {
    float speed = 100.0f;
    float pitch = 0.0f;

    bool operator==(const QV_SpeedPitch&) const = default;
    bool isDefault() const { return speed == 100.0f && pitch == 0.0f; }
};
