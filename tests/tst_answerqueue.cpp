// The queue between the link's thread and the window's: order, waking,
// and its bounds.

#include "answerqueue.h"

#include <QTest>
#include <QThread>

#include <memory>

namespace {

using Entry = AnswerQueue::Entry;

// "a<size>" an answer of that many bytes, "l" a loss, "g" the port's end:
// the oldest of them, up to this many.
QString take(AnswerQueue &queue, int count)
{
    QStringList parts;
    for (std::optional<Entry> entry; count-- > 0 && (entry = queue.takeOldest());) {
        switch (entry->kind) {
        case Entry::Answer:
            parts << QStringLiteral("a%1").arg(entry->answer.size());
            break;
        case Entry::Loss:
            parts << QStringLiteral("l");
            break;
        case Entry::PortGone:
            parts << QStringLiteral("g");
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

bool push(AnswerQueue &queue, const QString &step)
{
    if (step == QLatin1String("l"))
        return queue.pushLoss();
    if (step == QLatin1String("g"))
        return queue.pushPortGone();
    return queue.pushAnswer(std::string(size_t(step.mid(1).toInt()), 'x'));
}

} // namespace

class TestAnswerQueue : public QObject {
    Q_OBJECT

private slots:
    void pushAndTake_data();
    void pushAndTake();
    void highWater();
    void orderAcrossThreads();
};

void TestAnswerQueue::pushAndTake_data()
{
    // Each entry costs its bytes and 64 more; high water 300, cap 600.
    QTest::addColumn<QString>("pushed");
    // For each push, whether it woke the taker (1) or not (0).
    QTest::addColumn<QString>("woke");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<int>("dropped");
    // Taken two, then the rest.
    QTest::newRow("in the order pushed, only the first wakes") << "a10 l a20 g" << "1000" << "a10 l|a20 g" << 0;
    QTest::newRow("past the cap answers are dropped and counted")
        << "a200 a200 a200 a10" << "1000" << "a200 a200|" << 2;
    QTest::newRow("a loss past the cap is dropped and counted too") << "a500 l" << "10" << "a500|" << 1;
    QTest::newRow("the port's end is kept past the cap") << "a500 g" << "10" << "a500 g|" << 0;
    QTest::newRow("an answer larger than the cap on its own") << "a1000 a10" << "01" << "a10|" << 1;
}

void TestAnswerQueue::pushAndTake()
{
    QFETCH(QString, pushed);
    QFETCH(QString, woke);
    QFETCH(QString, taken);
    QFETCH(int, dropped);
    AnswerQueue queue({300, 600});
    QString wakes;
    for (const QString &step : pushed.split(QLatin1Char(' ')))
        wakes += push(queue, step) ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(wakes, woke);
    const QString first = take(queue, 2);
    QCOMPARE(first + QLatin1Char('|') + take(queue, 100), taken);
    QCOMPARE(queue.dropped(), dropped);
    QVERIFY(queue.isEmpty());
    QCOMPARE(queue.bytesWaiting(), 0);
    // Empty again: the next push wakes.
    QVERIFY(queue.pushLoss());
    queue.clear();
    QVERIFY(queue.isEmpty());
    queue.resetDropped();
    QCOMPARE(queue.dropped(), 0);
}

void TestAnswerQueue::highWater()
{
    AnswerQueue queue({300, 600});
    queue.pushAnswer(std::string(100, 'x'));
    QVERIFY(!queue.overHighWater());
    queue.pushAnswer(std::string(100, 'x'));
    queue.pushAnswer(std::string(100, 'x'));
    QVERIFY(queue.overHighWater());
    // Taking some counts only what is left.
    queue.takeOldest();
    QVERIFY(queue.overHighWater());
    QCOMPARE(queue.bytesWaiting(), 2 * (100 + AnswerQueue::EntryOverhead));
    queue.takeOldest();
    QVERIFY(!queue.overHighWater());
    queue.takeOldest();
    queue.pushAnswer(std::string(400, 'x'));
    QVERIFY(queue.overHighWater());
    queue.clear();
    QVERIFY(!queue.overHighWater());
}

// One thread pushes numbered answers while this one takes them: each
// arrives once, in order.
void TestAnswerQueue::orderAcrossThreads()
{
    constexpr int Answers = 200000;
    AnswerQueue queue;
    std::unique_ptr<QThread> producer(QThread::create([&] {
        for (int i = 0; i < Answers; ++i)
            queue.pushAnswer(std::to_string(i));
    }));
    producer->start();
    int next = 0;
    while (next < Answers) {
        if (const std::optional<Entry> entry = queue.takeOldest())
            QCOMPARE(entry->answer, std::to_string(next++));
    }
    producer->wait();
    QCOMPARE(queue.dropped(), 0);
    QVERIFY(queue.isEmpty());
}

QTEST_APPLESS_MAIN(TestAnswerQueue)
#include "tst_answerqueue.moc"
