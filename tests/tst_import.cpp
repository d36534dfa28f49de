// The readers of recordings: candump and trace files, text logs and
// black-box files, on small inputs and on files written by can-utils,
// PCAN and protoc; what each reads, and what it passes over and counts;
// points filled alike where no helper thread can be started.

#include "blackbox.pb.h"
#include "blackboxreader.h"
#include "candumpreader.h"
#include "nonewthreads.h"
#include "textlogformat.h"
#include "textlogreader.h"
#include "tracereader.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <random>
#include <system_error>
#include <thread>

using Points = QVector<QPointF>;

namespace {

// Reads a fixture from the import test-data directory; a missing file stops the whole run with
// qFatal instead of failing a single test.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/import/%1").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Only the first dataLength bytes, so bytes left in the buffer past the length take no part in
// comparisons.
QByteArray dataOf(const CanFrames &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data.data()), frame.dataLength);
}

// Takes the bytes by value so the QBuffer, which needs a non-const array, works on a copy that
// lives until the read returns.
CandumpReader::Result readCandump(QByteArray bytes, QVector<CanFrames> &frames)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    return CandumpReader::read(file, frames);
}

TraceReader::Result readTrace(QByteArray bytes, QVector<CanFrames> &frames)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    return TraceReader::read(file, frames);
}

// An empty first means no earlier first timestamp, which is what textLogSamples passes for its
// rows of -1.
TextLogReader::Result readTextLog(QByteArray bytes, std::optional<quint32> first = std::nullopt)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    return TextLogReader::read(file, first, first);
}

// The export buffer is opened only when the caller gives an array; otherwise the reader gets
// nullptr and writes no export.
BlackboxReader::Result readBlackbox(QByteArray bytes, QVector<CanFrames> &frames, QByteArray *exported = nullptr)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QBuffer exportFile(exported);
    if (exported)
        exportFile.open(QIODevice::WriteOnly);
    return BlackboxReader::read(file, frames, exported ? &exportFile : nullptr);
}

QByteArray serialized(const google::protobuf::MessageLite &message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}

// A black-box file of log lines of the given inputs and outputs at 1000,
// 2000, ... ms, values counting up from 0 in each line.
QByteArray blackboxFile(int lines, int inputs, int outputs)
{
    BlackboxFileL file;
    for (int n = 0; n < lines; ++n) {
        BlackboxFileLine line;
        line.set_timestamp(quint32(1000 * (n + 1)));
        for (int i = 0; i < inputs; ++i)
            line.add_datainput(i);
        // Outputs run 0, -1, -2, ... while inputs count up, so the output channels can be picked
        // out in the points.
        for (int j = 0; j < outputs; ++j)
            line.add_dataoutput(-j);
        // Each line is serialized on its own and stored as bytes in the file's repeated line
        // field.
        file.add_line(line.SerializeAsString());
    }
    return serialized(file);
}

// Reduces graph data to key/value pairs so whole channels compare as QPointF lists.
QVector<QPointF> pointsOf(const QVector<QCPGraphData> &points)
{
    QVector<QPointF> list;
    for (const QCPGraphData &point : points)
        list.append(QPointF(point.key, point.value));
    return list;
}

// A log longer than the blocks in which points are collected and than the
// lines read before room is reserved, with times going back now and then
// and lines of fewer or more values, read against a start at 1001 ms; and
// each channel's points in the order of its lines.
QByteArray longTextLog(QVector<Points> &expected)
{
    // Fixed seed, so each call builds the same log and the same expectation.
    std::mt19937 random(7);
    QByteArray file;
    expected = QVector<Points>(LoggerChannels::Count);
    quint32 timestamp = 1000;
    for (int n = 0; n < 6000; ++n) {
        // One step in four goes back 0 to 49 ms through unsigned wrap-around: from 1000, a step of
        // -30 is quint32 4294967266, and the sum wraps to 970; the other steps go forward 0 to 19
        // ms.
        timestamp += random() % 4 == 0 ? quint32(-int(random() % 50)) : random() % 20;
        // One line in eight holds 0 to 130 values, fewer or more than the channels; the rest hold
        // exactly LoggerChannels::Count.
        std::vector<int> values(random() % 8 == 0 ? random() % 131 : LoggerChannels::Count);
        for (int &value : values)
            value = int(random());
        file += TextLogFormat::dataLine(quint32(n), timestamp, values).toUtf8();
        // Uses the reader's own sampleSeconds with the same start, so the test checks which points
        // land where and in what order, not the time formula.
        const double time = TextLogReader::sampleSeconds(1001, timestamp);
        // Values beyond the last channel get no expected point.
        for (size_t channel = 0; channel < values.size() && channel < size_t(LoggerChannels::Count); ++channel)
            expected[int(channel)].append(QPointF(time, values[channel]));
    }
    return file;
}

ChannelPoints pointsRead(const QByteArray &file, bool blackbox)
{
    QVector<CanFrames> frames;
    if (blackbox)
        return std::move(readBlackbox(file, frames).points);
    // The text log is read against the start of 1001 that longTextLog's expectations use.
    return std::move(readTextLog(file, 1001).points);
}

} // namespace

// Lets QTest store these types in data rows.
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(LineCounts)

class TestImport : public QObject
{
    Q_OBJECT

private slots:
    void candump_data();
    void candump();
    void candumpOfCanUtils();
    void candumpLongLine();
    void trace_data();
    void trace();
    void traceOfPcan();
    void textLogSamples_data();
    void textLogSamples();
    void textLogHeader();
    void textLogTags();
    void textLogRoundTrip();
    void textLogLong();
    void withoutHelperThread_data();
    void withoutHelperThread();
    void blackboxOfProtoc();
    void blackboxEntries();
    void blackbox_data();
    void blackbox();
    void skippedText_data();
    void skippedText();
};

// Each row: the file, then the frames read, lines passed over by kind, the
// first unreadable line, and one frame to look at closely.
void TestImport::candump_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("blank");
    QTest::addColumn<int>("malformed");
    QTest::addColumn<int>("notData");
    QTest::addColumn<int>("firstMalformedLine");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("data");

    // Times count from the first frame: 1.5 − 1.0 gives 0.5 for index 1, and '7ff#' is a frame
    // with no data bytes.
    QTest::newRow("second frame is timed from the first")
        << QByteArray("(1.000000) can0 7ff#\n(1.500000) can0 123#1122\n") << 2 << 0 << 0 << 0 << 0 << 1 << 0.5
        << 0x123 << QByteArray::fromHex("1122");
    // Blanks before the id are accepted, and the one data byte is a zero.
    QTest::newRow("blank-padded id of the older form")
        << QByteArray("(0.5) can0   5#00\n") << 1 << 0 << 0 << 0 << 0 << 0 << 0.0 << 5 << QByteArray(1, '\0');
    QTest::newRow("blank line is skipped and reading goes on")
        << QByteArray("(1.0) can0 1#\n(2.0) can0 2#\n(3.0) can0 3#\n\n(4.0) can0 4#44\n") << 4 << 1 << 0 << 0 << 0
        << 3 << 3.0 << 4 << QByteArray::fromHex("44");
    QTest::newRow("bad hex on line 3 is skipped and counted")
        << QByteArray("(1.0) can0 1#\n(2.0) can0 2#\n(3.0) can0 3#4g\n(4.0) can0 4#\n") << 3 << 0 << 1 << 0 << 3 << 2
        << 3.0 << 4 << QByteArray();
    QTest::newRow("line without third field or '#' is unreadable")
        << QByteArray("(1.0) can0\n(2.0) can0 1231122\n(3.0) can0 1#01\n") << 1 << 0 << 2 << 0 << 1 << 0 << 0.0 << 1
        << QByteArray::fromHex("01");
    // The kept frame's time is 0 although its stamp is 5.0: times count from the first frame read,
    // not from lines counted as not data.
    QTest::newRow("remote, FD, error frames and DROPCOUNT are not data")
        << QByteArray("(1.0) can0 123#R\n(1.0) can0 123##1112233\n(1.0) can0 20000080#0000000000000000\n"
                      "DROPCOUNT: dropped 3 CAN frame(s) on 'can0' socket (total drops 3)\n(5.0) can0 1#02\n")
        << 1 << 0 << 0 << 4 << 0 << 0 << 0.0 << 1 << QByteArray::fromHex("02");
    QTest::newRow("last line without line end, CRLF line ends")
        << QByteArray("(1.0) can0 1#01\r\n(2.0) can0 2#02") << 2 << 0 << 0 << 0 << 0 << 1 << 1.0 << 2
        << QByteArray::fromHex("02");
    QTest::newRow("times far apart beyond a double are unreadable")
        << QByteArray("(1e308) can0 1#\n(-1e308) can0 2#\n") << 1 << 0 << 1 << 0 << 2 << 0 << 0.0 << 1 << QByteArray();
    // An index of -1 marks rows with no frame to look at; the test slot returns before indexing.
    QTest::newRow("empty file") << QByteArray() << 0 << 0 << 0 << 0 << 0 << -1 << 0.0 << 0 << QByteArray();
    QTest::newRow("byte-order mark is no part of the first line")
        << QByteArray("\xEF\xBB\xBF(1.0) can0 1#01\n(2.0) can0 2#02\n") << 2 << 0 << 0 << 0 << 0 << 0 << 0.0 << 1
        << QByteArray::fromHex("01");
    // A byte-order mark is only taken off the very start of the file; anywhere later it spoils the
    // line.
    QTest::newRow("byte-order mark after the start is unreadable")
        << QByteArray("(1.0) can0 1#01\n\xEF\xBB\xBF(2.0) can0 2#02\n") << 1 << 0 << 1 << 0 << 2 << 0 << 0.0 << 1
        << QByteArray::fromHex("01");
}

void TestImport::candump()
{
    QFETCH(QByteArray, file);
    QFETCH(int, index);
    QVector<CanFrames> frames(1); // an earlier import's frame stays first
    const CandumpReader::Result result = readCandump(file, frames);
    QTEST(int(result.frames), "frames");
    // Read frames are appended after the one already there, so the vector grows by exactly the
    // count and row indexes are offset by 1.
    QCOMPARE(frames.size(), 1 + result.frames);
    QTEST(int(result.counts.blank), "blank");
    QTEST(int(result.counts.malformed), "malformed");
    QTEST(int(result.counts.notDataFrame), "notData");
    QTEST(int(result.counts.firstMalformedLine), "firstMalformedLine");
    if (index < 0)
        return;
    const CanFrames &frame = frames[1 + index];
    QTEST(frame.time, "time");
    QTEST(frame.id, "id");
    QTEST(dataOf(frame), "data");
}

// Written by asc2log from a hand-written ASC file (candump.asc): upper-case
// ids, direction flags, a remote, an error and an FD frame.
void TestImport::candumpOfCanUtils()
{
    QVector<CanFrames> frames;
    const CandumpReader::Result result = readCandump(fixture("candump-asc2log.candump"), frames);
    // The remote, error and FD lines are the three that are not counted as data frames.
    QCOMPARE(result.frames, 4);
    QCOMPARE(result.counts.notDataFrame, 3);
    QCOMPARE(result.counts.malformed, 0);
    QCOMPARE(frames[0].id, 0x123);
    QCOMPARE(dataOf(frames[0]), QByteArray::fromHex("1122"));
    QCOMPARE(frames[1].id, 0x7FF);
    QCOMPARE(dataOf(frames[1]), QByteArray::fromHex("0011223344556677"));
    QCOMPARE(frames[2].id, 0x18DAF110);
    QCOMPARE(frames[3].id, 5);
    QCOMPARE(dataOf(frames[3]), QByteArray::fromHex("2a"));
    // Times are relative to the first frame and compared within 1e-6, and the time read is printed
    // on failure.
    const double times[] = {0, 0.5, 1.0, 2.0};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(qAbs(frames[i].time - times[i]) < 1e-6, qPrintable(QString::number(frames[i].time)));
}

// A line longer than any reader keeps is one unreadable line; the next is read.
void TestImport::candumpLongLine()
{
    QVector<CanFrames> frames;
    const QByteArray file = "(1.0) can0 1#" + QByteArray(200000, '0') + "\n(2.0) can0 2#22\n";
    const CandumpReader::Result result = readCandump(file, frames);
    // The long line yields no frame, so the frame with id 2 comes first.
    QCOMPARE(result.frames, 1);
    QCOMPARE(result.counts.malformed, 1);
    QCOMPARE(frames[0].id, 2);
}

void TestImport::trace_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("comments");
    QTest::addColumn<int>("malformed");
    QTest::addColumn<int>("notData");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("only comments give no frames")
        << QByteArray(";$FILEVERSION=1.1\n  ;  indented comment\n;\n") << 0 << 3 << 0 << 0 << -1 << 0.0 << 0
        << QByteArray();
    // Trace times are milliseconds from the first frame: 1500.5 − 1000.5 = 500 ms, which is 0.5 s;
    // hex bytes may be upper or lower case.
    QTest::newRow("1000.5 and 1500.5 ms give 0 and 0.5 s")
        << QByteArray("1) 1000.5 Rx 0100 1 01\n2) 1500.5 Rx 0100 2 ab CD\n") << 2 << 0 << 0 << 0 << 1 << 0.5
        << 0x100 << QByteArray::fromHex("abcd");
    QTest::newRow("remote frame is not data")
        << QByteArray("1) 1.0 Rx 0123 4 RTR\n2) 2.0 Rx 0123 0\n") << 1 << 0 << 0 << 1 << 0 << 0.0 << 0x123
        << QByteArray();
    QTest::newRow("warning and error lines are not data")
        << QByteArray("1) 1.0 Warng FFFFFFFF 4 00 00 00 08 BUSHEAVY\n2) 2.0 Error 0001 0\n") << 0 << 0 << 0 << 2 << -1
        << 0.0 << 0 << QByteArray();
    // A length of 9 counts as not data rather than unreadable, unlike the negative length below.
    QTest::newRow("length above 8 is not a classic frame")
        << QByteArray("1) 1.0 Rx 0100 9 00 01 02 03 04 05 06 07 08\n") << 0 << 0 << 0 << 1 << -1 << 0.0 << 0
        << QByteArray();
    QTest::newRow("fewer data bytes than the length is unreadable")
        << QByteArray("1) 1.0 Rx 0100 3 01 02\n") << 0 << 0 << 1 << 0 << -1 << 0.0 << 0 << QByteArray();
    QTest::newRow("fewer than five fields is unreadable")
        << QByteArray("1) 1.0 Rx 0100\n") << 0 << 0 << 1 << 0 << -1 << 0.0 << 0 << QByteArray();
    QTest::newRow("negative length is unreadable")
        << QByteArray("1) 1.0 Rx 0100 -1\n") << 0 << 0 << 1 << 0 << -1 << 0.0 << 0 << QByteArray();
    // Each line fails on one field: a time that is not a number, a G in the id, a three-digit
    // byte, and nan as a time.
    QTest::newRow("bad time, id or byte is unreadable")
        << QByteArray("1) x Rx 0100 0\n2) 1.0 Rx 01G0 0\n3) 1.0 Rx 0100 1 123\n4) nan Rx 0100 0\n") << 0 << 0 << 4
        << 0 << -1 << 0.0 << 0 << QByteArray();
    // 3.0 − 1.0 = 2 ms gives 0.002 s; the blank line shows up in none of the counts here.
    QTest::newRow("blank line is skipped and reading goes on")
        << QByteArray("1) 1.0 Rx 0001 0\n\n2) 3.0 Rx 0002 0\n") << 2 << 0 << 0 << 0 << 1 << 0.002 << 2 << QByteArray();
    // The mark is taken off before the comment is recognized, so the line counts as one comment.
    QTest::newRow("byte-order mark is no part of the first comment")
        << QByteArray("\xEF\xBB\xBF;$FILEVERSION=1.1\n1) 1.0 Rx 0001 1 0A\n") << 1 << 1 << 0 << 0 << 0 << 0.0 << 1
        << QByteArray::fromHex("0a");
}

void TestImport::trace()
{
    QFETCH(QByteArray, file);
    QFETCH(int, index);
    QVector<CanFrames> frames;
    const TraceReader::Result result = readTrace(file, frames);
    QTEST(int(result.frames), "frames");
    QTEST(int(result.counts.comments), "comments");
    QTEST(int(result.counts.malformed), "malformed");
    QTEST(int(result.counts.notDataFrame), "notData");
    if (index < 0)
        return;
    const CanFrames &frame = frames[index];
    QFETCH(double, time);
    // Compared within 1e-9, since times such as 0.002 come from millisecond differences and need
    // not be exact doubles.
    QVERIFY(qAbs(frame.time - time) < 1e-9);
    QTEST(frame.id, "id");
    QTEST(dataOf(frame), "data");
}

// Hand-written in the PCAN-View 1.1 format (pcan-v11.trace).
void TestImport::traceOfPcan()
{
    QVector<CanFrames> frames;
    const TraceReader::Result result = readTrace(fixture("pcan-v11.trace"), frames);
    QCOMPARE(result.frames, 4);
    QCOMPARE(result.counts.comments, 17);
    QCOMPARE(result.counts.notDataFrame, 2);
    QCOMPARE(result.counts.malformed, 0);
    QCOMPARE(frames[0].time, 0.0);
    QCOMPARE(frames[1].time, 0.5);
    QCOMPARE(dataOf(frames[1]), QByteArray::fromHex("3512"));
    QCOMPARE(frames[2].id, 0x18FF1234);
    QCOMPARE(dataOf(frames[2]), QByteArray::fromHex("0011223344556677"));
    QCOMPARE(frames[3].time, 1.5);
    QCOMPARE(frames[3].dataLength, 0);
}

// Each row: the log, the first timestamp before it (-1: none), the points
// of channels 0 and 1, and what was passed over.
void TestImport::textLogSamples_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<Points>("channel0");
    QTest::addColumn<Points>("channel1");
    QTest::addColumn<int>("malformed");
    QTest::addColumn<int>("blank");

    // 5000 − 4000 = 1000 ms puts the sample at 1.0 s on both channels.
    QTest::newRow("placed after an earlier first timestamp")
        << QByteArray("1;5000;10;20;\n") << qint64(4000) << Points{{1.0, 10}} << Points{{1.0, 20}} << 0 << 0;
    // With no earlier first timestamp, the first sample's 5000 becomes 0, and 5250 gives 0.25 s.
    QTest::newRow("read at start-up, the curves start at 0")
        << QByteArray("1;5000;10;\n2;5250;11;\n") << qint64(-1) << Points{{0, 10}, {0.25, 11}} << Points{} << 0 << 0;
    QTest::newRow("blank line is skipped and reading goes on")
        << QByteArray("1;1000;1;\n\n2;2000;2;\n") << qint64(-1) << Points{{0, 1}, {1, 2}} << Points{} << 0 << 1;
    QTest::newRow("bad value on line 2 is skipped and counted")
        << QByteArray("1;1000;1;\n2;2000;x;\n3;3000;3;\n") << qint64(-1) << Points{{0, 1}, {2, 3}} << Points{} << 1
        << 0;
    // The last line lacks its line end and its '-' is no number; its '5' must not stand as a
    // one-value sample, so each channel keeps only the first line's point.
    QTest::newRow("line cut short is not taken for a shorter sample")
        << QByteArray("1;1000;1;2;\n2;2000;5;-") << qint64(-1) << Points{{0, 1}} << Points{{0, 2}} << 1 << 0;
    QTest::newRow("empty value field is unreadable")
        << QByteArray("1;1000;1;;2;\n") << qint64(-1) << Points{} << Points{} << 1 << 0;
    // '1;' has an empty timestamp and '1' has none at all; both count as unreadable.
    QTest::newRow("missing timestamp is unreadable")
        << QByteArray("1;\n1\n") << qint64(-1) << Points{} << Points{} << 2 << 0;
    // 2147483648 is one past the int32 maximum, and 4294967296 as a stamp is one past the quint32
    // maximum; -2147483648, the int32 minimum, reads.
    QTest::newRow("values beyond 32 bits are unreadable")
        << QByteArray("1;1000;2147483648;\n1;4294967296;1;\n1;1000;-2147483648;\n") << qint64(-1)
        << Points{{0, -2147483648.0}} << Points{} << 2 << 0;
    // 4294967295 − 4294967000 = 295 ms gives 0.295 s, so the stamp is read unsigned, not as −1.
    QTest::newRow("timestamps above 2^31 are not negative")
        << QByteArray("1;4294967295;7;\n") << qint64(4294967000) << Points{{0.295, 7}} << Points{} << 0 << 0;
    // 296 ms to reach 2^32 plus 704 ms past it is 1000 ms, so the second sample is at 1.0 s.
    QTest::newRow("clock wrap inside the log")
        << QByteArray("1;4294967000;1;\n2;704;2;\n") << qint64(-1) << Points{{0, 1}, {1.0, 2}} << Points{} << 0 << 0;
    // 4000 against a first of 5000 gives −1.0 s.
    QTest::newRow("samples before the first timestamp are placed before it")
        << QByteArray("1;4000;1;\n") << qint64(5000) << Points{{-1.0, 1}} << Points{} << 0 << 0;
    // Read as 3000, 1000, 2000 against a first of 1000, channel 0 comes back at 0, 1 and 2 s.
    QTest::newRow("out of order samples come back in time order")
        << QByteArray("1;3000;3;\n2;1000;1;\n3;2000;2;\n") << qint64(1000) << Points{{0, 1}, {1, 2}, {2, 3}} << Points{}
        << 0 << 0;
    QTest::newRow("CRLF line ends") << QByteArray("1;1000;1;\r\n2;2000;2;\r\n") << qint64(-1) << Points{{0, 1}, {1, 2}}
                                    << Points{} << 0 << 0;
    QTest::newRow("byte-order mark is no part of the header")
        << QByteArray("\xEF\xBB\xBF#;timestamp;Speed;\n1;1000;1;\n") << qint64(-1) << Points{{0, 1}} << Points{} << 0
        << 0;
}

void TestImport::textLogSamples()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, first);
    // A row's -1 is passed as an empty optional.
    TextLogReader::Result result =
        readTextLog(file, first < 0 ? std::nullopt : std::optional<quint32>(quint32(first)));
    QTEST(pointsOf(result.points.channel(0)), "channel0");
    QTEST(pointsOf(result.points.channel(1)), "channel1");
    // No row has a third value, so channel 2 stays empty.
    QVERIFY(result.points.channel(2).isEmpty());
    QTEST(int(result.counts.malformed), "malformed");
    QTEST(int(result.counts.blank), "blank");
}

// Labels from the third field on; the final ';' gives no label; a later
// header renames what it names; values past the channel graphs are kept
// off the graphs of CAN signals.
void TestImport::textLogHeader()
{
    QByteArray file = TextLogFormat::headerLine(QVector<QString>(128, QStringLiteral("x"))).toUtf8();
    file += "#;timestamp;Drehzahl \xc3\xa4;x;Gear;\n";
    file += "1;100;";
    // 130 values against 128 labelled channels: the last two give no points, so the total stays
    // 128 and channel 127 holds 127.
    for (int i = 0; i < 130; ++i)
        file += QByteArray::number(i) + ';';
    file += '\n';
    TextLogReader::Result result = readTextLog(file);
    QCOMPARE(result.labels.size(), 128);
    QCOMPARE(result.labels[0], QStringLiteral("Drehzahl ä"));
    QCOMPARE(result.labels[1], QStringLiteral("x"));
    QCOMPARE(result.labels[2], QStringLiteral("Gear"));
    QCOMPARE(result.labels[3], QStringLiteral("x"));
    QCOMPARE(result.points.count(), 128);
    QCOMPARE(result.points.channel(127).constFirst().value, 127.0);
}

// Tags set the timestamps as samples do; one made before any sample has
// none; a text of an older log may hold ';'.
void TestImport::textLogTags()
{
    // The tag at 900 comes before the first sample yet becomes the first timestamp, so the sample
    // at 1000 plots at 0.1 s; the trailing space of 'Clutch slip ' is dropped.
    const QByteArray file = "$;-1;before any sample\n$;900;Clutch slip \n1;1000;1;\n$;1000;a;b\n";
    TextLogReader::Result result = readTextLog(file);
    QCOMPARE(result.tags.size(), 3);
    QVERIFY(!result.tags[0].timestamp);
    QCOMPARE(result.tags[0].text, QStringLiteral("before any sample"));
    QCOMPARE(result.tags[1].timestamp, std::optional<quint32>(900));
    QCOMPARE(result.tags[1].text, QStringLiteral("Clutch slip"));
    QCOMPARE(result.tags[2].text, QStringLiteral("a;b"));
    QCOMPARE(result.firstTimestamp, std::optional<quint32>(900));
    QCOMPARE(result.lastTimestamp, std::optional<quint32>(1000));
    QCOMPARE(pointsOf(result.points.channel(0)), (Points{{0.1, 1}}));
    QCOMPARE(result.counts.malformed, 0);
}

// What the workbench writes, it reads back.
void TestImport::textLogRoundTrip()
{
    QVector<QString> labels(128, QStringLiteral("x"));
    // A label holding ';' comes back with '_' in its place.
    labels[5] = QStringLiteral("Oil;temp");
    QString log = TextLogFormat::headerLine(labels);
    log += TextLogFormat::dataLine(0, 2000, {-5, 0, 2147483647});
    log += TextLogFormat::tagLine(2000, QStringLiteral("Hard shift"));
    log += TextLogFormat::tagLine(std::nullopt, QStringLiteral("Low"));
    // The largest line number with no values; the line still counts, for 2 samples in all.
    log += TextLogFormat::dataLine(4294967295u, 2500, {});
    TextLogReader::Result result = readTextLog(log.toUtf8());
    QCOMPARE(result.samples, 2);
    QCOMPARE(result.labels[5], QStringLiteral("Oil_temp"));
    // The int32 maximum plots exactly.
    QCOMPARE(pointsOf(result.points.channel(2)), (Points{{0, 2147483647.0}}));
    QCOMPARE(result.tags.size(), 2);
    QCOMPARE(result.lastTimestamp, std::optional<quint32>(2500));
    QCOMPARE(result.counts.malformed + result.counts.blank, 0);
}

// A long log: every point on its channel, in time order, points of equal
// time in the order read.
void TestImport::textLogLong()
{
    QVector<Points> expected;
    const QByteArray file = longTextLog(expected);
    TextLogReader::Result result = readTextLog(file, 1001);
    // Every line is a sample, whatever number of values it has.
    QCOMPARE(result.samples, 6000);
    for (int channel = 0; channel < LoggerChannels::Count; ++channel) {
        Points &points = expected[channel];
        // stable_sort keeps lines of equal time in file order, which is the order the reader is
        // held to.
        std::stable_sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
        QCOMPARE(pointsOf(result.points.channel(channel)), points);
    }
}

void TestImport::withoutHelperThread_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("blackbox");
    QVector<Points> unused;
    // Only the file is wanted here; the expectations are dropped.
    QTest::newRow("long text log") << longTextLog(unused) << false;
    QTest::newRow("long black-box file") << blackboxFile(600, 120, 20) << true;
}

// Where no thread can be started, the points are filled all the same,
// exactly as with the helper thread.
void TestImport::withoutHelperThread()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, blackbox);
    ChannelPoints threaded = pointsRead(file, blackbox);
    ChannelPoints unthreaded;
    {
        const NoNewThreads noThreads;
        // Proves the guard works before reading, so the unthreaded read really runs with no thread
        // to start.
        QVERIFY_EXCEPTION_THROWN(std::thread([] {}).join(), std::system_error);
        unthreaded = pointsRead(file, blackbox);
    }
    // Rows enough for several blocks, so that several jobs are handed over.
    QVERIFY(threaded.count() > 2 * 256 * LoggerChannels::Count);
    QCOMPARE(unthreaded.count(), threaded.count());
    // The ascending flag must agree as well as the points.
    QCOMPARE(unthreaded.ascending(), threaded.ascending());
    for (int channel = 0; channel < LoggerChannels::Count; ++channel)
        QCOMPARE(pointsOf(unthreaded.channel(channel)), pointsOf(threaded.channel(channel)));
}

// Written by protoc from blackbox.txt.
void TestImport::blackboxOfProtoc()
{
    QVector<CanFrames> frames;
    QByteArray exported;
    BlackboxReader::Result result = readBlackbox(fixture("blackbox.vbx"), frames, &exported);
    QVERIFY(result.complete);
    QCOMPARE(result.logLines, 3);
    QCOMPARE(result.canEntries, 5);
    QCOMPARE(result.inputs, 10);
    QCOMPARE(result.outputs, 4);
    QCOMPARE(result.firstTimestamp, std::optional<quint32>(1000));
    // Points sit at stamp/1000 s, not counted from the first line: 1000, 1500 and 2000 ms give
    // 1.0, 1.5 and 2.0.
    QCOMPARE(pointsOf(result.points.channel(0)), (Points{{1.0, 0}, {1.5, 10}, {2.0, 20}}));
    // Ten inputs fill channels 0 to 9, so the four outputs are channels 10 to 13 and channel 14 is
    // empty.
    QCOMPARE(pointsOf(result.points.channel(10)), (Points{{1.0, -1}, {1.5, -5}, {2.0, -9}}));
    QCOMPARE(pointsOf(result.points.channel(13)), (Points{{1.0, -4}, {1.5, -8}, {2.0, -12}}));
    QVERIFY(result.points.channel(14).isEmpty());

    QCOMPARE(frames.size(), 5);
    QCOMPARE(frames[0].time, 1.234);
    QCOMPARE(frames[0].id, 0x12);
    QCOMPARE(dataOf(frames[0]), QByteArray::fromHex("0102"));
    QCOMPARE(frames[4].time, 3000000.0);
    // Frames are exported as candump text, with times in seconds to six decimals and lower-case
    // hex.
    QCOMPARE(exported, QByteArray("(1.234000) can1 012#0102\n"
                                  "(1.300000) can0 100#3412\n"
                                  "(1.400000) can0 100#3512\n"
                                  "(1.500000) can2 18daf110#0201\n"
                                  "(3000000.000000) can0 7ff#0011223344556677\n"));
}

// Entries as stored one by one (blackbox-entries.txt): one that does not
// decode is passed over and counted; an empty one is a line of zeros.
void TestImport::blackboxEntries()
{
    QVector<CanFrames> frames;
    QByteArray exported;
    BlackboxReader::Result result = readBlackbox(fixture("blackbox-entries.vbx"), frames, &exported);
    QVERIFY(result.complete);
    QCOMPARE(result.logLines, 2);
    QCOMPARE(result.canEntries, 2);
    // The undecodable CAN entry is counted apart and is not among the frames kept.
    QCOMPARE(result.undecodableCanEntries, 1);
    QCOMPARE(result.undecodableLogLines, 0);
    QCOMPARE(result.inputs, 2);
    QCOMPARE(result.outputs, 1);
    QCOMPARE(pointsOf(result.points.channel(0)), (Points{{1.0, 1}}));
    QCOMPARE(pointsOf(result.points.channel(1)), (Points{{1.0, -1}}));
    QCOMPARE(pointsOf(result.points.channel(2)), (Points{{1.0, 2}}));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(exported, QByteArray("(1.000000) can0 012#aa\n"));
}

// Each row: the file, then entries read, frames kept, the points plotted
// on channel 127, whether it was read to its end and where it broke.
void TestImport::blackbox_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("logLines");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("lastChannelPoints");
    QTest::addColumn<int>("totalPoints");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("damagedAt");

    QTest::newRow("empty file is a recording of nothing") << QByteArray() << 0 << 0 << 0 << 0 << true << -1;
    // 120 inputs and 20 outputs make 140 values, but only 128 channels exist, so each line gives
    // 128 points and channel 127 gets one point per line.
    QTest::newRow("120 inputs and 20 outputs fill channels up to 127")
        << blackboxFile(2, 120, 20) << 2 << 0 << 2 << 2 * 128 << true << -1;
    QTest::newRow("every line of a long recording is plotted")
        << blackboxFile(600, 120, 20) << 600 << 0 << 600 << 600 * 128 << true << -1;
    // Concatenated serialized files parse as one file of two lines; the first line's two inputs
    // fix the channel count, so the second line adds only 2 points and channel 127 gets none.
    QTest::newRow("later lines with more values than the first add no more")
        << blackboxFile(1, 2, 0) + blackboxFile(1, 5, 5) << 2 << 0 << 0 << 2 * 2 << true << -1;
    const QByteArray two = blackboxFile(2, 3, 0);
    // Both lines have the same encoded size, so the second entry starts at half the file, where
    // the break is reported; dropping the last 2 bytes cuts that entry.
    QTest::newRow("file cut inside its second entry breaks there, the first is kept")
        << two.left(two.size() - 2) << 1 << 0 << 0 << 3 << false << two.size() / 2;
    // Text is no black-box file: nothing is read, and the break is at byte 0.
    QTest::newRow("text is no recording") << QByteArray("#;timestamp;x;\n") << 0 << 0 << 0 << 0 << false << 0;

    BlackboxCandumpFileLine can;
    can.set_timestamp(5);
    can.set_messageid(0xFFFFFFFF);
    can.set_data(std::string(12, '\x11'));
    BlackboxFileL withCan;
    withCan.add_linecan(can.SerializeAsString());
    // 0xFFFFFFFF keeps its low 29 bits, 0x1FFFFFFF, and 12 data bytes keep 8; blackbox() checks
    // these on each frame.
    QTest::newRow("long data keeps 8 bytes, ids keep 29 bits") << serialized(withCan) << 0 << 1 << 0 << 0 << true << -1;
    QTest::newRow("unknown fields are passed over")
        << QByteArray::fromHex("0805" "1a03616263") + serialized(withCan) << 0 << 1 << 0 << 0 << true << -1;
    QTest::newRow("tag of six bytes breaks the file")
        << QByteArray::fromHex("d280808080000000") << 0 << 0 << 0 << 0 << false << 0;
    QTest::newRow("tag of six bytes inside a group breaks the file")
        << QByteArray::fromHex("0b908080808000000c") + serialized(withCan) << 0 << 0 << 0 << 0 << false << 0;
    QTest::newRow("group closed by another field's end tag breaks the file")
        << QByteArray::fromHex("0b14") + serialized(withCan) << 0 << 0 << 0 << 0 << false << 0;
    // One level deeper than this breaks the file, as the next row shows.
    QTest::newRow("groups nested as deep as the parser takes are passed over")
        << QByteArray(100, '\x0b') + QByteArray(100, '\x0c') + serialized(withCan) << 0 << 1 << 0 << 0 << true << -1;
    QTest::newRow("groups nested deeper break the file")
        << QByteArray(101, '\x0b') + QByteArray(101, '\x0c') + serialized(withCan) << 0 << 0 << 0 << 0 << false << 0;
}

void TestImport::blackbox()
{
    QFETCH(QByteArray, file);
    QVector<CanFrames> frames;
    QByteArray exported;
    BlackboxReader::Result result = readBlackbox(file, frames, &exported);
    QTEST(int(result.logLines), "logLines");
    QTEST(int(result.frames), "frames");
    QTEST(int(result.points.channel(127).size()), "lastChannelPoints");
    QTEST(int(result.points.count()), "totalPoints");
    QTEST(result.complete, "complete");
    QTEST(int(result.damagedAt), "damagedAt");
    // Only rows holding the CAN entry give frames, so for the rest these checks run zero times;
    // its stamp of 5 exports as 0.005 s.
    for (const CanFrames &frame : frames) {
        QCOMPARE(frame.dataLength, 8);
        QCOMPARE(frame.id, 0x1FFFFFFF);
        QCOMPARE(exported, QByteArray("(0.005000) can0 1fffffff#1111111111111111\n"));
    }
}

void TestImport::skippedText_data()
{
    QTest::addColumn<LineCounts>("counts");
    QTest::addColumn<QString>("text");
    LineCounts none;
    none.comments = 4;
    QTest::newRow("comments are not worth a word") << none << QString();
    LineCounts all;
    all.blank = 2;
    // Two unreadable lines; the first one's line number, 7, is what the text reports.
    all.addMalformed(7);
    all.addMalformed(9);
    all.notDataFrame = 1;
    // 2 blank + 2 unreadable + 1 not data = 5 skipped; comments are left out of the total.
    QTest::newRow("every kind, the first unreadable line")
        << all << QStringLiteral("; skipped 5 lines: 2 unreadable (first at line 7), 1 not classic data frames, 2 blank");
    LineCounts one;
    one.blank = 1;
    // A single line takes the singular 'line'.
    QTest::newRow("one line") << one << QStringLiteral("; skipped 1 line: 1 blank");
}

void TestImport::skippedText()
{
    QFETCH(LineCounts, counts);
    QTEST(counts.skippedText(), "text");
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
