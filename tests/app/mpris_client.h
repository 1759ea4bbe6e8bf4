// A desktop's view of the program's media-player service: a real command-line client (gdbus)
// on the test's own session bus, asking for properties and sending commands.
#pragma once

#include "app/QV_MprisService.h"
#include "support/private_session_bus.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace qvtest {

class MprisClient {
public:
    explicit MprisClient(QString address) : _address(std::move(address)) {}

    ClientResult call(const QString& method, const QStringList& args = {}) const
    {
        return runGdbus(_address, QStringList{"call", "--session", "--dest", service(), "--object-path", path(),
                                              "--method", method} + args);
    }
    QString player(const QString& property) const
    {
        return call("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2.Player", property}).output;
    }
    bool command(const QString& name) const
    {
        const ClientResult r = call("org.mpris.MediaPlayer2.Player." + name);
        EXPECT_TRUE(r.finished && r.exitCode == 0) << name.toStdString() << ": " << r.errors.toStdString();
        return r.finished && r.exitCode == 0;
    }
    static QString service() { return QString::fromLatin1(QV_MprisService::kServiceName); }
    static QString path() { return QString::fromLatin1(QV_MprisService::kObjectPath); }

private:
    QString _address;
};

} // namespace qvtest
