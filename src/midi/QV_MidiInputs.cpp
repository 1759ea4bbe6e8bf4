#include "midi/QV_MidiInputs.h"

#include "midi/QV_MidiInbox.h"
#include "midi/QV_MidiParser.h"
#include "midi/QV_MidiPortWatch.h"

#include <QLoggingCategory>

#include <RtMidi.h>
#include <jack/jack.h>

#include <algorithm>

Q_LOGGING_CATEGORY(qvMidi, "quaverly.midi")

namespace {

constexpr const char* kClientName = "Quaverly";

// RtMidi reports through this instead of throwing or printing; warnings (a JACK server that is
// not running, a port that went away between listing and opening) are normal here.
void reportMidiError(RtMidiError::Type type, const std::string& text, void*)
{
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
        qCWarning(qvMidi, "%s", text.c_str());
}

void quietJack(const char*) {}

// Without a JACK server, every look at the list would print the library's failed connection.
void silenceJackMessages()
{
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
}

std::unique_ptr<RtMidiIn> makeMidiIn(RtMidi::Api api)
{
    try {
        auto in = std::make_unique<RtMidiIn>(api, kClientName);
        in->setErrorCallback(reportMidiError);
        return in;
    } catch (const RtMidiError& error) {
        qCInfo(qvMidi, "%s", error.what());
        return nullptr;
    }
}

} // namespace

struct QV_MidiInputs::System {
    RtMidi::Api api;
    QString label;
    std::unique_ptr<RtMidiIn> probe; // lists the ports; never opens one
};

struct QV_MidiInputs::Input {
    QString name;
    std::string portName;
    System* system = nullptr;
    QV_MidiParser parser;             // used on the MIDI thread only
    QV_MidiInbox* inbox = nullptr;    // owned by QV_MidiInputs (a QObject child)
    std::unique_ptr<RtMidiIn> in;

    // Closing the port first ends the callbacks, so the inbox is never posted to after it goes.
    ~Input()
    {
        in.reset();
        if (inbox)
            inbox->deleteLater();
    }

    // Runs on RtMidi's thread: parses and posts, never waits.
    static void received(double, std::vector<unsigned char>* message, void* self)
    {
        auto* input = static_cast<Input*>(self);
        if (message == nullptr || message->empty())
            return;
        input->parser.feed(message->data(), message->size(),
                           [input](const QV_MidiEvent& event) { input->inbox->post(event); });
    }
};

QV_MidiInputs::QV_MidiInputs(QObject* parent) : QObject(parent)
{
    silenceJackMessages();
    _watch = new QV_MidiPortWatch(this);
    connect(_watch, &QV_MidiPortWatch::portsMayHaveChanged, this, &QV_MidiInputs::refresh);
    refresh();
}

QV_MidiInputs::~QV_MidiInputs()
{
    // Each input stops its callbacks as it closes, before its inbox goes.
    _inputs.clear();
}

bool QV_MidiInputs::hasSystem(int api) const
{
    return std::any_of(_systems.begin(), _systems.end(),
                       [api](const std::unique_ptr<System>& system) { return system->api == RtMidi::Api(api); });
}

// The ALSA sequencer is looked for only once its device exists: without it the library prints its
// failure on every try. Its device may come after the program (the sound modules loaded later).
void QV_MidiInputs::openAlsa()
{
    if (hasSystem(RtMidi::LINUX_ALSA) || !_watch->alsaRuns())
        return;
    if (auto probe = makeMidiIn(RtMidi::LINUX_ALSA))
        _systems.push_back(std::make_unique<System>(System{RtMidi::LINUX_ALSA, QStringLiteral("ALSA"), std::move(probe)}));
}

// A JACK server may start after the program: it is looked for again on every look at the list.
void QV_MidiInputs::openJack()
{
    // Asked before RtMidi makes its JACK client: without a server that prints a warning every time.
    if (hasSystem(RtMidi::UNIX_JACK) || !_watch->jackRuns())
        return;
    if (auto probe = makeMidiIn(RtMidi::UNIX_JACK))
        _systems.push_back(std::make_unique<System>(System{RtMidi::UNIX_JACK, QStringLiteral("JACK"), std::move(probe)}));
}

QStringList QV_MidiInputs::inputNames() const
{
    QStringList names;
    for (const auto& input : _inputs)
        names << input->name;
    return names;
}

QStringList QV_MidiInputs::systemNames() const
{
    QStringList names;
    for (const auto& system : _systems)
        names << system->label;
    return names;
}

// A JACK server that stopped took its ports with it: its inputs and RtMidi's client go.
void QV_MidiInputs::closeJack()
{
    if (_watch->jackRuns())
        return;
    std::erase_if(_inputs, [](const std::unique_ptr<Input>& input) { return input->system->api == RtMidi::UNIX_JACK; });
    std::erase_if(_systems, [](const std::unique_ptr<System>& system) { return system->api == RtMidi::UNIX_JACK; });
}

void QV_MidiInputs::refresh()
{
    const qsizetype before = _inputs.size();
    closeJack();
    openAlsa();
    openJack();
    bool changed = qsizetype(_inputs.size()) != before;
    for (auto& system : _systems)
        changed |= refreshSystem(*system);
    if (changed)
        emit inputsChanged(inputNames());
}

bool QV_MidiInputs::refreshSystem(System& system)
{
    std::vector<std::string> ports;
    const unsigned count = system.probe->getPortCount();
    for (unsigned i = 0; i < count; ++i)
        ports.push_back(system.probe->getPortName(i));

    const size_t before = _inputs.size();
    // Close the inputs whose port went away (a device pulled out, even in the middle of a press:
    // the actions ran on the press, so nothing waits for the release).
    std::erase_if(_inputs, [&](const std::unique_ptr<Input>& input) {
        return input->system == &system && std::find(ports.begin(), ports.end(), input->portName) == ports.end();
    });
    bool changed = _inputs.size() != before;
    for (unsigned i = 0; i < ports.size(); ++i) {
        const bool open = std::any_of(_inputs.begin(), _inputs.end(), [&](const std::unique_ptr<Input>& input) {
            return input->system == &system && input->portName == ports[i];
        });
        if (!open && !ports[i].empty()) {
            openInput(system, i, system.label + QStringLiteral(": ") + QString::fromStdString(ports[i]));
            changed = true;
        }
    }
    return changed;
}

void QV_MidiInputs::openInput(System& system, unsigned port, const QString& name)
{
    auto input = std::make_unique<Input>();
    input->name = name;
    input->portName = system.probe->getPortName(port);
    input->system = &system;
    input->in = makeMidiIn(system.api);
    if (!input->in)
        return;
    input->inbox = new QV_MidiInbox(this);
    connect(input->inbox, &QV_MidiInbox::eventArrived, this, &QV_MidiInputs::eventArrived);
    connect(input->inbox, &QV_MidiInbox::controllerMoved, this, &QV_MidiInputs::controllerMoved);
    // System-exclusive data reaches the parser, which skips it; clock and sensing bytes do not.
    // RtMidi's JACK input holds everything that follows a system-exclusive message without its
    // end byte until an end byte comes, then hands it over in one piece: the parser reads the
    // messages inside. Were system-exclusive data ignored, those messages would be lost.
    input->in->ignoreTypes(false, true, true);
    input->in->setCallback(&Input::received, input.get());
    input->in->openPort(port, "in");
    if (!input->in->isPortOpen())
        return;
    qCInfo(qvMidi, "listening to %s", qPrintable(name));
    _inputs.push_back(std::move(input));
}

void QV_MidiInputs::drain()
{
    for (const auto& input : _inputs)
        input->inbox->drain();
}
