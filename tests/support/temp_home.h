#pragma once
// A private HOME with its own XDG folders for one test, removed afterwards.
#include <QString>
#include <QTemporaryDir>

namespace qvtest {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString home() const { return _dir.path(); }
    QString dataHome() const { return _dir.path() + "/.local/share"; }
    QString configHome() const { return _dir.path() + "/.config"; }
    // The program folder inside the data home.
    QString programFolder() const { return dataHome() + "/Quaverly"; }

private:
    QTemporaryDir _dir;
    QByteArray _oldHome, _oldData, _oldConfig;
};

} // namespace qvtest
