// Opening recordings through the window's menu, the file dialog replaced
// by a given path: what each kind of file plots, names and exports, what
// the status bar says, and signals of the CAN-trace table decoded from the
// imported frames.

#include "axistag.h"
#include "dataloggerapp.h"
#include "elidedlabel.h"
#include "windowtestmain.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <qcustomplot.h>

#include <memory>

namespace {

QString fixturePath(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/import/%1").arg(QLatin1String(name));
}

QVector<QPointF> pointsOf(const QCPGraph *graph)
{
    QVector<QPointF> points;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        points.append(QPointF(it->key, it->value));
    return points;
}

// Where the tag markers stand, in the order they were made.
QList<double> tagTimes(const QCustomPlot *plot)
{
    QList<double> times;
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (auto *tracer = qobject_cast<QCPItemTracer *>(plot->item(i)))
            times.append(tracer->position->key());
    }
    return times;
}

} // namespace

class TestWindowImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void candumpOfCanUtils();
    void traceDecodedBySignalRow();
    void signalRowChecks();
    void blackbox();
    void blackboxWithoutLogLines();
    void textLog();
    void textLogAgainstEarlierStart_data();
    void textLogAgainstEarlierStart();
    void unreadableFiles_data();
    void unreadableFiles();
    void damagedFileKeepsWindowWidth();
    void noFileChosen();

private:
    void open(const QString &path);
    QString status() const { return window->statusBar()->currentMessage(); }
    QLabel *problemLabel() const;
    QCustomPlot *plot() const { return window->findChild<QCustomPlot *>(); }
    QCheckBox *channelBox(int channel) const;
    QTableWidget *traceTable() const { return window->findChild<QTableWidget *>(QStringLiteral("canTraceFrames")); }
    void addSignalRow(const QStringList &cells);
    void edit(int row, int column, const QString &text);
    QString copyAs(const char *fixture, const QString &name);
    QString writeFile(const QString &name, const QByteArray &content);

    PortCatalog noPorts{PortCatalog::WithoutSystemPorts};
    std::unique_ptr<RivaZiraroApp> window;
    QTemporaryDir folder;
    QString chosen;
};

void TestWindowImport::init()
{
    forgetWorkbenchState();
    QVERIFY(folder.isValid());
    // The black-box export goes to the working folder.
    QDir::setCurrent(folder.path());
    window = std::make_unique<RivaZiraroApp>(nullptr, noPorts);
    window->setRecordingChooser([this](QWidget *) { return chosen; });
}

void TestWindowImport::cleanup()
{
    window.reset();
    for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
        QFile::remove(folder.filePath(name));
}

void TestWindowImport::open(const QString &path)
{
    chosen = path;
    window->findChild<QAction *>(QStringLiteral("actionOpen_with_Timestamp"))->trigger();
}

QLabel *TestWindowImport::problemLabel() const
{
    for (QLabel *label : window->statusBar()->findChildren<QLabel *>()) {
        if (!label->text().isEmpty() || label->isVisibleTo(window.get()))
            return label;
    }
    return nullptr;
}

QCheckBox *TestWindowImport::channelBox(int channel) const
{
    auto *grid = window->findChild<QGridLayout *>(QStringLiteral("dataSeriesLayout"));
    return qobject_cast<QCheckBox *>(
        grid->itemAtPosition(LoggerChannels::panelRow(channel), LoggerChannels::panelColumn(channel))->widget());
}

// As typed into the cells of a new row, one column after the other.
void TestWindowImport::addSignalRow(const QStringList &cells)
{
    window->findChild<QPushButton *>(QStringLiteral("addCanTrace"))->click();
    const int row = traceTable()->rowCount() - 1;
    for (int column = 0; column < cells.size(); ++column) {
        if (!cells[column].isEmpty())
            edit(row, column, cells[column]);
    }
}

void TestWindowImport::edit(int row, int column, const QString &text)
{
    QAbstractItemModel *model = traceTable()->model();
    model->setData(model->index(row, column), text);
}

QString TestWindowImport::copyAs(const char *fixture, const QString &name)
{
    const QString path = folder.filePath(name);
    QFile::remove(path);
    if (!QFile::copy(fixturePath(fixture), path))
        qFatal("cannot copy %s", fixture);
    return path;
}

QString TestWindowImport::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Written by can-utils' asc2log: its frames go to the store, the plot
// stays as it was.
void TestWindowImport::candumpOfCanUtils()
{
    open(fixturePath("candump-asc2log.candump"));
    QCOMPARE(status(), QStringLiteral("Read candump file. 4 canbus frames; skipped 3 lines: 3 not classic data frames"));
    for (int i = 0; i < plot()->graphCount(); ++i)
        QCOMPARE(plot()->graph(i)->dataCount(), 0);
    QVERIFY(!problemLabel());

    addSignalRow({QStringLiteral("18DAF110"), QStringLiteral("0"), QStringLiteral("16"), QStringLiteral("1"),
                  QString(), QStringLiteral("2")});
    QCOMPARE(pointsOf(plot()->graph(LoggerChannels::Count)), (QVector<QPointF>{{1.0, 0x0201}}));
}

// Frames of a PCAN trace decode into a step curve; the frame length and a
// row that makes no sense act on it at once.
void TestWindowImport::traceDecodedBySignalRow()
{
    open(fixturePath("pcan-v11.trace"));
    QCOMPARE(status(), QStringLiteral("Read candump file. 4 canbus frames; skipped 2 lines: 2 not classic data frames"));
    addSignalRow({QStringLiteral("0x100"), QStringLiteral("0"), QStringLiteral("16"), QStringLiteral("1"), QString(),
                  QStringLiteral("1")});
    QCPGraph *graph = plot()->graph(LoggerChannels::Count);
    QCOMPARE(pointsOf(graph), (QVector<QPointF>{{0, 4660}, {0.5, 4660}, {0.5, 4661}, {1.5, 4661}, {1.5, 0}}));
    QCOMPARE(graph->pen().color(), LoggerChannels::colour(0));

    edit(0, 9, QStringLiteral("2"));
    QCOMPARE(pointsOf(graph), (QVector<QPointF>{{0, 4660}, {0.5, 4660}, {0.5, 4661}}));
    edit(0, 1, QStringLiteral("60"));
    QCOMPARE(graph->dataCount(), 0);
    edit(0, 1, QStringLiteral("0"));
    QCOMPARE(graph->dataCount(), 3);
    edit(0, 5, QStringLiteral("0"));
    QCOMPARE(graph->dataCount(), 0);
}

// Each edit shows its cell; what is no number of the column puts the
// stored value back; rows, signals and graphs grow together.
void TestWindowImport::signalRowChecks()
{
    QTableWidget *table = traceTable();
    QCOMPARE(table->columnCount(), 10);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Frame"));
    QCOMPARE(table->horizontalHeaderItem(9)->text(), QStringLiteral("FrameLength"));
    addSignalRow({});
    addSignalRow({});
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(plot()->graphCount(), LoggerChannels::Count + 2);
    QCOMPARE(plot()->graph(LoggerChannels::Count + 1)->pen().color(), LoggerChannels::colour(1));
    QVERIFY(!table->item(1, 0));

    QStringList texts;
    connect(window.get(), &RivaZiraroApp::addLog, this, [&texts](const QString &text) { texts << text; });
    edit(1, 2, QStringLiteral("abc"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("0"));
    QCOMPARE(texts.first(), QStringLiteral("row: 1, col: 2, val: abc"));
    edit(1, 8, QStringLiteral("0x1F"));
    QCOMPARE(table->item(1, 8)->text(), QStringLiteral("0x1F"));
    edit(1, 3, QStringLiteral("nan"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("0"));
}

// Written by protoc: logger lines plotted on the unit's clock under
// renamed boxes, CAN frames kept and exported to a file of their own,
// which a second import does not overwrite.
void TestWindowImport::blackbox()
{
    open(fixturePath("blackbox.vbx"));
    const QStringList exports = QDir(folder.path()).entryList({QStringLiteral("canbb-*.candump")});
    QCOMPARE(exports.size(), 1);
    QCOMPARE(status(), QStringLiteral("Read log file. 3 log points (10 IN/4 OUT), 5 canbus frames, 1; CAN frames "
                                      "written to %1")
                           .arg(QDir::toNativeSeparators(QDir(folder.path()).absoluteFilePath(exports.first()))));
    QFile exported(folder.filePath(exports.first()));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll().count('\n'), 5);

    QCOMPARE(channelBox(0)->text(), QStringLiteral("In0"));
    QCOMPARE(channelBox(9)->text(), QStringLiteral("In9"));
    QCOMPARE(channelBox(10)->text(), QStringLiteral("Out0"));
    QCOMPARE(channelBox(13)->text(), QStringLiteral("Out3"));
    QCOMPARE(channelBox(14)->text(), LoggerChannels::defaultLabel(14));
    QCOMPARE(pointsOf(plot()->graph(10)), (QVector<QPointF>{{1.0, -1}, {1.5, -5}, {2.0, -9}}));
    QCOMPARE(plot()->graph(14)->dataCount(), 0);

    addSignalRow({QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("16"), QStringLiteral("1"), QString(),
                  QStringLiteral("1")});
    QCOMPARE(pointsOf(plot()->graph(LoggerChannels::Count)),
             (QVector<QPointF>{{1.3, 4660}, {1.4, 4660}, {1.4, 4661}}));

    open(fixturePath("blackbox.vbx"));
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("canbb-*.candump")}).size(), 2);
    QCOMPARE(plot()->graph(0)->dataCount(), 6);
}

// Entries of one kind only: frames and the export, no renaming or points;
// the entry that did not decode is reported and stays in view.
void TestWindowImport::blackboxWithoutLogLines()
{
    open(writeFile(QStringLiteral("entries.vbx"), QByteArray::fromHex("5a02ffff" "5a0810e807201232" "01aa")));
    QVERIFY(status().startsWith(QStringLiteral("Read log file. 0 log points (0 IN/0 OUT), 2 canbus frames, 1; "
                                               "skipped 1 entries that did not decode; CAN frames written to")));
    QCOMPARE(problemLabel()->text(), status());
    QCOMPARE(channelBox(0)->text(), LoggerChannels::defaultLabel(0));
    QCOMPARE(plot()->graph(0)->dataCount(), 0);
}

// The workbench's own log: labels, unset channels hidden, tags, samples
// from the log's first timestamp, nothing past the channel graphs.
void TestWindowImport::textLog()
{
    addSignalRow({});
    QByteArray log = "#;timestamp;Speed;Gear;Oil;x;";
    for (int i = 4; i < 128; ++i)
        log += "x;";
    log += "\n$;-1;Before\n1;4000;10;20;\n$;4500;Hard shift\n2;5000;11;21;";
    for (int i = 2; i < 130; ++i)
        log += QByteArray::number(i) + ';';
    log += "\n";
    open(writeFile(QStringLiteral("session.log"), log));
    QCOMPARE(status(), QStringLiteral("Read text log. 2 samples, 2 tags"));
    QCOMPARE(channelBox(0)->text(), QStringLiteral("Speed"));
    QCOMPARE(channelBox(2)->text(), QStringLiteral("Oil"));
    QVERIFY(channelBox(2)->isChecked());
    QVERIFY(channelBox(3)->isHidden());
    QVERIFY(!channelBox(3)->isChecked());
    QVERIFY(!plot()->graph(3)->visible());
    QCOMPARE(pointsOf(plot()->graph(0)), (QVector<QPointF>{{0, 10}, {1, 11}}));
    QCOMPARE(pointsOf(plot()->graph(1)), (QVector<QPointF>{{0, 20}, {1, 21}}));
    QCOMPARE(plot()->graph(127)->dataCount(), 1);
    QCOMPARE(plot()->graph(LoggerChannels::Count)->dataCount(), 0);

    // Tags in the order of their lines, the tracers in the order made.
    const QList<AxisTag *> tags = plot()->xAxis->findChildren<AxisTag *>();
    QCOMPARE(tags.size(), 2);
    QCOMPARE(tags[0]->text(), QStringLiteral("Before"));
    QCOMPARE(tags[1]->text(), QStringLiteral("Hard shift"));
    QCOMPARE(tagTimes(plot()).value(1), 0.5);
}

// A log opened after another is placed against the first one's start:
// after it, or left of it when older, its tags with its samples.
void TestWindowImport::textLogAgainstEarlierStart_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<QList<double>>("tags");

    QTest::newRow("later log lies after the first start")
        << QByteArray("1;4000;1;\n") << QByteArray("1;5000;2;\n$;5000;Late\n")
        << QVector<QPointF>{{0, 1}, {1, 2}} << QList<double>{1.0};
    QTest::newRow("older log lies left of the first start")
        << QByteArray("1;5000;1;\n") << QByteArray("1;4000;2;\n$;4000;Early\n")
        << QVector<QPointF>{{-1, 2}, {0, 1}} << QList<double>{-1.0};
}

void TestWindowImport::textLogAgainstEarlierStart()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QVector<QPointF>, points);
    QFETCH(QList<double>, tags);
    open(writeFile(QStringLiteral("first.log"), first));
    open(writeFile(QStringLiteral("second.log"), second));
    QCOMPARE(pointsOf(plot()->graph(0)), points);
    QCOMPARE(tagTimes(plot()), tags);
}

// What cannot be opened or read is said so, in view until the next import.
void TestWindowImport::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("status");

    QTest::newRow("missing file") << QString() << QByteArray() << QStringLiteral("Could not open %1: ");
    QTest::newRow("candump of garbage") << QStringLiteral("garbage.candump") << QByteArray("hello\n\nworld\n")
                                        << QStringLiteral("Read candump file. 0 canbus frames; skipped 3 lines: "
                                                          "2 unreadable (first at line 1), 1 blank");
    QTest::newRow("upper-case ending is read as a text log")
        << QStringLiteral("frames.CANDUMP") << QByteArray("(1.0) can0 123#11\n")
        << QStringLiteral("Read text log. 0 samples, 0 tags; skipped 1 line: 1 unreadable (first at line 1)");
    QTest::newRow("black-box file that is text")
        << QStringLiteral("text.vbx") << QByteArray("#;timestamp;x;\n")
        << QStringLiteral("Read log file. 0 log points (0 IN/0 OUT), 0 canbus frames, 0; the file is damaged at "
                          "byte 0, read up to there");
}

void TestWindowImport::unreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    const QString path = name.isEmpty() ? folder.filePath(QStringLiteral("missing.log")) : writeFile(name, content);
    open(path);
    QVERIFY2(this->status().startsWith(status.contains(QLatin1String("%1")) ? status.arg(path) : status),
             qPrintable(this->status()));
    QVERIFY(problemLabel());
    QCOMPARE(problemLabel()->text(), this->status());

    open(fixturePath("pcan-v11.trace"));
    QVERIFY(!problemLabel());
}

// The result of a damaged black-box file names the export's full path,
// here wider than the desktop: it shows what fits beside the messages, the
// whole in its tooltip, and the window stays as narrow as it may be.
void TestWindowImport::damagedFileKeepsWindowWidth()
{
    const QString deep = folder.filePath(QStringLiteral("a folder whose name alone takes half the width of a desktop"));
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(QDir::setCurrent(deep));
    window->resize(1600, 900);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const int minimumHint = window->minimumSizeHint().width();
    const int minimum = window->minimumWidth();

    open(writeFile(QStringLiteral("damaged.vbx"), QByteArray("#;timestamp;x;\n")));
    QVERIFY(status().contains(QLatin1String("the file is damaged")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(window->minimumSizeHint().width(), minimumHint);
    QCOMPARE(window->minimumWidth(), minimum);
    QCOMPARE(window->width(), 1600);

    auto *label = qobject_cast<ElidedLabel *>(problemLabel());
    QVERIFY(label);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), status());
    QCOMPARE(label->toolTip(), status());
    const QString shown = label->shownText();
    QVERIFY2(shown.endsWith(QChar(0x2026)) && status().startsWith(shown.chopped(1)), qPrintable(shown));
    QVERIFY(label->mapTo(window.get(), QPoint(label->width(), 0)).x() <= window->width());
    // The messages keep room left of the labels.
    int messageRoom = window->statusBar()->width();
    for (const QLabel *permanent : window->statusBar()->findChildren<QLabel *>()) {
        if (permanent->isVisible())
            messageRoom = qMin(messageRoom, permanent->x());
    }
    QVERIFY2(messageRoom >= window->statusBar()->width() / 3, qPrintable(QString::number(messageRoom)));
}

void TestWindowImport::noFileChosen()
{
    emit window->addLog(QStringLiteral("before"));
    open(QString());
    QCOMPARE(status(), QStringLiteral("before"));
}

WINDOW_TEST_MAIN(TestWindowImport)
#include "tst_windowimport.moc"
