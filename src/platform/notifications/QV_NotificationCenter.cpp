#include "platform/notifications/QV_NotificationCenter.h"

#include <algorithm>

QV_NotificationCenter& QV_NotificationCenter::defaultCenter()
{
    static QV_NotificationCenter center;
    return center;
}

void QV_NotificationCenter::addObserver(QObject* owner, const QString& name, Handler handler)
{
    _entries.push_back(Entry{owner, name, std::move(handler), _nextID++});
}

void QV_NotificationCenter::post(const QString& name)
{
    // Observers may register or unregister while being called: walk a snapshot of the ids that
    // were registered when the post began, and look each one up again before calling it.
    std::erase_if(_entries, [](const Entry& e) { return e.owner.isNull(); });
    std::vector<quint64> ids;
    for (const Entry& e : _entries)
        if (e.name == name)
            ids.push_back(e.id);
    for (quint64 id : ids) {
        auto it = std::find_if(_entries.begin(), _entries.end(), [id](const Entry& e) { return e.id == id; });
        if (it == _entries.end() || it->owner.isNull())
            continue;
        Handler handler = it->handler; // the vector may change inside the call
        handler();
    }
}
