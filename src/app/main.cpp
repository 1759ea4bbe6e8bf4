// Quaverly: a music-practice player. The program takes no command-line options.
#include "app/QV_AppDelegate.h"
#include "app/QV_Program.h"
#include "app/QV_SingleInstance.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quaverly"));
    QApplication::setDesktopFileName(QStringLiteral("quaverly"));
    // One player per user and settings folder: a second start brings the first one forward.
    QV_SingleInstance instance;
    if (instance.activateRunningInstance())
        return 0;
    if (!instance.listen() && instance.activateRunningInstance())
        return 0;
    QV_Program program;
    if (!program.build())
        return 1;
    QObject::connect(&instance, &QV_SingleInstance::activationRequested, program.appDelegate(),
                     &QV_AppDelegate::toggleMainWindow);
    return app.exec();
}
