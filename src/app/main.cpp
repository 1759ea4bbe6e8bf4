// Quaverly: a music-practice player. The program takes no command-line options.
#include "app/QV_Program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quaverly"));
    QApplication::setDesktopFileName(QStringLiteral("quaverly"));
    QV_Program program;
    if (!program.build())
        return 1;
    return app.exec();
}
