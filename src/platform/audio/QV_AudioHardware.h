#pragma once
// The sound server's default output device as a property with a listener. The listener runs on
// the sound server's thread after the default sink has changed; it must hand any real work to
// the main thread.
#include "platform/audio/QV_Status.h"

#include <QString>

#include <functional>
#include <vector>

class QV_AudioHardware {
public:
    using Listener = std::function<void()>;

    static QV_AudioHardware& shared();

    // The name of the default sink, or an empty text when the server does not answer.
    QString defaultOutputDeviceName();
    // Makes `name` the server's default sink (used by tests and the menu of a future device list).
    QV_Status setDefaultOutputDevice(const QString& name);
    // Registers a listener for changes of the default output device. Returns 0 or a status.
    QV_Status addDefaultOutputDeviceListener(Listener listener);
    void removeAllListeners();
    // After the sound server has gone away and come back: connects again and renews the
    // listeners' subscription. Does nothing while the connection is good.
    void reconnectIfLost();

    struct Connection;

private:
    QV_AudioHardware();
    ~QV_AudioHardware();
    Connection* _connection = nullptr;
    std::vector<Listener> _waitingListeners; // kept while the server does not answer
};
