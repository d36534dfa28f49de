// The window's panels against the simulated unit: tags from keys and from
// tuning, tags of a recording opened beside a session, the virtual inputs,
// the PID panel and the calibration start, the fault counter and list, the
// live CAN dump and the configuration read at connect.

#include "axistag.h"
#include "candumpline.h"
#include "damagedframes.h"
#include "filesizelimit.h"
#include "simunitconfig.h"
#include "simframecodec.h"
#include "simunitlabels.h"
#include "textlogformat.h"
#include "windowrig.h"
#include "windowtestmain.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>

#include <functional>

// Registering std::function as a metatype lets the damage columns of the data functions below hold
// a callable, which QFETCH then copies out by that exact type.
Q_DECLARE_METATYPE(std::function<QByteArray(QByteArray)>)

namespace {

QString unitFolder(const char *kind)
{
    // Every test's unit reports the serial SIM0001, so its files land under VEK/<kind>/SIM0001 in
    // the home folder, with kind being "logs" or "backup"; forgetWorkbenchState in init runs
    // before each test.
    return QDir::home().filePath(QStringLiteral("VEK/%1/SIM0001").arg(QLatin1String(kind)));
}

QStringList filesIn(const char *kind, const QString &pattern)
{
    // Only plain files matching the pattern count, sorted by name, so a subfolder or a file of
    // another pattern never appears.
    return QDir(unitFolder(kind)).entryList({pattern}, QDir::Files, QDir::Name);
}

// The CAN dump files in the unit's folder, oldest first, as full paths.
QStringList dumpFiles()
{
    // The names come out in QDir::Name order and are joined onto the logs folder; with no dump
    // file the list is empty, so first() must only follow a wait for size one.
    QStringList paths;
    for (const QString &name : filesIn("logs", QStringLiteral("can-*.candump")))
        paths.append(QDir(unitFolder("logs")).filePath(name));
    return paths;
}

// A payload's size on the wire, the frame's length included, once answered.
int framedSize(const QByteArray &segment)
{
    // The segment is wrapped in a version-1 ReadConfiguration answer exactly as the unit would
    // send it, so ByteSizeLong gives the serialized length of that answer.
    Response response;
    response.set_version(1);
    response.mutable_readconfiguration()->set_data(segment.toStdString());
    // The 4 added are the bytes in front of the message in a frame, the same 4 that the damage
    // lambdas below skip before calling ParseFromArray.
    return int(response.ByteSizeLong()) + 4;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing log or dump compares as no content
    // rather than failing here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList linesOf(const QString &path)
{
    // Because every written line ends in '\n', split leaves one empty string after the last line;
    // removing it gives the finished lines only, and a trailing piece with no newline yet is
    // dropped too.
    QStringList lines = QString::fromUtf8(contentOf(path)).split(QLatin1Char('\n'));
    // For an empty or missing file split yields a single empty string, so removeLast leaves an
    // empty list rather than failing.
    lines.removeLast();
    return lines;
}

Response loggerData(quint32 seqNo, quint32 timestamp)
{
    Response response;
    response.set_version(1);
    response.mutable_loggerdata()->set_seqno(seqNo);
    response.mutable_loggerdata()->set_timestamp(timestamp);
    // One channel value of 1 per sample; damagedStreamAnswerDropped builds its expected log lines
    // from the same {1}.
    response.mutable_loggerdata()->add_data(1);
    return response;
}

QByteArray frameOf(const Response &response)
{
    // The serialized answer goes through the same frame encoding the simulated unit uses, so the
    // result can be written raw to the link or handed to lostByteStillReads.
    return SimFrameCodec::encode(QByteArray::fromStdString(response.SerializeAsString()));
}

Response canFrame(quint32 msgId, const QByteArray &data)
{
    Response response;
    response.set_version(1);
    CandumpResp *frame = response.mutable_candump();
    // Every frame built here carries the same timestamp and an extended identifier; only the id
    // and the data tell two of them apart.
    frame->set_timestamp(1500);
    frame->set_msgid(msgId);
    frame->set_isextended(true);
    frame->set_data(data.toStdString());
    return response;
}


// The texts of a log's tag lines.
QStringList tagLineTexts(const QStringList &lines)
{
    QStringList texts;
    for (const QString &line : lines) {
        // Tag lines start with "$;" and put the time in the second field; section from field 2 on
        // keeps the rest whole, so "$;900;a;b" gives "a;b".
        if (line.startsWith(QLatin1String("$;")))
            texts.append(line.section(QLatin1Char(';'), 2));
    }
    return texts;
}

struct Tag {
    QString text;
    double seconds;
};

QList<Tag> tagsOn(QCustomPlot *plot)
{
    QList<Tag> tags;
    QList<QCPItemTracer *> tracers;
    // Tracers are collected in item order and then paired by index with the AxisTag children of
    // the x axis, so the i-th tag text is read at the i-th tracer's key; with unequal counts only
    // the shorter length is returned.
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (auto *tracer = qobject_cast<QCPItemTracer *>(plot->item(i)))
            tracers.append(tracer);
    }
    const QList<AxisTag *> axisTags = plot->xAxis->findChildren<AxisTag *>();
    for (int i = 0; i < axisTags.size() && i < tracers.size(); ++i)
        tags.append({axisTags[i]->text(), tracers[i]->position->key()});
    return tags;
}

struct Rig : WindowRig {
    bool connect() const
    {
        // The virtual inputs' segment is read last.
        return connectUnit()
            && QTest::qWaitFor([this] { return channelBox(127)->text() != LoggerChannels::defaultLabel(127); });
    }

    // A passive run: the log is open and samples come only when a test sends them.
    bool startPassiveLog() const
    {
        // Passing true starts the passive run; exactly one .log file in the unit's folder is the
        // sign the log is open.
        startLogging(0, true);
        return QTest::qWaitFor([] { return filesIn("logs", QStringLiteral("*.log")).size() == 1; });
    }

    // With no log yet, value(0) is an empty name and the path is the logs folder itself, which
    // linesOf then reads as empty.
    QString logPath() const { return QDir(unitFolder("logs")).filePath(filesIn("logs", QStringLiteral("*.log")).value(0)); }

    QCheckBox *channelBox(int channel) const
    {
        // The panel row and column of a channel come from LoggerChannels, so the box is found by
        // its place in the grid rather than by name.
        auto *grid = child<QGridLayout>("dataSeriesLayout");
        return qobject_cast<QCheckBox *>(
            grid->itemAtPosition(LoggerChannels::panelRow(channel), LoggerChannels::panelColumn(channel))->widget());
    }

    QSlider *slider(int index) const
    {
        // value(index) gives a null pointer for an index past the last slider, which
        // QVERIFY(target) in tagKeys would catch.
        return child<QWidget>("virtualInputsWidget")->findChildren<QSlider *>().value(index);
    }
};

} // namespace

class TestWindowPanels : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void tagKeys_data();
    void tagKeys();
    void tagBeforeSamples();
    void tagDrawnWithoutSamples_data();
    void tagDrawnWithoutSamples();
    void importedTagsStayOutOfLog_data();
    void importedTagsStayOutOfLog();
    void virtualInput();
    void pidPanel();
    void pidAnswerOutOfRange();
    void calibration();
    void faults();
    void candump();
    void candumpTwiceInOneSecond();
    void candumpFileCannotBeOpened();
    void candumpWriteCutShort();
    void candumpBurst();
    void configurationAtConnect();
    void backupCannotBeWritten();
    void damagedConfiguration_data();
    void damagedConfiguration();
    void damagedStreamAnswerDropped_data();
    void damagedStreamAnswerDropped();
    void damagedReadAskedAgain_data();
    void damagedReadAskedAgain();
};

void TestWindowPanels::init()
{
    // Each test starts from a forgotten workbench state, so files and settings of one test do not
    // steer the next.
    forgetWorkbenchState();
}

void TestWindowPanels::tagKeys_data()
{
    // focus names the widget that takes the key: empty means the window itself, "slider" means
    // slider 4, and any other text is a child's object name; an empty tag means the key must add
    // no tag.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("tag");
    QTest::newRow("T on the window") << "" << int(Qt::Key_T) << int(Qt::NoModifier) << "Clutch slip";
    QTest::newRow("Shift+T on a check box") << "passiveRivaziraro" << int(Qt::Key_T) << int(Qt::ShiftModifier)
                                            << "Clutch slip";
    QTest::newRow("Up on a slider") << "slider" << int(Qt::Key_Up) << int(Qt::NoModifier) << "High";
    QTest::newRow("Down on a slider") << "slider" << int(Qt::Key_Down) << int(Qt::NoModifier) << "Low";
    QTest::newRow("7 on a button") << "startLogging" << int(Qt::Key_7) << int(Qt::NoModifier) << "7";
    QTest::newRow("F4 on a combo box") << "channelCount" << int(Qt::Key_F4) << int(Qt::NoModifier) << "Very Hard";
    QTest::newRow("Q tags nothing") << "" << int(Qt::Key_Q) << int(Qt::NoModifier) << "";
    QTest::newRow("Left tags nothing") << "slider" << int(Qt::Key_Left) << int(Qt::NoModifier) << "";
    // A digit typed into a spin box is input for the box, so it must not become a tag even though
    // the same digit on a button does.
    QTest::newRow("digit typed into a spin box") << "PidIdValue" << int(Qt::Key_7) << int(Qt::NoModifier) << "";
}

// Samples at 400 and 900 ms, so a tag sits at 0.5 s.
void TestWindowPanels::tagKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, tag);
    Rig rig;
    QVERIFY(rig.connect());
    QVERIFY(rig.startPassiveLog());
    rig.unit.sendResponse(loggerData(1, 400));
    rig.unit.sendResponse(loggerData(2, 900));
    // Three lines are the header plus the two samples; clearReceived then empties the unit's list
    // so the count of virtual input requests at the end covers only the key press.
    QTRY_COMPARE(linesOf(rig.logPath()).size(), 3);
    rig.unit.clearReceived();

    // The same key goes to different widgets per row, so the test shows the tag comes from the
    // window and not from whichever widget has focus.
    QWidget *target = focus.isEmpty() ? rig.window.get()
        : focus == QLatin1String("slider") ? rig.slider(4)
                                           : rig.child<QWidget>(focus.toLatin1().constData());
    QVERIFY(target);
    // Slider 4's value and the check box's state are taken before the key so the checks after it
    // can show the key changed neither.
    const int sliderValue = rig.slider(4)->value();
    const bool checked = rig.child<QCheckBox>("passiveRivaziraro")->isChecked();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    const QList<Tag> tags = tagsOn(rig.plot());
    const QStringList lines = linesOf(rig.logPath());
    if (tag.isEmpty()) {
        QCOMPARE(tags.size(), 0);
        QCOMPARE(lines.size(), 3);
    } else {
        QCOMPARE(tags.size(), 1);
        QCOMPARE(tags[0].text, tag);
        // The plot counts time from the first sample: (900 - 400) / 1000 gives 0.5 s, while the
        // log line uses the newest sample's raw timestamp, 900.
        QCOMPARE(tags[0].seconds, 0.5);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.last(), QStringLiteral("$;900;") + tag);
    }
    // A tag key never moves a slider, so never sends a virtual input.
    QCOMPARE(rig.slider(4)->value(), sliderValue);
    QCOMPARE(rig.child<QCheckBox>("passiveRivaziraro")->isChecked(), checked);
    // A short wait gives a queued virtual input request time to reach the unit before its count is
    // checked for zero.
    QTest::qWait(50);
    QCOMPARE(rig.requests(Command::kVirtualInputSet).size(), 0);
}

// Without a sample the tag sits at time 0 and its line says -1; the log
// keeps a ';' of the text from adding a field.
void TestWindowPanels::tagBeforeSamples()
{
    Rig rig;
    QVERIFY(rig.connect());
    QVERIFY(rig.startPassiveLog());
    // Both presses of X are logged, so the same tag twice makes two lines rather than one.
    QTest::keyClick(rig.window.get(), Qt::Key_X);
    QTest::keyClick(rig.window.get(), Qt::Key_X);
    const QList<Tag> tags = tagsOn(rig.plot());
    QCOMPARE(tags.size(), 2);
    QCOMPARE(tags[1].text, QStringLiteral("Disregard"));
    QCOMPARE(tags[1].seconds, 0.0);
    // mid(1) skips the header; with no sample yet each tag line carries -1 as its time.
    QCOMPARE(linesOf(rig.logPath()).mid(1), QStringList({"$;-1;Disregard", "$;-1;Disregard"}));

    // After a disconnect the log is closed: tags go to the plot only.
    rig.click("pushButton_2");
    // After the disconnect the H tag still reaches the plot, making three, while the log keeps its
    // header and the two earlier tag lines.
    QTest::keyClick(rig.window.get(), Qt::Key_H);
    QCOMPARE(tagsOn(rig.plot()).size(), 3);
    QCOMPARE(linesOf(rig.logPath()).size(), 3);
}

// A tag shows on the screen at the next refresh also while no samples come
// to redraw the plot.
void TestWindowPanels::tagDrawnWithoutSamples_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("source");
    QTest::newRow("key before the first sample") << "passive" << "key";
    QTest::newRow("virtual input while disconnected") << "disconnected" << "slider";
    QTest::newRow("PID set after Stop") << "stopped" << "pid";
}

void TestWindowPanels::tagDrawnWithoutSamples()
{
    QFETCH(QString, state);
    QFETCH(QString, source);
    Rig rig;
    // The window is sized and shown so that grab renders a real picture of the plot, which the
    // comparisons below need.
    rig.window->resize(900, 700);
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    if (state == QLatin1String("passive")) {
        QVERIFY(rig.connect());
        QVERIFY(rig.startPassiveLog());
    } else if (state == QLatin1String("stopped")) {
        QVERIFY(rig.connect());
        // Twenty is set as the refresh rate before an active run; after Stop the wait of 300 ms
        // lets answers still on the way arrive before the plot's picture is taken.
        rig.child<QSpinBox>("refreshRate")->setValue(20);
        rig.startLogging(0, false);
        QTRY_VERIFY(linesOf(rig.logPath()).size() >= 3);
        rig.click("stopLogging");
        QTest::qWait(300);
    }
    // Two grabs 100 ms apart must be equal, which shows nothing else is redrawing the plot; any
    // change after the tag is then the tag's own.
    const QImage before = rig.plot()->grab().toImage();
    QTest::qWait(100);
    QCOMPARE(rig.plot()->grab().toImage(), before);

    if (source == QLatin1String("key"))
        QTest::keyClick(rig.window.get(), Qt::Key_H);
    else if (source == QLatin1String("slider"))
        rig.slider(0)->setValue(300);
    else
        rig.click("pidSetButton");
    // The tag is in the plot's items at once, while the picture may only change at the next
    // refresh, hence the retried compare.
    QCOMPARE(tagsOn(rig.plot()).size(), 1);
    QTRY_VERIFY(rig.plot()->grab().toImage() != before);
}

void TestWindowPanels::importedTagsStayOutOfLog_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("while logging") << false;
    QTest::newRow("after Stop, still connected") << true;
}

// A recording opened beside a session draws its tags on the plot; the
// session's log, still open, takes only the user's own tags.
void TestWindowPanels::importedTagsStayOutOfLog()
{
    QFETCH(bool, stopped);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString recording = folder.filePath(QStringLiteral("earlier.log"));
    QFile file(recording);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The recording holds a header, two samples at 4000 and 4500 and three tag lines, two of them
    // at the same time 4500.
    file.write("#;timestamp;Speed;\n1;4000;10;\n$;4000;Recorded start\n2;4500;11;\n$;4500;Recorded shift\n"
               "$;4500;Recorded end\n");
    file.close();

    Rig rig;
    // The chooser returns the prepared path in place of asking the user, so the open action reads
    // that file without a dialog.
    rig.window->setRecordingChooser([&recording](QWidget *) { return recording; });
    QVERIFY(rig.connect());
    rig.child<QSpinBox>("refreshRate")->setValue(20);
    rig.startLogging(0, false);
    QTRY_VERIFY(linesOf(rig.logPath()).size() >= 3);
    if (stopped) {
        rig.click("stopLogging");
        // After Stop the test waits for the stop request itself, so the open comes while still
        // connected with the log open.
        QTRY_COMPARE(rig.requests(Command::kLoggerStop).size(), 1);
    }

    rig.child<QAction>("actionOpen_with_Timestamp")->trigger();
    QCOMPARE(rig.status(), QStringLiteral("Read text log. 2 samples, 3 tags"));
    QStringList drawn;
    for (const Tag &tag : tagsOn(rig.plot()))
        drawn.append(tag.text);
    QCOMPARE(drawn, QStringList({"Recorded start", "Recorded shift", "Recorded end"}));
    // None of the three imported tags is written to the running session's log, in either row.
    QCOMPARE(tagLineTexts(linesOf(rig.logPath())), QStringList());

    QTest::keyClick(rig.window.get(), Qt::Key_H);
    // The user's own key tag after the import is the only tag line the log takes.
    QCOMPARE(tagLineTexts(linesOf(rig.logPath())), QStringList{"Hard shift"});
}

// The slider labelled 3 sets virtual input 2.
void TestWindowPanels::virtualInput()
{
    Rig rig;
    QVERIFY(rig.connect());
    QVERIFY(rig.startPassiveLog());
    // A sample at 1000 gives the log a time for the tag line that setting the slider writes.
    rig.unit.sendResponse(loggerData(1, 1000));
    QTRY_COMPARE(linesOf(rig.logPath()).size(), 2);

    // Slider index 2 sends virtual input 2; the tag and the log line carry the same id and value
    // as the request.
    rig.slider(2)->setValue(512);
    QCOMPARE(rig.status(), QStringLiteral("Set VI 2 to 512"));
    QTRY_COMPARE(rig.requests(Command::kVirtualInputSet).size(), 1);
    const VirtualInputSet request = rig.requests(Command::kVirtualInputSet).first().virtualinputset();
    QCOMPARE(request.virtualinputid(), 2u);
    QCOMPARE(request.virtualinputvalue(), 512);
    QCOMPARE(tagsOn(rig.plot()).last().text, QStringLiteral("VI2=512"));
    QCOMPARE(linesOf(rig.logPath()).last(), QStringLiteral("$;1000;VI2=512"));

    // Every step sends, also the last slider's.
    rig.slider(11)->setValue(1024);
    // 1024 then one single step down gives 1023, and both values are sent, so there are three
    // requests in all with the earlier 512.
    rig.slider(11)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QTRY_COMPARE(rig.requests(Command::kVirtualInputSet).size(), 3);
    QCOMPARE(rig.requests(Command::kVirtualInputSet).last().virtualinputset().virtualinputid(), 11u);
    QCOMPARE(rig.requests(Command::kVirtualInputSet).last().virtualinputset().virtualinputvalue(), 1023);
    QCOMPARE(rig.status(), QStringLiteral("Set VI 11 to 1023"));
}

void TestWindowPanels::pidPanel()
{
    Rig rig;
    QVERIFY(rig.connect());
    QVERIFY(rig.startPassiveLog());
    rig.child<QSpinBox>("PidIdValue")->setValue(3);
    // The panel takes 1.99 and -0.5, but the request carries 1 and 0, so the values sent are cut
    // toward zero rather than rounded, while the tag text keeps the decimals as typed.
    rig.child<QDoubleSpinBox>("PValue")->setValue(1.99);
    rig.child<QDoubleSpinBox>("IValue")->setValue(-0.5);
    rig.child<QDoubleSpinBox>("DValue")->setValue(0);
    rig.child<QSpinBox>("MinValue")->setValue(-100);
    rig.child<QSpinBox>("MaxValue")->setValue(100);

    rig.click("pidSetButton");
    QCOMPARE(tagsOn(rig.plot()).last().text, QStringLiteral("PID3(1.99/-0.5/0/-100/100)"));
    // The passive log has no sample yet, so the PID tag line carries -1 like the key tags in
    // tagBeforeSamples.
    QCOMPARE(linesOf(rig.logPath()).last(), QStringLiteral("$;-1;PID3(1.99/-0.5/0/-100/100)"));
    QTRY_COMPARE(rig.status(), QStringLiteral("Pid 3 parameters changed"));
    const PidTunerSetPidReq set = rig.requests(Command::kPidTunerSet).value(0).pidtunerset();
    QCOMPARE(set.pidid(), 3u);
    QCOMPARE(set.p(), 1);
    QCOMPARE(set.i(), 0);
    QCOMPARE(set.d(), 0);
    QCOMPARE(set.lowlimit(), -100);
    QCOMPARE(set.highlimit(), 100);

    // The unit gives back what it stored.
    rig.child<QDoubleSpinBox>("PValue")->setValue(50);
    rig.click("pidReadButton");
    QTRY_COMPARE(rig.status(), QStringLiteral("Received PID parameters"));
    QCOMPARE(rig.requests(Command::kPidTunerGet).value(0).pidtunerget().pidid(), 3u);
    QCOMPARE(rig.child<QDoubleSpinBox>("PValue")->value(), 1.0);
    QCOMPARE(rig.child<QDoubleSpinBox>("IValue")->value(), 0.0);
    QCOMPARE(rig.child<QSpinBox>("MinValue")->value(), -100);
    QCOMPARE(rig.child<QSpinBox>("MaxValue")->value(), 100);

    // After the reset a second read is needed to see the unit's reset values; the wait for two get
    // requests makes sure the compare is against that second answer.
    rig.click("resetPidButton");
    QTRY_COMPARE(rig.status(), QStringLiteral("Pid 3 reset"));
    QCOMPARE(rig.requests(Command::kPidTunerReset).value(0).pidtunerreset().pidid(), 3u);
    rig.click("pidReadButton");
    QTRY_COMPARE(rig.requests(Command::kPidTunerGet).size(), 2);
    QTRY_COMPARE(rig.child<QDoubleSpinBox>("PValue")->value(), 130.0);
    QCOMPARE(rig.child<QDoubleSpinBox>("IValue")->value(), 23.0);
    QCOMPARE(rig.child<QDoubleSpinBox>("DValue")->value(), 5.0);
    QCOMPARE(rig.child<QSpinBox>("MinValue")->value(), -1000);
    QCOMPARE(rig.child<QSpinBox>("MaxValue")->value(), 1000);
}

// An answer the panel cannot show as it is: an identifier above 99, far
// above the int range too, and a negative D.
void TestWindowPanels::pidAnswerOutOfRange()
{
    Rig rig;
    QVERIFY(rig.connect());
    Response response;
    response.set_version(1);
    PidTunerGetPidResp *answer = response.mutable_pidtunerget();
    // An id of 0xFFFFFFF0 fits neither the spin box nor int; the panel shows 99, its top, while P
    // keeps -7 and the negative D shows as 0.
    answer->set_pidid(0xFFFFFFF0u);
    answer->set_p(-7);
    answer->set_d(-5);
    rig.unit.sendResponse(response);
    QTRY_COMPARE(rig.status(), QStringLiteral("Received PID parameters"));
    QCOMPARE(rig.child<QSpinBox>("PidIdValue")->value(), 99);
    QCOMPARE(rig.child<QDoubleSpinBox>("PValue")->value(), -7.0);
    QCOMPARE(rig.child<QDoubleSpinBox>("DValue")->value(), 0.0);
}

void TestWindowPanels::calibration()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.click("calibrationStart");
    QTRY_COMPARE(rig.status(), QStringLiteral("Adptation start response"));
    QCOMPARE(rig.requests(Command::kCalibrationStart).size(), 1);
    // The start request asks for full adaptation; FullAdaptation is the only mode this test
    // checks.
    QCOMPARE(rig.requests(Command::kCalibrationStart).first().calibrationstart().calibrationmode(), FullAdaptation);

    using Status = DriverCalibrationStatusResp;
    const QList<QPair<Status::CalibrationStatus, QString>> answers{{Status::OutputAdaptation, "Adptation Busy"},
                                                                   {Status::Idle, "Adptation Idle"},
                                                                   {Status::ControlerWaiting, "Adptation Busy"}};
    // Each status is sent on its own and its text waited for before the next, so a later answer
    // cannot hide an earlier one; the expected texts are matched exactly as the window spells
    // them.
    for (const auto &[status, text] : answers) {
        Response response;
        response.set_version(1);
        response.mutable_calibrationstatus()->set_status(status);
        rig.unit.sendResponse(response);
        QTRY_COMPARE(rig.status(), text);
    }
}

// The simulated unit's five faults, one of which is inactive.
void TestWindowPanels::faults()
{
    Rig rig;
    QVERIFY(rig.connect());
    auto *button = rig.child<QPushButton>("faultStatus");
    // Before the passive log starts the counter shows 0/0; the unit's faults arrive only once
    // logging runs, giving 4/1.
    QCOMPARE(button->text(), QStringLiteral("Faults: 0/0"));
    QVERIFY(rig.startPassiveLog());
    QTRY_COMPARE(button->text(), QStringLiteral("Faults: 4/1"));

    FaultsDisplay *list = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The faults list is a top-level widget found by object name; if several matched, the last
        // in the list would be taken.
        if (widget->objectName() == QLatin1String("FaultsDisplay"))
            list = qobject_cast<FaultsDisplay *>(widget);
    }
    QVERIFY(list);
    QVERIFY(list->isHidden());
    button->click();
    QVERIFY(!list->isHidden());
    // A second click leaves the list shown rather than hiding it again, and opening it sends no
    // fault request.
    button->click();
    QVERIFY(!list->isHidden());
    QTest::qWait(50);
    QCOMPARE(rig.requests(Command::kFaultGetFaults).size(), 0);

    // Only the refresh button asks the unit for its faults, and the table then fills with its five
    // rows.
    list->findChild<QPushButton *>(QStringLiteral("refreshButton"))->click();
    auto *table = list->findChild<QTableWidget *>();
    QTRY_COMPARE(table->rowCount(), 5);
    const QList<QStringList> rows{{"Warning", "Continuous", "17", "4102", "3", "Unable to synchtonize gear hi"},
                                  {"Fault", "Inactive", "2", "257", "5", "ADC Input value lower than expected"},
                                  {"Fault", "Intermitten", "4", "785", "0", "Power supply voltage too low"},
                                  {"Fault", "RunFault", "17", "65535", "1", "No shifter fork movement"},
                                  {"Fault", "-", "5", "16", "7", "-"}};
    for (int row = 0; row < rows.size(); ++row) {
        QStringList cells;
        for (int column = 0; column < 6; ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            // Cells without an item read as "-", which is how the last row's missing status and
            // text are matched.
            cells.append(item ? item->text() : QStringLiteral("-"));
        }
        QCOMPARE(cells, rows[row]);
    }
}

// Every frame the unit sends is one line that can-utils reads; the clock
// crosses 2^31 ms, which the unit hands over as a negative number.
void TestWindowPanels::candump()
{
    // 0x7FFFFF00 is 256 ms below 2^31, so with 50 added per call the sixth reading is past it:
    // 0x7FFFFF00 + 300 = 0x8000002C.
    quint32 clock = 0x7FFFFF00u;
    Rig rig;
    rig.unit.setClock([&clock] { return clock += 50; });
    QVERIFY(rig.connect());
    rig.click("candump");
    QTRY_COMPARE(dumpFiles().size(), 1);
    const QString file = dumpFiles().first();
    // The file name must be "can-", four digits, dot, two digits, dot, two digits, a dash, six
    // digits and ".candump", with nothing before or after.
    QVERIFY(QFileInfo(file).fileName().contains(QRegularExpression(QStringLiteral("^can-\\d{4}\\.\\d\\d\\.\\d\\d-\\d{6}\\.candump$"))));
    QTRY_VERIFY(rig.unit.sentCanFrames().size() >= 12);
    // Silencing the unit freezes its sent list, so the count of lines in the file can be waited
    // for against a fixed number.
    rig.unit.setSilent(true);
    const QList<CandumpResp> sent = rig.unit.sentCanFrames();
    QTRY_COMPARE(linesOf(file).size(), sent.size());

    const QStringList lines = linesOf(file);
    for (int k = 0; k < sent.size(); ++k) {
        // Each line is parsed back and its bus, id, length and data bytes compared with the frame
        // the unit sent at the same index, so order matters too.
        const CandumpLine::Parsed parsed = CandumpLine::parseLine(lines[k].toUtf8());
        QCOMPARE(parsed.kind, CandumpLine::Kind::DataFrame);
        QCOMPARE(quint32(parsed.bus), sent[k].canid());
        QCOMPARE(quint32(parsed.frame.id), sent[k].msgid());
        QCOMPARE(parsed.frame.dataLength, int(sent[k].data().size()));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(parsed.frame.data.data()), parsed.frame.dataLength),
                 QByteArray::fromStdString(sent[k].data()));
        // The text before the first dot is the timestamp divided by 1000 with integer division,
        // the whole seconds.
        QVERIFY(lines[k].startsWith(QStringLiteral("(%1.").arg(sent[k].timestamp() / 1000)));
        // Extended identifiers take eight digits, standard ones three.
        QCOMPARE(lines[k].section(QLatin1Char(' '), 2).section(QLatin1Char('#'), 0, 0).size(),
                 sent[k].isextended() ? 8 : 3);
    }
    const CandumpResp &last = sent.last();
    QTRY_COMPARE(rig.canFrameCounter(), QStringLiteral("Received can frame #%1")
                               .arg(QString::fromLatin1(CandumpLine::idText(last.msgid(), last.isextended()))));

    const QString log2asc = QStandardPaths::findExecutable(QStringLiteral("log2asc"));
    // Without log2asc on the path the rest is skipped, not failed; the checks above still ran.
    if (log2asc.isEmpty())
        QSKIP("log2asc (can-utils) is not installed");
    QProcess convert;
    convert.start(log2asc, {QStringLiteral("-I"), file, QStringLiteral("can0"), QStringLiteral("can1")});
    QVERIFY(convert.waitForFinished(10000));
    QCOMPARE(convert.exitStatus(), QProcess::NormalExit);
    QCOMPARE(convert.exitCode(), 0);
    const QStringList asc = QString::fromUtf8(convert.readAllStandardOutput()).split(QLatin1Char('\n'));
    // log2asc must print one line with " Rx " for each frame sent, so every dump line is one it
    // accepts.
    QCOMPARE(asc.filter(QStringLiteral(" Rx ")).size(), sent.size());
}

// The second dump starts a file beside the first and leaves the first as it was.
void TestWindowPanels::candumpTwiceInOneSecond()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.click("candump");
    QTRY_COMPARE(dumpFiles().size(), 1);
    const QString first = dumpFiles().first();
    // At least two lines show the first dump is running before the second start; the first file
    // may still grow until it is closed, so only its beginning is compared.
    QTRY_VERIFY(linesOf(first).size() >= 2);
    const QByteArray before = contentOf(first);
    rig.click("candump");
    QTRY_COMPARE(dumpFiles().size(), 2);
    QCOMPARE(rig.requests(Command::kCandumpStart).size(), 2);
    QVERIFY(contentOf(first).startsWith(before));
    const QString second = dumpFiles().last();
    QTRY_VERIFY(linesOf(second).size() >= 2);
    // Once the second file has lines, the first must stay unchanged over the next 100 ms, showing
    // it no longer takes frames.
    const QByteArray closed = contentOf(first);
    QTest::qWait(100);
    QCOMPARE(contentOf(first), closed);
}

// A burst of frames is written line by line, while the frame counter follows
// the screen, naming the newest frame, and the message stays as it was.
void TestWindowPanels::candumpBurst()
{
    Rig rig;
    QVERIFY(rig.connect());
    // With the unit silent, its own frames stay out of the file; the start answer is sent by hand
    // so the dump file is opened.
    rig.unit.setSilent(true);
    rig.click("candump");
    Response started;
    started.set_version(1);
    started.mutable_candumpstart();
    rig.unit.sendResponse(started);
    QTRY_COMPARE(dumpFiles().size(), 1);
    const QString file = dumpFiles().first();

    constexpr int Frames = 500;
    QList<QByteArray> burst;
    for (int k = 0; k < Frames; ++k) {
        Response frame;
        frame.set_version(1);
        // Frames are standard ones with id and timestamp equal to their index 0 to 499; they are
        // serialized without a frame, and sendFrames is handed the whole list at once.
        frame.mutable_candump()->set_timestamp(quint32(k));
        frame.mutable_candump()->set_msgid(quint32(k));
        burst.append(QByteArray::fromStdString(frame.SerializeAsString()));
    }
    // The spy starts after "Candump started" is shown, so any message change during the burst
    // would be counted.
    QSignalSpy messages(rig.window->statusBar(), &QStatusBar::messageChanged);
    rig.unit.sendFrames(burst);
    QTRY_COMPARE(linesOf(file).size(), Frames);
    QTRY_COMPARE(rig.canFrameCounter(), QStringLiteral("Received can frame #%1").arg(QString::fromLatin1(CandumpLine::idText(Frames - 1, false))));
    QCOMPARE(messages.size(), 0);
    QCOMPARE(rig.status(), QStringLiteral("Candump started"));
}

void TestWindowPanels::candumpFileCannotBeOpened()
{
    Rig rig;
    // A plain file put where the unit's logs folder should be means no dump file can be made in
    // it.
    QVERIFY(QDir::home().mkpath(QStringLiteral("VEK/logs")));
    QFile obstacle(unitFolder("logs"));
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    QVERIFY(rig.connect());
    QVERIFY(rig.notices().isEmpty());
    rig.click("candump");
    const QString notice = QStringLiteral("CAN dump file could not be opened: no file can be made in this folder. "
                                          "Lines not written: %1");
    QTRY_COMPARE(rig.notices().size(), 1);
    // notice.arg(QString()) leaves the text ending just before the count, so this matches whatever
    // number of lines not written follows.
    QVERIFY2(rig.notices().first().startsWith(notice.arg(QString())), qPrintable(rig.notices().first()));
    // Frames keep coming and are counted beside the notice, which counts them too.
    QTRY_VERIFY(rig.canFrameCounter().startsWith(QStringLiteral("Received can frame #")));
    // The notice must move off a count of 0, showing the frames that keep coming are counted in
    // it.
    QTRY_VERIFY(rig.notices() != QStringList{notice.arg(0)});
    QCOMPARE(rig.notices().size(), 1);
    QVERIFY(rig.notices().first().startsWith(notice.arg(QString())));

    // With the obstacle gone, a new start makes the file and the notice is taken away.
    QVERIFY(obstacle.remove());
    rig.click("candump");
    QTRY_COMPARE(dumpFiles().size(), 1);
    QTRY_VERIFY(rig.notices().isEmpty());
}

// A nearly full disk cuts a frame's line short: the notice says so rather
// than "Unknown error".
void TestWindowPanels::candumpWriteCutShort()
{
    Rig rig;
    QVERIFY(rig.connect());
    rig.click("candump");
    QTRY_COMPARE(dumpFiles().size(), 1);
    const QString file = dumpFiles().first();
    QTRY_VERIFY(linesOf(file).size() >= 2);
    {
        // FileSizeLimit holds a file size limit 10 bytes above the dump's present size for this
        // block only, so a later line is cut short and the notice is checked while the limit
        // holds.
        FileSizeLimit full(rlim_t(QFileInfo(file).size() + 10));
        QTRY_COMPARE(rig.notices().size(), 1);
        QVERIFY2(rig.notices().first().contains(QRegularExpression(QStringLiteral(
                     "^CAN dump file cannot be written: only \\d+ of \\d+ bytes written \\(the disk may be full or "
                     "a file size limit reached\\)\\. Lines not written: \\d+$"))),
                 qPrintable(rig.notices().first()));
    }
    // Once the block ends and the limit is lifted, writing goes on and the notice changes to say
    // so.
    QTRY_VERIFY(rig.notices().value(0).startsWith(QStringLiteral("CAN dump file is written again.")));
}

// Connecting backs the configuration up and names the channels; a log
// started after that carries the names.
void TestWindowPanels::configurationAtConnect()
{
    Rig rig;
    QVERIFY(rig.connect());
    QTRY_COMPARE(rig.channelBox(127)->text(), QStringLiteral("VI11 (Const11)"));
    const QVector<QString> labels = simUnitChannelLabels();
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        // A label "x" in the unit's list means the channel keeps its default label; any other
        // label replaces it.
        const QString expected = labels[channel] == QLatin1String("x") ? LoggerChannels::defaultLabel(channel)
                                                                      : labels[channel];
        QCOMPARE(rig.channelBox(channel)->text(), expected);
    }

    // Segment 0 only; segment 6 is read for its labels.
    const QStringList backups = filesIn("backup", QStringLiteral("*.vek"));
    QCOMPARE(backups.size(), 1);
    const QString backup = QDir(unitFolder("backup")).filePath(backups.first());
    // The backup holds exactly segment 0's bytes as the unit's factory configuration gives them
    // for SIM0001.
    QCOMPARE(contentOf(backup), factoryConfigSegment(0, QStringLiteral("SIM0001")));
    // The mask keeps all of Qt's permission flags, so the compare requires the group and other
    // flags to be clear: the file is readable and writable by its owner only, and the folder is
    // also enterable by its owner only.
    QCOMPARE(QFile::permissions(backup) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QFile::permissions(unitFolder("backup")) & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

    QVERIFY(rig.startPassiveLog());
    // The log's first line is the header built from the channel names the unit gave.
    QCOMPARE(linesOf(rig.logPath()), QStringList{simUnitHeaderLine()});
}

void TestWindowPanels::backupCannotBeWritten()
{
    Rig rig;
    // A plain file where the backup folder should be makes the backup fail; the channels are still
    // named, as channel 0 shows.
    QFile obstacle(unitFolder("backup"));
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    QVERIFY(rig.connect());
    QTRY_COMPARE(rig.channelBox(127)->text(), QStringLiteral("VI11 (Const11)"));
    QCOMPARE(rig.notices(), QStringList{QStringLiteral("Failed to write configuration backup in %1").arg(unitFolder("backup"))});
    QCOMPARE(rig.channelBox(0)->text(), QStringLiteral("Engine speed (PHW1)"));
}

void TestWindowPanels::damagedConfiguration_data()
{
    QTest::addColumn<int>("lostAt");
    QTest::addColumn<bool>("everyTime");

    // lostAt is a byte index into segment 0's frame; frameSize - 5 is the fifth byte from the
    // frame's end, computed from the same segment the unit sends.
    const int frameSize = framedSize(factoryConfigSegment(0, QStringLiteral("SIM0001")));
    QTest::newRow("a byte lost in the record") << 60 << false;
    QTest::newRow("a byte lost in the erased flash at the end") << frameSize - 5 << false;
    QTest::newRow("a byte lost from the record's length") << 14 << false;
    QTest::newRow("a byte lost in every answer for segment 0") << 60 << true;
}

// Segment 0 loses a byte on the way, and takes the first byte of segment
// 6's frame with it: neither the backup nor the channel names come from it.
// Both segments are asked for again and come whole; when every answer for
// segment 0 comes damaged, a notice says so, and segment 6, whose repeat
// the damage took too, is asked for once more when it is overdue.
void TestWindowPanels::damagedConfiguration()
{
    QFETCH(int, lostAt);
    QFETCH(bool, everyTime);

    Rig rig;
    // The damage holds itself only through a weak_ptr, so it can rearm itself without the
    // shared_ptr owning itself; the shared_ptr at this scope keeps it alive.
    auto damage = std::make_shared<SimulatedUnit::Damage>();
    *damage = [&rig, damage = std::weak_ptr(damage), lostAt, everyTime](QByteArray frame) {
        Response response;
        const bool segment0 = response.ParseFromArray(frame.constData() + 4, frame.size() - 4)
            && response.readconfiguration().segment() == 0;
        if (everyTime)
            rig.unit.damageAnswer(Response::kReadConfiguration, 1, *damage.lock());
        return segment0 ? frame.remove(lostAt, 1) : frame;
    };
    rig.unit.damageAnswer(Response::kReadConfiguration, 1, *damage);
    // connectUnit alone is used because Rig::connect would wait for channel 127's name, which the
    // waits below check themselves per row.
    QVERIFY(rig.connectUnit());

    if (everyTime) {
        QTRY_COMPARE(rig.notices(), QStringList{QStringLiteral("No whole answer for configuration segment 0 in 3 "
                                                               "tries: not backed up, channels not named from it")});
        QTRY_COMPARE(rig.channelBox(127)->text(), QStringLiteral("VI11 (Const11)"));
        // With every answer for segment 0 damaged, six configuration reads are made in all, no
        // backup is written, and channel 0 keeps its default label.
        QCOMPARE(requests(rig.unit, Command::kReadConfiguration).size(), 6);
        QVERIFY(filesIn("backup", QStringLiteral("*.vek")).isEmpty());
        QCOMPARE(rig.channelBox(0)->text(), LoggerChannels::defaultLabel(0));
        return;
    }
    QTRY_COMPARE(rig.channelBox(127)->text(), QStringLiteral("VI11 (Const11)"));
    QTRY_COMPARE(filesIn("backup", QStringLiteral("*.vek")).size(), 1);
    QCOMPARE(contentOf(QDir(unitFolder("backup")).filePath(filesIn("backup", QStringLiteral("*.vek")).first())),
             factoryConfigSegment(0, QStringLiteral("SIM0001")));
    const QVector<QString> labels = simUnitChannelLabels();
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        const QString expected = labels[channel] == QLatin1String("x") ? LoggerChannels::defaultLabel(channel)
                                                                      : labels[channel];
        QCOMPARE(rig.channelBox(channel)->text(), expected);
    }
    QVERIFY(rig.notices().isEmpty());
}

void TestWindowPanels::damagedStreamAnswerDropped_data()
{
    QTest::addColumn<bool>("sample");
    // Each row gives one answer that nobody waits for: a logger sample or a CAN frame.
    QTest::newRow("a logger sample whose timestamp a lost byte damages") << true;
    QTest::newRow("a CAN frame that loses a data byte") << false;
}

// An answer nobody waits for comes damaged, and takes the first byte of
// the next with it: neither reaches the log, the plot or the dump file; the
// status bar says so, and the answers after them are written as usual.
void TestWindowPanels::damagedStreamAnswerDropped()
{
    QFETCH(bool, sample);
    Rig rig;
    QVERIFY(rig.connect());
    QList<Response> whole;
    Response damagedAnswer;
    if (sample) {
        QVERIFY(rig.startPassiveLog());
        rig.unit.sendResponse(loggerData(1, 1000));
        QTRY_COMPARE(linesOf(rig.logPath()).size(), 2);
        damagedAnswer = loggerData(2, 2000);
        whole = {loggerData(3, 3000), loggerData(4, 4000)};
    } else {
        rig.click("candump");
        QTRY_COMPARE(dumpFiles().size(), 1);
        damagedAnswer = canFrame(0x1abcdef0, QByteArray::fromHex("020406080a0c0e10"));
        whole = {canFrame(0x1abcdef1, QByteArray::fromHex("aa")), canFrame(0x1abcdef2, QByteArray::fromHex("bb"))};
    }
    // The first whole answer's frame is kept apart because its first byte is the one the damaged
    // frame takes.
    const QByteArray next = frameOf(whole[0]);
    // lostByteStillReads returns a damaged frame that, with that borrowed byte, still reads, and
    // whose reading the predicate accepts: for a sample a timestamp other than 2000, for a CAN
    // frame the same id with other data.
    const QByteArray damaged = lostByteStillReads(frameOf(damagedAnswer), next[0], [&](const Response &read) {
        return sample ? read.loggerdata().timestamp() != 2000
                      : read.candump().msgid() == damagedAnswer.candump().msgid()
                && read.candump().data() != damagedAnswer.candump().data();
    });
    // An empty result means no such damage was found, which would make the rest of the test
    // meaningless.
    QVERIFY(!damaged.isEmpty());
    // All three frames go out as one raw write, so the damaged frame and the one it borrows from
    // arrive back to back.
    rig.unit.writeRaw(damaged + next + frameOf(whole[1]));

    if (sample) {
        const auto line = [](quint32 seqNo, quint32 timestamp) {
            return TextLogFormat::dataLine(seqNo, timestamp, {1}).chopped(1);
        };
        QTRY_VERIFY(linesOf(rig.logPath()).contains(line(4, 4000)));
        // Sample 3 is allowed but not required, since its frame lost its first byte; sample 2 in
        // any form and sample 3 with another timestamp must be absent.
        const QStringList allowed{simUnitHeaderLine(), line(1, 1000), line(3, 3000), line(4, 4000)};
        for (const QString &line : linesOf(rig.logPath()))
            QVERIFY2(allowed.contains(line), qPrintable(line));
        // The plot goes on from the whole samples' own times.
        QTRY_COMPARE(rig.plot()->graph(0)->data()->size() > 0 ? (rig.plot()->graph(0)->data()->constEnd() - 1)->key : -1.0,
                     3.0);
        // Times count from the first sample at 1000, so 3000 and 4000 give keys 2 and 3: (4000 -
        // 1000) / 1000 = 3.
        for (auto point = rig.plot()->graph(0)->data()->constBegin(); point != rig.plot()->graph(0)->data()->constEnd(); ++point)
            QVERIFY2(point->key == 0.0 || point->key == 2.0 || point->key == 3.0, qPrintable(QString::number(point->key)));
    } else {
        const CandumpResp &last = whole[1].candump();
        // The last whole frame must appear as its own line on bus 0 with an extended id, and the
        // damaged frame's id followed by '#' nowhere in the file.
        const QByteArray lastLine = CandumpLine::line(last.timestamp(), 0, last.msgid(), true, last.data());
        QTRY_VERIFY(contentOf(dumpFiles().first()).contains(lastLine));
        const QByteArray damagedId = CandumpLine::idText(damagedAnswer.candump().msgid(), true) + '#';
        QVERIFY2(!contentOf(dumpFiles().first()).contains(damagedId), contentOf(dumpFiles().first()).constData());
    }
    QCOMPARE(rig.status(), QStringLiteral("Dropped a damaged answer from the unit"));
}

void TestWindowPanels::damagedReadAskedAgain_data()
{
    // Which read, and how its frame is damaged.
    QTest::addColumn<int>("kind");
    QTest::addColumn<std::function<QByteArray(QByteArray)>>("damage");
    QTest::addColumn<bool>("everyTime");

    // Dropping the last byte of the frame is the damage both PID rows use.
    const std::function<QByteArray(QByteArray)> highLimitCut = [](QByteArray frame) { return frame.chopped(1); };
    QTest::newRow("a PID read loses the last byte of its high limit") << int(Response::kPidTunerGet) << highLimitCut
                                                                      << false;
    QTest::newRow("every answer to a PID read loses a byte") << int(Response::kPidTunerGet) << highLimitCut << true;
    QTest::newRow("segment 6 loses a byte before a silence")
        << int(Response::kReadConfiguration) << std::function([](QByteArray frame) { return frame.remove(60, 1); })
        << false;
    // These two need the link to mark an answer with stray bytes after it.
    QTest::newRow("segment 6 gains a byte before a silence")
        << int(Response::kReadConfiguration) << std::function([](QByteArray frame) { return frame.insert(60, 'Z'); })
        << false;
    QTest::newRow("segment 6 gains a byte in its last alias")
        << int(Response::kReadConfiguration)
        << std::function([](QByteArray frame) { return frame.insert(frame.lastIndexOf("VI11") + 3, 'Z'); }) << false;
}

// A read the window waits for comes damaged: the panel never shows it, nor
// the channels take names from it; it is asked for again and the whole
// answer is used. When every answer to it comes damaged, a notice says so.
void TestWindowPanels::damagedReadAskedAgain()
{
    QFETCH(int, kind);
    QFETCH(std::function<QByteArray(QByteArray)>, damage);
    QFETCH(bool, everyTime);
    Rig rig;
    const bool pid = kind == Response::kPidTunerGet;
    // This self-rearming damage only ever rearms for PID reads, so it is used only in the
    // every-time PID row; the weak_ptr keeps it from owning itself.
    auto again = std::make_shared<SimulatedUnit::Damage>();
    *again = [&rig, again = std::weak_ptr(again), damage](QByteArray frame) {
        rig.unit.damageAnswer(Response::kPidTunerGet, 1, *again.lock());
        return damage(frame);
    };
    // At connect, segment 6 is the second answer and the last.
    rig.unit.damageAnswer(Response::RespCase(kind), pid ? 1 : 2, everyTime ? *again : SimulatedUnit::Damage(damage));
    QVERIFY(rig.connectUnit());
    if (pid) {
        QTRY_COMPARE(rig.channelBox(127)->text(), QStringLiteral("VI11 (Const11)"));
        rig.child<QSpinBox>("PidIdValue")->setValue(3);
        // The high limit shown before the read is kept so the every-time row can show that no
        // damaged answer reached the panel.
        const int maxBefore = rig.child<QSpinBox>("MaxValue")->value();
        rig.click("pidReadButton");
        // An answer right behind lends the damaged one its missing byte.
        QTRY_COMPARE(rig.requests(Command::kPidTunerGet).size(), 1);
        // The sample sent right after the read gives the chopped PID frame a following byte to
        // take.
        rig.unit.sendResponse(loggerData(1, 1000));
        if (everyTime) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.notices(),
                                      QStringList{QStringLiteral(
                                          "No whole answer for PID 3 in 3 tries: its parameters not shown")},
                                      10000);
            // Three get requests are made in the every-time row, and the high limit still shows
            // its earlier value.
            QCOMPARE(rig.requests(Command::kPidTunerGet).size(), 3);
            QCOMPARE(rig.child<QSpinBox>("MaxValue")->value(), maxBefore);
            return;
        }
        QTRY_COMPARE(rig.requests(Command::kPidTunerGet).size(), 2);
        QTRY_COMPARE(rig.status(), QStringLiteral("Received PID parameters"));
        QCOMPARE(rig.child<QDoubleSpinBox>("PValue")->value(), 130.0);
        QCOMPARE(rig.child<QDoubleSpinBox>("IValue")->value(), 23.0);
        QCOMPARE(rig.child<QDoubleSpinBox>("DValue")->value(), 5.0);
        QCOMPARE(rig.child<QSpinBox>("MinValue")->value(), -1000);
        QCOMPARE(rig.child<QSpinBox>("MaxValue")->value(), 1000);
        rig.click("pidSetButton");
        QTRY_COMPARE(rig.requests(Command::kPidTunerSet).size(), 1);
        // A set right after the read sends the limits that came from the whole answer, so the
        // values the unit gave go back unchanged.
        QCOMPARE(rig.requests(Command::kPidTunerSet).first().pidtunerset().highlimit(), 1000);
        QCOMPARE(rig.requests(Command::kPidTunerSet).first().pidtunerset().lowlimit(), -1000);
    } else {
        // Three configuration reads mean segment 6 was asked for once more after the damaged
        // answer, and the last request is for segment 6.
        QTRY_COMPARE(rig.requests(Command::kReadConfiguration).size(), 3);
        QCOMPARE(rig.requests(Command::kReadConfiguration).last().readconfiguration().segment(), 6u);
        QTRY_COMPARE(rig.channelBox(127)->text(), QStringLiteral("VI11 (Const11)"));
        const QVector<QString> labels = simUnitChannelLabels();
        for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
            const QString expected = labels[channel] == QLatin1String("x") ? LoggerChannels::defaultLabel(channel)
                                                                          : labels[channel];
            QCOMPARE(rig.channelBox(channel)->text(), expected);
        }
        // Segment 0 came whole, so exactly one backup is written even though segment 6 was
        // damaged.
        QCOMPARE(filesIn("backup", QStringLiteral("*.vek")).size(), 1);
    }
    QVERIFY(rig.notices().isEmpty());
}

WINDOW_TEST_MAIN(TestWindowPanels)
#include "tst_windowpanels.moc"
