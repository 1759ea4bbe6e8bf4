#include "app/QV_CommandLine.h"

#include "platform/workspace/QV_NativePath.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>

QString localPathForArgument(const QString& argument)
{
    if (argument.isEmpty())
        return {};
    // An address has a scheme and "//" ("file:" alone also counts); anything else is a path,
    // even one with a colon in a file name. File managers pass addresses unencoded.
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (address.match(argument).hasMatch() || argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument, QUrl::TolerantMode);
        if (!url.isValid() || !url.isLocalFile())
            return {};
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            return {};
        // "file://localhost/x" names the same file as "file:///x". The escapes are decoded as
        // bytes, so a name that is not UTF-8 keeps them (and comes back as its stored text).
        return QV_NativePath::fromFileURL(url).cleaned().storedText();
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(argument));
}

QV_CommandLine QV_CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(tr("A music-practice player: slower or faster at the same pitch, "
                                        "transposed, looped and equalized."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, tr("Show this help and quit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, tr("Show the version and quit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("songs"),
                                 tr("Songs or folders to open, as paths or file: addresses. "
                                    "A running player opens them and plays the first."),
                                 tr("[song or folder…]"));

    QV_CommandLine result;
    const QString program = QStringLiteral("quaverly");
    if (!parser.parse(arguments)) {
        result.action = Fail;
        result.text = tr("%1: %2\nTry '%1 --help' for more information.\n").arg(program, parser.errorText());
        return result;
    }
    if (parser.isSet(help)) {
        result.action = ShowHelp;
        // Asked before the application exists, the parser does not know the program's name.
        result.text = parser.helpText().replace(QStringLiteral("<executable_name>"), program);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ShowVersion;
        result.text = QStringLiteral("Quaverly %1\n").arg(QStringLiteral(QUAVERLY_VERSION));
        return result;
    }
    for (const QString& argument : parser.positionalArguments()) {
        const QString path = localPathForArgument(argument);
        if (path.isEmpty())
            result.text += tr("%1: '%2' is not a file on this computer; only local files are opened.\n")
                               .arg(program, argument);
        else if (!QV_NativePath::fromStoredText(path).exists())
            result.text += tr("%1: '%2' does not exist.\n").arg(program, argument);
        else
            result.paths << path;
    }
    return result;
}
