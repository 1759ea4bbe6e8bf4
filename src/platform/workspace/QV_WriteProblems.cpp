/*
 * Collects the current save failures, one per store, and turns them into the text the user reads.
 * report and clear both edit a copy of the map and pass it to setProblems, which swaps it in and
 * emits changed only if the text differs. A separate function finds out why a folder refuses files
 * by making one there.
 */
#include "platform/workspace/QV_WriteProblems.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

QString qvWhyFolderIsNotWritable(const QString& folder, const QString& otherwise)
{
    QByteArray trial = QFile::encodeName(folder) + "/.quaverly-write-trial-XXXXXX";
    // mkstemp writes the name it chose over the X's in trial, so the unlink below removes that
    // very file.
    const int fd = mkstemp(trial.data());
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    ::unlink(trial.constData());
    return otherwise;
}

QV_WriteProblems& QV_WriteProblems::shared()
{
    static QV_WriteProblems problems;
    return problems;
}

void QV_WriteProblems::report(const QString& store, const QString& folder, const QString& reason, Kept kept)
{
    QMap<QString, Problem> problems = _problems;
    problems.insert(store, Problem{folder, reason, kept});
    setProblems(problems);
}

void QV_WriteProblems::clear(const QString& store)
{
    if (!_problems.contains(store))
        return;
    QMap<QString, Problem> problems = _problems;
    problems.remove(store);
    setProblems(problems);
}

void QV_WriteProblems::setProblems(const QMap<QString, Problem>& problems)
{
    // The texts are compared, not the maps: a second store failing in the same folder for the same
    // reason alters the map but not the message.
    const QString before = message();
    _problems = problems;
    if (message() != before)
        emit changed();
}

QString QV_WriteProblems::placesOf(Kept kept) const
{
    QStringList places;
    // The map is ordered by store name, so the order of the reports does not affect the text.
    for (const Problem& p : _problems) {
        const QString place = tr("'%1' (%2)").arg(p.folder, p.reason);
        if (p.kept == kept && !places.contains(place))
            places << place;
    }
    return places.join(tr(" or in "));
}

QString QV_WriteProblems::message() const
{
    QStringList sentences;
    if (const QString places = placesOf(Kept::settings); !places.isEmpty())
        sentences << tr("Settings cannot be saved in %1. Quaverly keeps trying; until then your changes live only while it runs.")
                         .arg(places);
    if (const QString places = placesOf(Kept::journal); !places.isEmpty())
        sentences << tr("Practice cannot be written to the journal in %1. Quaverly keeps what you practise and tries again; "
                        "until then it lives only while Quaverly runs.")
                         .arg(places);
    return sentences.join(QLatin1Char(' '));
}
