#pragma once
// The user defaults: a few keys the program writes the moment they change, kept in an INI file
// at $XDG_CONFIG_HOME/Quaverly/Quaverly.conf (QSettings). Every setter writes the file before it
// returns. When the file cannot be written the values stay in memory, the write is tried again
// every second until it succeeds, and the failure stands in QV_WriteProblems meanwhile. The file's place is looked up again when XDG_CONFIG_HOME changes, so tests that point
// the environment at a temporary folder get a fresh store.
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;
class QTimer;

class QV_UserDefaults {
public:
    static QV_UserDefaults& standardUserDefaults();

    // The file the defaults live in.
    static QString filePath();

    QVariant objectForKey(const QString& key);
    void setObjectForKey(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Missing or unusable values read as 0 / false / 0.0 / "" (the platform's fallbacks).
    qlonglong integerForKey(const QString& key);
    void setIntegerForKey(qlonglong value, const QString& key);
    bool boolForKey(const QString& key);
    void setBoolForKey(bool value, const QString& key);
    float floatForKey(const QString& key);
    void setFloatForKey(float value, const QString& key);
    QString stringForKey(const QString& key);

    // Another program's preferences domain. Only "com.apple.iApps" is known (see QV_IAppsDomain);
    // any other name gives an empty map.
    QVariantMap persistentDomainForName(const QString& name);

    // How long a failed write waits before it is tried again.
    static constexpr int retryDelayMs = 1000;

private:
    QSettings& settings();
    void write();
    std::unique_ptr<QSettings> _settings;
    QString _path;
    std::unique_ptr<QTimer> _retryTimer;
};
