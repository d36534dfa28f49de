#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>

// Where the workbench keeps its files: "VEK" in the home folder, with
// "backup" and "logs" in it, and in each a folder per unit named after the
// unit's serial number.
namespace DataFolders {

// Used when nothing of the serial number is left to name a folder.
extern const QString FallbackUnitFolder;

// The serial number comes from the USB device, so it is cut down to ASCII
// letters, digits, '.', '_' and '-' (at most 64 of them), without leading
// dots: whatever the unit reports, its folder is neither "." nor ".." nor
// hidden, and stays inside VEK.
QString unitFolderName(const QString &serialNumber);

// "VEK", "VEK/backup", "VEK/logs" under home, each where missing.
void createBaseFolders(const QDir &home);

// "VEK/<kind>/<unit folder>" under home.
QString unitFolder(const QDir &home, const QString &kind, const QString &serialNumber);

QString timeStamp(const QDateTime &time);

// "<folder>/<time stamp><extension>", or with "_2", "_3", ... after the time
// stamp when that name is taken, so an earlier file is never emptied and the
// files still sort by name in the order they were made; an empty string when
// even the last suffix tried is taken.
QString freeFileName(const QString &folder, const QDateTime &time, const QString &extension);
// The same with a prefix before the time stamp ("can-2024.05.01-120000.candump").
QString freeFileName(const QString &folder, const QString &prefix, const QDateTime &time, const QString &extension);

} // namespace DataFolders
