#pragma once
// Loop edges set by command land on the song's beats. The loop button, the Set Loop Start and
// Set Loop End keys (I and O), the menus, MIDI and the media-player service all mark A and B at
// the frame the user hears; once the song's analysis is known, a mark that close to a beat or
// an onset (QVBeatSnapping::kSnapSeconds) moves onto the nearest one.
//
// Shift keeps a mark where it was heard: the command's key pressed with Shift (the catalogue
// gives these commands that key as well), or Shift held while the button or a menu item is
// clicked, or when the command comes another way. A key that has Shift in it already (the loop
// command's Ctrl+Shift+L) snaps like any other key.
//
// Main thread only.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>

class QV_AudioController;
class QV_PracticeController;

class QV_MarkSnapping : public QObject {
    Q_OBJECT
public:
    explicit QV_MarkSnapping(QV_PracticeController* practice);
    ~QV_MarkSnapping() override;

    // Where a mark heard at `heardFrame` lands now.
    uint64_t placed(uint64_t heardFrame) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keepsWhereHeard() const;

    QV_PracticeController* _practice;
    QPointer<QV_AudioController> _audio; // kept here: the practice controller is going when this goes
    // While a command's key is being handled: whether it is the key with Shift added.
    std::optional<bool> _keyWithShift;
};
