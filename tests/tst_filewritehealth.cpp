// The account of a file's writes: lines that do not reach the file are
// counted and never leave a torn line behind, and the account says so until
// the next file opens.

#include "filehealthlabel.h"
#include "filesizelimit.h"
#include "filewritehealth.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray contents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestFileWriteHealth : public QObject {
    Q_OBJECT

private slots:
    void diskFull();
    void tornLineTakenOut();
    void openFailed();
    void label();
};

void TestFileWriteHealth::diskFull()
{
    QFile full(QStringLiteral("/dev/full"));
    QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    FileWriteHealth health(QStringLiteral("Log file"));
    health.opened(full.fileName());
    QVERIFY(health.text().isEmpty());

    QVERIFY(!health.writeLine(full, "1;100;5;\n"));
    QVERIFY(!health.writeLine(full, "2;200;6;\n"));
    QCOMPARE(health.linesNotWritten(), 2);
    QVERIFY(health.failing());
    QCOMPARE(health.text(),
             QStringLiteral("Log file cannot be written: %1. Lines not written: 2").arg(full.errorString()));
    QVERIFY(health.text().contains(QStringLiteral("No space left on device")));

    // The next file starts a new account.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("next.log")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    health.opened(file.fileName());
    QVERIFY(health.writeLine(file, "#;timestamp;\n"));
    QCOMPARE(health.linesNotWritten(), 0);
    QVERIFY(!health.failing());
    QVERIFY(health.text().isEmpty());
}

// A disk that fills in the middle of a line, and has room again later.
void TestFileWriteHealth::tornLineTakenOut()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("torn.log")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    FileWriteHealth health(QStringLiteral("Log file"));
    health.opened(file.fileName());
    QVERIFY(health.writeLine(file, "0;100;1;\n"));
    {
        FileSizeLimit limit(13);
        QVERIFY(!health.writeLine(file, "1;200;22;\n"));
        QVERIFY(!health.writeLine(file, "2;300;333;\n"));
        QCOMPARE(contents(file.fileName()), QByteArray("0;100;1;\n"));
        // The write is cut short without an error of the file's own.
        QCOMPARE(health.text(), QStringLiteral("Log file cannot be written: only 4 of 11 bytes written (the disk "
                                               "may be full or a file size limit reached). Lines not written: 2"));
    }
    QVERIFY(health.writeLine(file, "3;400;4444;\n"));
    QCOMPARE(contents(file.fileName()), QByteArray("0;100;1;\n3;400;4444;\n"));
    QCOMPARE(health.linesNotWritten(), 2);
    QVERIFY(!health.failing());
    QCOMPARE(health.text(), QStringLiteral("Log file is written again. Lines not written: 2"));
}

void TestFileWriteHealth::openFailed()
{
    QFile file(QStringLiteral("/nonexistent/folder/a.log"));
    QVERIFY(!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    FileWriteHealth health(QStringLiteral("Log file"));
    health.openFailed(file.fileName(), file.errorString());
    QVERIFY(health.failing());
    QVERIFY(!health.writeLine(file, "#;timestamp;\n"));
    QVERIFY(!health.writeLine(file, "0;100;\n"));
    QCOMPARE(health.text(),
             QStringLiteral("Log file could not be opened: %1. Lines not written: 2").arg(file.errorString()));

    // Closed in order (a disconnect): nothing more is counted, and the account stays.
    health.closed();
    QVERIFY(health.writeLine(file, "1;200;\n"));
    QCOMPARE(health.linesNotWritten(), 2);
    QVERIFY(!health.failing());
    QVERIFY(!health.text().isEmpty());
}

void TestFileWriteHealth::label()
{
    FileHealthLabel label;
    FileWriteHealth health(QStringLiteral("Log file"));
    health.opened(QStringLiteral("/dev/full"));
    label.showHealth(health);
    QVERIFY(label.isHidden());

    QFile full(QStringLiteral("/dev/full"));
    QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    health.writeLine(full, "line\n");
    label.showHealth(health);
    QVERIFY(!label.isHidden());
    QCOMPARE(label.text(), health.text());
    // The whole text, which may not fit, and the file.
    QCOMPARE(label.toolTip(), health.text() + QStringLiteral("\n/dev/full"));
}

QTEST_MAIN(TestFileWriteHealth)
#include "tst_filewritehealth.moc"
