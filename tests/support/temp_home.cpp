/*
 * Points HOME and two XDG variables into a temporary folder and puts the saved values back at the
 * end. They belong to the whole process, so nested homes must go in reverse order.
 */
#include "support/temp_home.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

namespace qvtest {

namespace {
void restore(const char* name, const QByteArray& value)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing.
    if (value.isNull())
        unsetenv(name);
    else
        setenv(name, value.constData(), 1);
}
} // namespace

TempHome::TempHome()
    : _oldHome(qgetenv("HOME")), _oldData(qgetenv("XDG_DATA_HOME")), _oldConfig(qgetenv("XDG_CONFIG_HOME"))
{
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    setenv("HOME", home().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", dataHome().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", configHome().toLocal8Bit().constData(), 1);
}

TempHome::~TempHome()
{
    restore("HOME", _oldHome);
    restore("XDG_DATA_HOME", _oldData);
    restore("XDG_CONFIG_HOME", _oldConfig);
}

} // namespace qvtest
