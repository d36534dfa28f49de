#pragma once

#include <QFile>
#include <QTemporaryDir>

// Moves the home folder, the settings store and the runtime folder into a
// folder of the caller's, so that a run never sees or touches the user's.
// Call before the application object exists.
inline void usePrivateHome(const QTemporaryDir &home)
{
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
}
