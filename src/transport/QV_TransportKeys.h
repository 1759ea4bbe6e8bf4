#pragma once
// The keyboard of the transport, for one window: the seek buttons' key equivalents (offered every
// key-down of the window, except while the user types in a text field, and except the arrows
// while a tree or a table that moves between its cells has the focus) and the keyboard's media
// keys, which trigger the playback core's commands (play/pause, next song, previous song) as the
// buttons do. Installed on the application, it looks only at events for its window.
#include "audio/QV_ActionCatalogue.h"
#include "transport/QV_SeekButton.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>

class QKeyEvent;

class QV_TransportKeys : public QObject {
    Q_OBJECT
public:
    QV_TransportKeys(QWidget* window, QV_SeekButton* back, QV_SeekButton* forward,
                     QV_ActionCatalogue* commands, QObject* parent = nullptr);
    ~QV_TransportKeys() override;

    // Handles one key event meant for the window; true when it was used.
    bool handleKeyPress(const QKeyEvent* event);
    bool handleKeyRelease(const QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isForWindow(QObject* watched) const;
    static bool isTypingInTextField();
    // Whether the focus is on a tree or table that uses the left and right arrows itself.
    static bool focusedViewUsesArrows();
    void trigger(const char* command) const;

    QPointer<QWidget> _window;
    QPointer<QV_SeekButton> _back;
    QPointer<QV_SeekButton> _forward;
    QPointer<QV_ActionCatalogue> _commands;
};
