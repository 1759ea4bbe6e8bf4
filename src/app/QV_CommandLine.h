#pragma once
// What the program was started with: songs or folders to open, a request for help or the
// version, or something it does not understand. Read before any window exists, so --help and
// --version answer without a display.
#include <QCoreApplication>
#include <QString>
#include <QStringList>

struct QV_CommandLine {
    Q_DECLARE_TR_FUNCTIONS(QV_CommandLine)

public:
    enum Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Run;
    // Absolute paths of the local files and folders named (file: addresses turned into paths).
    QStringList paths;
    // For ShowHelp and ShowVersion what to print on standard output; for Fail the message for
    // standard error. For Run, warnings about arguments that were left out (may be empty).
    QString text;

    static QV_CommandLine parse(const QStringList& arguments);
};

// The absolute local path an argument or a dropped or sent address names, or an empty text when
// it names nothing on this computer (a web address, an unknown scheme). A relative path is taken
// from the current folder. A path whose bytes are not UTF-8 (a Latin-1 "caf%E9.ogg" address)
// comes as QV_NativePath's stored text, its file URL, which keeps the bytes.
QString localPathForArgument(const QString& argument);
