#pragma once

#include <QString>

// The folder of the settings file. A settings file beside the executable always wins (the
// portable use); without one, the executable's folder is used when it can be written to, as a
// build folder or an unpacked copy can, and is none of the system's program folders (/usr/...,
// which root can write to); otherwise (an installed program) the user's configuration folder:
// `userConfigFolder`/Lumbra. A folder every user may write to (/tmp) is never taken, not even for a
// file found in it. Empty when the executable's folder is not taken and there is no user's folder.
QString settingsFolder(const QString& executableFolder, const QString& userConfigFolder);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config when $HOME is one; empty when neither is (a service or `env -i` may start the
// program without them), never the root's "/.config".
QString userConfigFolder();
