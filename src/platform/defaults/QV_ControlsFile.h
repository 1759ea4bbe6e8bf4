#pragma once
// Where the user's keyboard shortcuts and MIDI mappings live: an INI file of their own beside the
// user defaults, $XDG_CONFIG_HOME/Quaverly/Controls.conf, group "Shortcuts" and group "MIDI".
// The path is looked up on every call, so tests that point XDG_CONFIG_HOME elsewhere get theirs.
#include <QSettings>
#include <QString>

#include <memory>

QString qvControlsFilePath();
std::unique_ptr<QSettings> qvOpenControlsFile();
