#pragma once

#include "privatehome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Window tests run in a home folder and settings store of their own, made
// for the run and removed after it, so they never see or touch the user's.
#define WINDOW_TEST_MAIN(TestObject)                                                     \
    int main(int argc, char **argv)                                                      \
    {                                                                                    \
        QTemporaryDir home;                                                              \
        if (!home.isValid())                                                             \
            return 1;                                                                    \
        usePrivateHome(home);                                                            \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                              \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                     \
        QApplication app(argc, argv);                                                    \
        TestObject test;                                                                 \
        return QTest::qExec(&test, argc, argv);                                          \
    }

// Every test starts as on a machine where the workbench never ran.
inline void forgetWorkbenchState()
{
    QSettings settings(QStringLiteral("Vekworks"), QStringLiteral("RivaZiraro"));
    settings.clear();
    settings.sync();
    QDir(QDir::home().filePath(QStringLiteral("VEK"))).removeRecursively();
}
