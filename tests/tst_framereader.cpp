// Frame reassembly on its own, with the bytes arriving in pieces at given
// moments: damaged frames, over-long or cut short, are dropped whole and
// told once, and the frames after them are read as usual.

#include "framereader.h"
#include "fuzz/piecedevice.h"

#include <QtEndian>
#include <QtTest>

namespace {

// Bytes that reach the port at a moment; none stands for a poll tick.
struct Arrival {
    qint64 atMs;
    QByteArray bytes;
};

QByteArray lengthOnly(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(length, bytes.data());
    return bytes;
}

QByteArray frame(const QByteArray &payload)
{
    return lengthOnly(quint32(payload.size())) + payload;
}

QString payloadEvent(const QByteArray &payload)
{
    return QStringLiteral("frame ") + QString::fromLatin1(payload.toHex(' '));
}

QString dropEvent(quint64 bytes)
{
    return QStringLiteral("dropped %1").arg(bytes);
}

// Answers as the unit sends them.
const QByteArray loggerData = QByteArray::fromHex("0801 B20609 0801 12020104 18E807");
const QByteArray pidAnswer = QByteArray::fromHex("0801 D20702 0803");

constexpr quint32 Bound = FrameReader::MaxFrameLength;

// The whole of an over-long frame: its length, then that many bytes.
QByteArray overLong(quint32 length, const QByteArray &filler = QByteArray(1, '\0'))
{
    QByteArray body = filler.repeated(int(length / quint32(filler.size()) + 1));
    body.truncate(int(length));
    return lengthOnly(length) + body;
}

// The stream cut at the given offsets, one piece every 10 ms.
QList<Arrival> inPieces(const QByteArray &stream, const QList<int> &cuts)
{
    QList<Arrival> arrivals;
    int from = 0;
    for (int cut : cuts + QList<int>{stream.size()}) {
        arrivals.append({10 * arrivals.size(), stream.mid(from, cut - from)});
        from = cut;
    }
    return arrivals;
}

} // namespace

Q_DECLARE_METATYPE(Arrival)

class TestFrameReader : public QObject {
    Q_OBJECT

private slots:
    void damagedFrames_data();
    void damagedFrames();
};

void TestFrameReader::damagedFrames_data()
{
    QTest::addColumn<QList<Arrival>>("arrivals");
    QTest::addColumn<QStringList>("events");

    const QByteArray oneOver = overLong(Bound + 1);
    const int overSize = oneOver.size();
    const QByteArray two = frame(loggerData) + frame(pidAnswer);
    QTest::newRow("over-long length, then valid frames arriving in pieces")
        << inPieces(oneOver + two, {3, 500003, overSize + 2, overSize + 20})
        << QStringList{dropEvent(Bound + 5), payloadEvent(loggerData), payloadEvent(pidAnswer)};

    // Zeros would read as empty frames, and these as the answers they look like.
    const QByteArray framesInside = overLong(Bound + 7, frame(pidAnswer));
    QTest::newRow("frames inside an over-long frame dropped with it over several reads")
        << inPieces(framesInside + frame(loggerData), {4, 100000, 100001, 700000, framesInside.size()})
        << QStringList{dropEvent(Bound + 11), payloadEvent(loggerData)};

    QTest::newRow("two over-long frames in one read, each told")
        << QList<Arrival>{{0, oneOver + overLong(Bound + 2) + frame(pidAnswer)}}
        << QStringList{dropEvent(Bound + 5), dropEvent(Bound + 6), payloadEvent(pidAnswer)};

    QTest::newRow("absurd length dropped after a second of silence, not at its count")
        << QList<Arrival>{{0, lengthOnly(0xFFFFFFF0u) + "junk"}, {999, {}}, {1000, {}}, {1200, two}}
        << QStringList{dropEvent(8), payloadEvent(loggerData), payloadEvent(pidAnswer)};

    QTest::newRow("over-long frame cut short: its rest dropped after a second of silence")
        << QList<Arrival>{{0, oneOver.left(104)}, {600, QByteArray(50, '\0')}, {1599, {}}, {1600, {}},
                          {1700, frame(pidAnswer)}}
        << QStringList{dropEvent(154), payloadEvent(pidAnswer)};

    QTest::newRow("incomplete frame dropped after a second of silence, the next read clean")
        << QList<Arrival>{{0, frame(pidAnswer) + lengthOnly(200) + "0123456789"}, {1000, {}},
                          {1100, frame(loggerData)}}
        << QStringList{payloadEvent(pidAnswer), dropEvent(14), payloadEvent(loggerData)};

    // A tick between every two bytes, each byte within a second of the last.
    QList<Arrival> trickle;
    const QByteArray cut = frame(loggerData).left(12);
    for (int i = 0; i < cut.size(); ++i)
        trickle << Arrival{900 * i, cut.mid(i, 1)} << Arrival{900 * i + 450, {}};
    const qint64 last = 900 * (cut.size() - 1);
    trickle << Arrival{last + 999, {}} << Arrival{last + 1000, {}} << Arrival{last + 1001, frame(pidAnswer)};
    QTest::newRow("incomplete frame kept while bytes trickle in, dropped after a second of silence")
        << trickle << QStringList{dropEvent(12), payloadEvent(pidAnswer)};

    QTest::newRow("half a length after a frame dropped alone")
        << QList<Arrival>{{0, frame(loggerData) + lengthOnly(5).left(2)}, {2000, {}}, {3000, frame(pidAnswer)}}
        << QStringList{payloadEvent(loggerData), dropEvent(2), payloadEvent(pidAnswer)};
}

// Read as the link reads: at every arrival or tick, until the reader has
// nothing more to tell.
void TestFrameReader::damagedFrames()
{
    QFETCH(QList<Arrival>, arrivals);
    QFETCH(QStringList, events);

    PieceDevice device;
    FrameReader reader;
    QStringList told;
    for (const Arrival &arrival : arrivals) {
        device.arrive(arrival.bytes);
        for (;;) {
            std::optional<std::string> payload = reader.readFrame(device, arrival.atMs);
            if (const quint64 dropped = reader.takeDropped())
                told << dropEvent(dropped);
            else if (payload)
                told << payloadEvent(QByteArray::fromStdString(*payload));
            else
                break;
        }
    }
    QCOMPARE(told, events);
    QCOMPARE(device.bytesAvailable(), 0);
}

QTEST_GUILESS_MAIN(TestFrameReader)
#include "tst_framereader.moc"
