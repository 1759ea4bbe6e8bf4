#pragma once
// The user's Application Support folder and the program's folder in it:
// $XDG_DATA_HOME (default ~/.local/share) + "/Quaverly".
#include <QString>

class QV_ApplicationSupport {
public:
    // $XDG_DATA_HOME or ~/.local/share; empty when neither can be found.
    static QString userApplicationSupportDirectory();
    // Where the program's folder is, whether or not it exists; empty when no data folder is known.
    static QString programDirectoryPath();
    // The program's folder, created with missing parents. Empty (after logging "Unable to access
    // Application Support Directory" or "... (reason)" to the system log) when it cannot be had;
    // then *error (when given) is the reason.
    static QString programDirectory(QString* error = nullptr);
};
