#pragma once
// The program's notification centre: notifications are posted by name on the main thread and
// delivered synchronously, to every observer in the order it registered, before post() returns.
// Notifications carry no object and no information: an observer asks the controllers it knows.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

// The platform's application and workspace events. The program's own events are signals of the
// controllers that raise them, connected in QV_Program.
inline constexpr const char* QVApplicationDidFinishLaunching = "QVApplicationDidFinishLaunching";
inline constexpr const char* QVApplicationWillTerminate = "QVApplicationWillTerminate";
inline constexpr const char* QVWorkspaceDidMount = "QVWorkspaceDidMount";
inline constexpr const char* QVWorkspaceDidUnmount = "QVWorkspaceDidUnmount";

class QV_NotificationCenter {
public:
    using Handler = std::function<void()>;

    static QV_NotificationCenter& defaultCenter();

    // Registers handler for name. The registration ends when owner is destroyed, so a controller
    // made and dropped by a test leaves nothing behind; the program's own controllers live to the
    // end of the process and never unregister.
    void addObserver(QObject* owner, const QString& name, Handler handler);
    void post(const QString& name);

private:
    struct Entry {
        QPointer<QObject> owner;
        QString name;
        Handler handler;
        quint64 id;
    };
    std::vector<Entry> _entries;
    quint64 _nextID = 0;
};
