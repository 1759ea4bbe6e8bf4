#pragma once
// Tells when the list of MIDI ports may have changed, without looking at it on a timer, so an
// idle player does not wake for MIDI at all:
//  - the ALSA sequencer announces every port and client that comes or goes on its system port,
//    which a port of our own follows (a QSocketNotifier on the sequencer's descriptor); where
//    the sequencer's device is not there yet, the device folder is watched for it;
//  - a JACK server that runs tells its clients of every port registered or removed, and of its
//    own shutdown; while none runs, the folder that holds the servers' sockets is watched for the
//    socket of the server the JACK library would connect to.
// The notes, which come from JACK's thread or the main thread, arrive as portsMayHaveChanged()
// on the main thread, a burst of them (a device with several ports) as one.
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;
class QV_CreatedNameWatch;
typedef struct _jack_client jack_client_t;
typedef struct _snd_seq snd_seq_t;

class QV_MidiPortWatch : public QObject {
    Q_OBJECT
public:
    explicit QV_MidiPortWatch(QObject* parent = nullptr);
    ~QV_MidiPortWatch() override;

    // Whether a JACK server answers now (our watching client is connected to it).
    bool jackRuns() const { return _jack != nullptr; }
    // Whether the ALSA sequencer is there (its announcements are followed).
    bool alsaRuns() const { return _seq != nullptr; }

signals:
    void portsMayHaveChanged();

private:
    void noteChange();
    bool connectJack();
    void jackStopped();
    void watchForJackServer();
    void jackServerSocketMade(int triesLeft);
    bool openSequencer();
    void readAnnouncements();
    void watchForSequencer();
    void soundDeviceMade(const QString& name);

    jack_client_t* _jack = nullptr;
    std::unique_ptr<QV_CreatedNameWatch> _jackSocketWatch; // while no server answers
    snd_seq_t* _seq = nullptr;
    std::unique_ptr<QSocketNotifier> _announcements;
    std::unique_ptr<QV_CreatedNameWatch> _sequencerWatch; // while the sequencer's device is not there
    QTimer _settle;
};
