#include "audio/engine/QV_OutputBuilder.h"

#include "platform/audio/QV_ComponentRegistry.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
constexpr QV_Status kComponentNotFound = -2005; // a component that is not registered
}

QV_OutputBuilder::~QV_OutputBuilder()
{
    if (_thread.joinable())
        _thread.join();
}

void QV_OutputBuilder::build(const Prepare& prepare, Done done)
{
    giveUp();
    if (_thread.joinable())
        _thread.join(); // the last build has handed its unit over already, or is about to
    _done = std::move(done);
    _building = true;
    const uint64_t generation = ++_generation;
    std::unique_ptr<QV_AudioUnit> opened = QV_ComponentRegistry::shared().openComponent(QV_AudioComponent::halOutput);
    auto* output = dynamic_cast<QV_OutputUnit*>(opened.get());
    if (!output) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, generation] {
            deliver(generation, nullptr, kComponentNotFound);
        }, Qt::QueuedConnection);
        return;
    }
    opened.release(); // owned by the holder from here on
    if (prepare)
        prepare(*output);
    // The unit travels in a holder the delivery event shares: if the program ends before the
    // event is delivered, the unit is closed with it.
    auto holder = std::make_shared<std::unique_ptr<QV_OutputUnit>>(output);
    _thread = std::thread([this, generation, holder] {
        const QV_Status status = (*holder)->initialize();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [this, generation, holder, status] {
                deliver(generation, status == QVStatus::noErr ? std::move(*holder) : nullptr, status);
            }, Qt::QueuedConnection);
    });
}

void QV_OutputBuilder::giveUp()
{
    ++_generation;
    _building = false;
    _done = nullptr;
}

void QV_OutputBuilder::deliver(uint64_t generation, std::unique_ptr<QV_OutputUnit> unit, QV_Status status)
{
    if (generation != _generation)
        return; // given up on: the unit closes here
    _building = false;
    Done done = std::move(_done);
    _done = nullptr;
    if (done)
        done(std::move(unit), status);
}
