#include "platform/audio/QV_AudioHardware.h"

struct QV_AudioHardware::Connection {};

QV_AudioHardware& QV_AudioHardware::shared()
{
    static QV_AudioHardware hardware;
    return hardware;
}

QV_AudioHardware::QV_AudioHardware() = default;
QV_AudioHardware::~QV_AudioHardware() = default;

QString QV_AudioHardware::defaultOutputDeviceName() { return {}; }
QV_Status QV_AudioHardware::setDefaultOutputDevice(const QString&) { return QVStatus::unspecified; }
QV_Status QV_AudioHardware::addDefaultOutputDeviceListener(Listener) { return QVStatus::unspecified; }
void QV_AudioHardware::removeAllListeners() {}
