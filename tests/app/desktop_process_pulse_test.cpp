// The program as a desktop installs and starts it: the installed tree (binary, desktop entry,
// icon) runs from where it lands, and a second start brings the running player forward instead
// of starting another one over the same settings files.
#include "platform/plist/QV_PropertyList.h"
#include "settings/QV_SettingsController.h"
#include "support/eventually.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString buildProgram = QStringLiteral(QV_BINARY_DIR "/quaverly");

// A started program whose standard error is collected as it arrives.
class Player {
public:
    Player(const QString& program, const qvtest::TempHome& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.home());
        env.insert("XDG_DATA_HOME", home.dataHome());
        env.insert("XDG_CONFIG_HOME", home.configHome());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "quaverly.launch.info=true;quaverly.windows.info=true");
        env.remove("DBUS_SESSION_BUS_ADDRESS"); // never the desktop's media widget of whoever runs the tests
        _process.setProcessEnvironment(env);
        _process.start(program, {});
    }
    ~Player()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    // Waits until the log shows `text` (true) or the program ends or time runs out (false).
    bool waitForLog(const char* text, int timeoutMs = 20000)
    {
        return qvtest::eventually([&] {
            _log += _process.readAllStandardError();
            return _log.contains(text) || _process.state() == QProcess::NotRunning;
        }, timeoutMs) && _log.contains(text);
    }
    bool waitForExit(int timeoutMs = 10000)
    {
        const bool ended = _process.waitForFinished(timeoutMs);
        _log += _process.readAllStandardError();
        return ended;
    }
    void signal(int number) { ::kill(pid_t(_process.processId()), number); }
    QProcess& process() { return _process; }
    const QByteArray& log() const { return _log; }

private:
    QProcess _process;
    QByteArray _log;
};

QString desktopEntryValue(const QString& file, const QString& key)
{
    QSettings entry(file, QSettings::IniFormat);
    return entry.value(QStringLiteral("Desktop Entry/") + key).toString();
}

} // namespace

TEST(DesktopProcess, TheInstalledTreeStartsFromWhereItLandsAndQuitsOnSigterm)
{
    QTemporaryDir root;
    const QString prefix = QStringLiteral("/opt/quaverly-test");
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", root.path());
    install.setProcessEnvironment(env);
    install.start("cmake", {"--install", QV_BINARY_DIR, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QString tree = root.path() + prefix;
    const QString binary = tree + "/bin/quaverly";
    const QString entry = tree + "/share/applications/quaverly.desktop";
    const QString icon = tree + "/share/icons/hicolor/scalable/apps/quaverly.svg";
    ASSERT_TRUE(QFileInfo(binary).isExecutable());
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(QSvgRenderer(icon).isValid());
    // The entry starts the installed program by name and names the installed icon.
    EXPECT_EQ(desktopEntryValue(entry, "Exec"), QFileInfo(binary).fileName());
    EXPECT_EQ(desktopEntryValue(entry, "Icon"), QFileInfo(icon).completeBaseName());
    EXPECT_EQ(desktopEntryValue(entry, "Type"), QString("Application"));
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entry});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    }

    // Started from the installed place, away from the build and source folders, with its own HOME.
    qvtest::TempHome home;
    QDir::setCurrent(home.home());
    Player player(binary, home);
    ASSERT_TRUE(player.waitForLog("finished launching")) << player.log().toStdString();
    player.signal(SIGTERM);
    ASSERT_TRUE(player.waitForExit());
    EXPECT_EQ(player.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.process().exitCode(), 0);
    EXPECT_TRUE(player.log().contains("terminated"));
    const QVariantList presets =
        QV_PropertyList::readArray(home.programFolder() + "/" + QVEQPresetsFileName).value_or(QVariantList());
    EXPECT_FALSE(presets.isEmpty()) << "the presets compiled into the program were found and written";
    EXPECT_TRUE(QV_PropertyList::readDictionary(home.programFolder() + "/" + QVUserSettingsFileName).has_value());
}

TEST(DesktopProcess, ASecondStartBringsTheRunningPlayerForwardAndEnds)
{
    qvtest::TempHome home;
    Player first(buildProgram, home);
    ASSERT_TRUE(first.waitForLog("finished launching")) << first.log().toStdString();
    EXPECT_FALSE(first.log().contains("brought forward"));

    Player second(buildProgram, home);
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_FALSE(second.log().contains("finished launching")) << "no second player was built";
    EXPECT_TRUE(first.waitForLog("main window brought forward")) << first.log().toStdString();

    // Another settings folder is another player.
    qvtest::TempHome otherHome;
    Player other(buildProgram, otherHome);
    EXPECT_TRUE(other.waitForLog("finished launching")) << other.log().toStdString();

    other.signal(SIGTERM);
    ASSERT_TRUE(other.waitForExit());
    EXPECT_EQ(other.process().exitCode(), 0);

    // A player that crashed leaves its socket behind; the next start is a player of its own.
    first.signal(SIGKILL);
    ASSERT_TRUE(first.waitForExit());
    Player again(buildProgram, home);
    EXPECT_TRUE(again.waitForLog("finished launching")) << again.log().toStdString();
    again.signal(SIGTERM);
    EXPECT_TRUE(again.waitForExit());
}
