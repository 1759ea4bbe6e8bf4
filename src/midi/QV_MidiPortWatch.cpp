#include "midi/QV_MidiPortWatch.h"

#include "midi/QV_CreatedNameWatch.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <unistd.h>

#include <vector>

namespace {

// Where JACK servers put their sockets on Linux, and the socket of the server the JACK library
// connects to (JACK_DEFAULT_SERVER, else "default"): jack_<server>_<uid>_0.
const QString kJackServerFolder = QStringLiteral("/dev/shm");
QString jackServerSocketName()
{
    const QString server = qEnvironmentVariable("JACK_DEFAULT_SERVER", QStringLiteral("default"));
    return QStringLiteral("jack_%1_%2_0").arg(server).arg(::getuid());
}

const QString kSoundDevices = QStringLiteral("/dev/snd");
const QString kSequencerDevice = QStringLiteral("/dev/snd/seq");
// Ports of one device come one after another: the list is looked at once they are all there.
constexpr int kSettleMs = 100;
constexpr int kServerStartMs = 200;
constexpr int kServerStartTries = 10;

} // namespace

QV_MidiPortWatch::QV_MidiPortWatch(QObject* parent) : QObject(parent)
{
    _settle.setSingleShot(true);
    _settle.setInterval(kSettleMs);
    connect(&_settle, &QTimer::timeout, this, &QV_MidiPortWatch::portsMayHaveChanged);
    if (!openSequencer())
        watchForSequencer();
    if (!connectJack())
        watchForJackServer();
}

QV_MidiPortWatch::~QV_MidiPortWatch()
{
    // Closing the client waits for JACK's thread, so no callback runs after this.
    if (_jack)
        jack_client_close(_jack);
    _announcements.reset();
    if (_seq)
        snd_seq_close(_seq);
}

void QV_MidiPortWatch::noteChange()
{
    _settle.start();
}

bool QV_MidiPortWatch::connectJack()
{
    jack_client_t* client = jack_client_open("Quaverly-watch", JackNoStartServer, nullptr);
    if (!client)
        return false;
    // Both run on JACK's notification thread: they only hand the news to the main thread.
    const auto portRegistered = [](jack_port_id_t, int, void* self) {
        QMetaObject::invokeMethod(static_cast<QV_MidiPortWatch*>(self), &QV_MidiPortWatch::noteChange, Qt::QueuedConnection);
    };
    const auto serverGone = [](void* self) {
        QMetaObject::invokeMethod(static_cast<QV_MidiPortWatch*>(self), &QV_MidiPortWatch::jackStopped, Qt::QueuedConnection);
    };
    jack_set_port_registration_callback(client, portRegistered, this);
    jack_on_shutdown(client, serverGone, this);
    // A client without a process callback is not part of the server's cycles: it only hears news.
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        return false;
    }
    _jack = client;
    return true;
}

void QV_MidiPortWatch::jackStopped()
{
    if (!_jack)
        return;
    jack_client_close(_jack);
    _jack = nullptr;
    watchForJackServer();
    noteChange();
}

void QV_MidiPortWatch::watchForJackServer()
{
    _jackSocketWatch = std::make_unique<QV_CreatedNameWatch>(kJackServerFolder, QStringList{jackServerSocketName()});
    connect(_jackSocketWatch.get(), &QV_CreatedNameWatch::created, this, [this] { jackServerSocketMade(kServerStartTries); });
}

// A server makes its socket a moment before it answers on it: a few more tries, then the watch
// waits for the next socket.
void QV_MidiPortWatch::jackServerSocketMade(int triesLeft)
{
    if (_jack)
        return;
    if (!connectJack()) {
        if (triesLeft > 0)
            QTimer::singleShot(kServerStartMs, this, [this, triesLeft] { jackServerSocketMade(triesLeft - 1); });
        return;
    }
    if (_jackSocketWatch)
        _jackSocketWatch.release()->deleteLater(); // its signal may still be being delivered
    noteChange();
}

bool QV_MidiPortWatch::openSequencer()
{
    if (!QFileInfo::exists(kSequencerDevice))
        return false;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        return false;
    snd_seq_set_client_name(seq, "Quaverly watch");
    const int port = snd_seq_create_simple_port(seq, "announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                SND_SEQ_PORT_TYPE_APPLICATION);
    std::vector<pollfd> descriptors(size_t(std::max(0, snd_seq_poll_descriptors_count(seq, POLLIN))));
    if (port < 0 || snd_seq_connect_from(seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0 ||
        descriptors.empty() || snd_seq_poll_descriptors(seq, descriptors.data(), unsigned(descriptors.size()), POLLIN) <= 0) {
        snd_seq_close(seq);
        return false;
    }
    _seq = seq;
    _announcements = std::make_unique<QSocketNotifier>(descriptors[0].fd, QSocketNotifier::Read);
    connect(_announcements.get(), &QSocketNotifier::activated, this, &QV_MidiPortWatch::readAnnouncements);
    return true;
}

void QV_MidiPortWatch::readAnnouncements()
{
    bool changed = false;
    snd_seq_event_t* event = nullptr;
    for (;;) {
        const int got = snd_seq_event_input(_seq, &event);
        if (got == -ENOSPC) { // announcements were lost while the queue was full: anything may have changed
            changed = true;
            break; // the rest wakes the notifier again
        }
        if (got < 0)
            break;
        changed = changed || event->type == SND_SEQ_EVENT_PORT_START || event->type == SND_SEQ_EVENT_PORT_EXIT ||
                  event->type == SND_SEQ_EVENT_PORT_CHANGE || event->type == SND_SEQ_EVENT_CLIENT_START ||
                  event->type == SND_SEQ_EVENT_CLIENT_EXIT;
    }
    if (changed)
        noteChange();
}

// The sequencer's device comes with the sound modules; without any, /dev/snd is missing too.
void QV_MidiPortWatch::watchForSequencer()
{
    const bool devicesThere = QFileInfo::exists(kSoundDevices);
    _sequencerWatch = std::make_unique<QV_CreatedNameWatch>(devicesThere ? kSoundDevices : QStringLiteral("/dev"),
                                                            QStringList{devicesThere ? QStringLiteral("seq") : QStringLiteral("snd")});
    connect(_sequencerWatch.get(), &QV_CreatedNameWatch::created, this, &QV_MidiPortWatch::soundDeviceMade);
}

void QV_MidiPortWatch::soundDeviceMade(const QString& name)
{
    if (_seq)
        return;
    if (name == QLatin1String("snd")) { // the sound devices came: the sequencer's is next
        _sequencerWatch.release()->deleteLater();
        watchForSequencer();
        return;
    }
    if (!openSequencer())
        return;
    _sequencerWatch.release()->deleteLater(); // its signal is still being delivered
    noteChange();
}
