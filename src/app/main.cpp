// Quaverly: a music-practice player. Songs and folders named on the command line are opened by
// the running player, or by this one when none runs.
#include "app/QV_AppDelegate.h"
#include "app/QV_CommandLine.h"
#include "app/QV_Program.h"
#include "app/QV_SingleInstance.h"
#include "app/QV_SongOpener.h"
#include "app/QV_Translations.h"
#include "audio/engine/QV_FatalBuildFailure.h"
#include "platform/workspace/QV_NativePath.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringDecoder>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

// An argument as text. A path whose bytes are not UTF-8 (a Latin-1 file name) would lose them
// as text, so it comes as its file address, whose escapes keep them.
QString argumentText(const QByteArray& argument)
{
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = toUtf16(argument);
    if (!toUtf16.hasError() || argument.startsWith('-'))
        return text;
    QByteArray absolute = argument;
    if (!absolute.startsWith('/')) {
        char* folder = getcwd(nullptr, 0);
        absolute = QByteArray(folder ? folder : "") + '/' + argument;
        free(folder);
    }
    return QV_NativePath(absolute).fileURL().toString(QUrl::FullyEncoded);
}

QStringList argumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << argumentText(QByteArray(argv[i]));
    return arguments;
}

// --help and --version answer before any window system is needed.
bool asksOnlyForText(const QStringList& arguments)
{
    for (const QString& a : arguments.mid(1))
        if (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("--version")
            || a == QLatin1String("-v"))
            return true;
    return false;
}

// Prints what the command line asks for; the exit code when the program should end there.
std::optional<int> answerCommandLine(const QV_CommandLine& line)
{
    switch (line.action) {
    case QV_CommandLine::ShowHelp:
    case QV_CommandLine::ShowVersion:
        fputs(line.text.toLocal8Bit().constData(), stdout);
        return 0;
    case QV_CommandLine::Fail:
        fputs(line.text.toLocal8Bit().constData(), stderr);
        return 2;
    case QV_CommandLine::Run:
        if (!line.text.isEmpty())
            fputs(line.text.toLocal8Bit().constData(), stderr);
        return std::nullopt;
    }
    return std::nullopt;
}

// The audio chain could not be built: a modal message box says so before the program ends.
void showFatalAlert(const QString& description, const QString& suggestion)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quaverly"), description, QMessageBox::Ok);
    box.setInformativeText(suggestion);
    box.exec();
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList raw = argumentList(argc, argv);
    if (asksOnlyForText(raw)) {
        // Unless the toolkit's own options stand in the way, which only the application knows.
        const QV_CommandLine line = QV_CommandLine::parse(raw);
        if (line.action == QV_CommandLine::ShowHelp || line.action == QV_CommandLine::ShowVersion)
            return *answerCommandLine(line);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quaverly"));
    QApplication::setDesktopFileName(QStringLiteral("quaverly"));
    QV_Translations::install(app);
    // The toolkit has taken its own options (-platform, -style…) out of argc and argv by now.
    const QV_CommandLine line = QV_CommandLine::parse(argumentList(argc, argv));
    if (const std::optional<int> code = answerCommandLine(line))
        return *code;

    // One player per user and settings folder: a second start hands its songs to the first one,
    // which comes forward and plays them.
    QV_SingleInstance instance;
    if (instance.activateRunningInstance(line.paths))
        return 0;
    if (!instance.listen() && instance.activateRunningInstance(line.paths))
        return 0;
    QV_FatalBuildFailure::setAlertFunction(showFatalAlert);
    QV_Program program;
    if (!program.build())
        return 1;
    QObject::connect(&instance, &QV_SingleInstance::activationRequested, program.appDelegate(),
                     &QV_AppDelegate::toggleMainWindow);
    QObject::connect(&instance, &QV_SingleInstance::openRequested, program.songOpener(),
                     &QV_SongOpener::openPaths);
    if (!line.paths.isEmpty())
        QTimer::singleShot(0, program.songOpener(), [&program, paths = line.paths] {
            program.songOpener()->openPaths(paths);
        });
    return app.exec();
}
