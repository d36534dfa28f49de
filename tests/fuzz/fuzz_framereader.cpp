// The link's frame reassembly over a device whose bytes arrive in pieces.
//
// With an odd first byte the input describes a stream of the unit's answers,
// some from a newer unit (a field or an answer kind this schema lacks), some
// carrying a framed answer in a bytes field, and one piece of damage in it:
// bytes lost, stray bytes (before an answer, or too few for a length after
// the last), a length overwritten, a run of zero bytes, bytes overwritten,
// an answer cut short before a silence, or a pause with the rest of an
// answer still waiting. The pieces also end right after every whole frame
// that passes a check, inner ones included. Undamaged, every answer comes
// back, no loss is told and no answer's end is contradicted, also not when
// the last is handed on before the silence. Stray bytes after the last
// answer contradict its end then. Otherwise damaged, the answers before the
// damage come back, and every answer that begins after it; in between only
// whole answers may come, and only ones that began in the damage (a damaged
// answer that still passes, or stray bytes that happen to be one).
//
// With an even first byte the rest is any stream: whatever comes back passes
// a check, and a second of silence leaves nothing held.
//
// Either way, the checks run at most twice per byte each, the bytes they
// read and the held bytes stay within their bounds.

#include "answercheck.h"
#include "../countedchecks.h"
#include "chunkfeed.h"
#include "framereader.h"
#include "fuzzcheck.h"
#include "piecedevice.h"

#include "commands.pb.h"

#include <QtEndian>

#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <cstdint>

namespace {

// Takes the input a byte or a few at a time; zeros once it is used up.
class Input {
public:
    Input(const uint8_t *data, size_t size) : at(data), end(data + size) {}

    uint8_t byte() { return at < end ? *at++ : 0; }
    int below(int bound) { return byte() % bound; }
    quint32 word()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= quint32(byte()) << (8 * i);
        return value;
    }
    QByteArray bytes(int count)
    {
        QByteArray taken;
        for (int i = 0; i < count; ++i)
            taken += char(byte());
        return taken;
    }

private:
    const uint8_t *at;
    const uint8_t *end;
};

QByteArray frame(const QByteArray &payload)
{
    QByteArray framed(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(payload.size()), framed.data());
    return framed + payload;
}

// A field the message's schema does not have, as a newer unit adds it.
void addUnknownField(google::protobuf::Message &message, int number, Input &in)
{
    google::protobuf::UnknownFieldSet *fields = message.GetReflection()->MutableUnknownFields(&message);
    switch (in.below(4)) {
    case 0:
        fields->AddVarint(number, in.word());
        break;
    case 1:
        fields->AddFixed32(number, in.word());
        break;
    case 2:
        fields->AddFixed64(number, in.word());
        break;
    default:
        fields->AddLengthDelimited(number, in.bytes(in.below(12)).toStdString());
        break;
    }
}

QByteArray answer(Input &in, int depth = 0)
{
    Response response;
    response.set_version(1);
    switch (in.below(depth == 0 ? 9 : 6)) {
    case 0: {
        RivaziraroDataResp *data = response.mutable_loggerdata();
        data->set_seqno(in.word());
        data->set_timestamp(in.word());
        for (int channels = in.below(40); channels > 0; --channels)
            data->add_data(qint16(in.byte() | in.byte() << 8) * (in.byte() % 4 == 0 ? 65536 : 1));
        break;
    }
    case 1: {
        PidTunerGetPidResp *pid = response.mutable_pidtunerget();
        pid->set_pidid(in.byte());
        pid->set_p(qint16(in.byte() << 8 | in.byte()));
        pid->set_highlimit(int(in.word()));
        break;
    }
    case 2: {
        CandumpResp *can = response.mutable_candump();
        can->set_canid(in.word() & 0x1FFFFFFF);
        can->set_timestamp(in.word());
        can->set_isextended(in.byte() & 1);
        can->set_data(in.bytes(in.below(9)).toStdString());
        break;
    }
    case 3:
        response.set_result(CommandResult(in.below(12)));
        break;
    case 4:
        response.mutable_loggerstarted();
        break;
    case 5: {
        std::string message;
        for (int length = in.below(20); length > 0; --length)
            message += char('a' + in.below(26));
        response.mutable_fatalerror()->set_message(message);
        response.mutable_fatalerror()->set_details(in.bytes(in.below(16)).toStdString());
        break;
    }
    case 6: {
        // A newer unit's logger answer, with a field the logger answer lacks.
        RivaziraroDataResp *data = response.mutable_loggerdata();
        data->set_seqno(in.word());
        for (int channels = in.below(8); channels > 0; --channels)
            data->add_data(qint16(in.byte() | in.byte() << 8));
        addUnknownField(*data, 4 + in.below(12), in);
        break;
    }
    case 7:
        // An answer of a kind this schema does not know.
        addUnknownField(response, 180 + in.below(10), in);
        break;
    default:
        // An answer that carries a framed answer in a bytes field.
        response.mutable_fatalerror()->set_details((frame(answer(in, depth + 1)) + in.bytes(in.below(4))).toStdString());
        break;
    }
    return QByteArray::fromStdString(response.SerializeAsString());
}

bool passes(const QByteArray &payload)
{
    return AnswerCheck::accepts(payload.constData(), size_t(payload.size()))
        || AnswerCheck::acceptsNewer(payload.constData(), size_t(payload.size()));
}

// Where each whole frame that passes a check ends, inner ones included.
QList<int> answerEnds(const QByteArray &stream)
{
    QList<int> ends;
    for (int offset = 0; offset + 4 <= stream.size(); ++offset) {
        const quint32 length = qFromLittleEndian<quint32>(stream.constData() + offset);
        if (length <= quint32(stream.size() - offset - 4) && passes(stream.mid(offset + 4, int(length))))
            ends.append(offset + 4 + int(length));
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    return ends;
}

// The first answer that starts at or behind offset; damage there may reach
// past the answer it began in.
int firstFrom(const QList<int> &starts, int offset)
{
    int index = 0;
    while (index < starts.size() && starts[index] < offset)
        ++index;
    return index;
}

struct Arrival {
    qint64 atMs;
    QByteArray bytes;
    bool moreWaiting = false;
};

struct Outcome {
    QList<QByteArray> payloads;
    int losses = 0;
    int contradictions = 0;
    // The last answer's end as judged right before the closing silence.
    bool lastEndContradicted = false;
};

Outcome readAll(const QList<Arrival> &arrivals)
{
    PieceDevice device;
    FrameReader reader(&CountedChecks::accepts, &CountedChecks::acceptsNewer);
    CountedChecks::reset();
    qint64 received = 0;
    Outcome outcome;
    for (const Arrival &arrival : arrivals) {
        if (&arrival == &arrivals.last())
            outcome.lastEndContradicted = reader.judgeEndNow();
        device.arrive(arrival.bytes);
        received += arrival.bytes.size();
        for (;;) {
            std::optional<std::string> payload = reader.readFrame(device, arrival.atMs, arrival.moreWaiting);
            const bool contradicted = reader.takeContradiction();
            const bool loss = reader.takeLoss();
            // An answer's end contradicted loses the boundary there.
            FUZZ_CHECK(!contradicted || loss);
            outcome.contradictions += contradicted;
            outcome.losses += loss;
            if (!payload)
                break;
            outcome.payloads.append(QByteArray::fromStdString(*payload));
            FUZZ_CHECK(passes(outcome.payloads.last()));
        }
        FUZZ_CHECK(device.bytesAvailable() == 0);
        FUZZ_CHECK(reader.heldCapacity() <= FrameReader::HeldBytes);
    }
    FUZZ_CHECK(!reader.holdsBytes());
    FUZZ_CHECK(CountedChecks::strict <= 2 * received && CountedChecks::newer <= 2 * received);
    FUZZ_CHECK(CountedChecks::bytes <= FrameReader::CheckedPerByte * received + FrameReader::CheckedAhead);
    return outcome;
}

// The stream in pieces, 5 ms apart, cut also at each of `cuts`; at `pause`
// the next piece comes after `pauseMs`, with ticks as given in between. A
// second of silence ends it.
QList<Arrival> inPieces(const QByteArray &stream, Input &in, QList<int> cuts, int pause = -1, qint64 pauseMs = 0,
                        const QList<Arrival> &ticks = {})
{
    if (pause >= 0)
        cuts.append(pause);
    std::sort(cuts.begin(), cuts.end());
    const uint8_t seed = in.byte();
    const QByteArray seeded = char(seed) + stream;
    ChunkFeed feed(reinterpret_cast<const uint8_t *>(seeded.constData()), size_t(seeded.size()));
    QList<Arrival> arrivals;
    qint64 now = 0;
    int offset = 0;
    auto nextCut = cuts.cbegin();
    while (!feed.atEnd()) {
        QByteArray piece = feed.next();
        for (;;) {
            while (nextCut != cuts.cend() && *nextCut <= offset) {
                if (*nextCut == offset && offset == pause) {
                    for (const Arrival &tick : ticks)
                        arrivals.append({now + tick.atMs, {}, tick.moreWaiting});
                    now += pauseMs;
                }
                ++nextCut;
            }
            if (nextCut == cuts.cend() || *nextCut >= offset + piece.size())
                break;
            const int before = *nextCut - offset;
            arrivals.append({now, piece.left(before)});
            piece.remove(0, before);
            offset += before;
        }
        arrivals.append({now, piece});
        offset += piece.size();
        now += 5;
    }
    arrivals.append({now + FrameReader::SilenceMs, {}});
    return arrivals;
}

void anyStream(const uint8_t *data, size_t size)
{
    ChunkFeed feed(data, size);
    QList<Arrival> arrivals;
    while (!feed.atEnd())
        arrivals.append({0, feed.next()});
    arrivals.append({FrameReader::SilenceMs, {}});
    readAll(arrivals);
}

void damagedAnswers(Input &in)
{
    QList<QByteArray> answers;
    QList<int> starts;
    QByteArray clean;
    for (int count = 1 + in.below(10); count > 0; --count) {
        answers.append(answer(in));
        starts.append(clean.size());
        clean += frame(answers.last());
    }
    const int n = answers.size();
    const int k = in.below(n);
    const int start = starts[k];
    const int frameSize = answers[k].size() + 4;
    QByteArray stream = clean;
    // The damage begins at `start`; answers from `after` on begin behind it.
    int after = k + 1;
    int pauseAt = -1;
    qint64 pauseMs = 0;
    QList<Arrival> ticks;
    bool damaged = true;
    switch (in.below(8)) {
    case 0:
        damaged = false;
        break;
    case 1: {
        const int at = start + in.below(frameSize);
        const int count = 1 + in.below(8);
        stream.remove(at, count);
        after = firstFrom(starts, at + count);
        break;
    }
    case 2: {
        if (in.byte() & 1) {
            stream += in.bytes(1 + in.below(3));
            const Outcome outcome = readAll(inPieces(stream, in, answerEnds(stream)));
            FUZZ_CHECK(outcome.payloads == answers && outcome.lastEndContradicted);
            return;
        }
        const QByteArray stray = in.bytes(1 + in.below(12));
        stream.insert(start, stray);
        after = k;
        break;
    }
    case 3: {
        const quint32 length = in.word();
        if (length == quint32(answers[k].size()))
            return;
        qToLittleEndian<quint32>(length, stream.data() + start);
        break;
    }
    case 4: {
        const int zeros = 1 + in.below(256) * 20;
        stream.insert(start, QByteArray(zeros, '\0'));
        after = k;
        break;
    }
    case 5: {
        // Cut short, then a silence, with or without a tick in it.
        const int kept = 1 + in.below(frameSize - 1);
        stream.remove(start + kept, frameSize - kept);
        pauseAt = start + kept;
        pauseMs = 1300;
        if (in.byte() & 1)
            ticks.append({1000, {}});
        break;
    }
    case 6: {
        const int at = start + in.below(frameSize);
        const QByteArray over = in.bytes(1 + in.below(qMin(8, stream.size() - at)));
        if (over == stream.mid(at, over.size()))
            return;
        stream.replace(at, over.size(), over);
        after = firstFrom(starts, at + over.size());
        break;
    }
    default:
        // A busy thread: the rest waits in the system while a tick comes.
        damaged = false;
        pauseAt = start + in.below(frameSize);
        pauseMs = 3000;
        ticks.append({3000, {}, true});
        break;
    }
    const Outcome outcome = readAll(inPieces(stream, in, answerEnds(stream), pauseAt, pauseMs, ticks));

    if (!damaged) {
        FUZZ_CHECK(outcome.payloads == answers);
        FUZZ_CHECK(outcome.losses == 0 && outcome.contradictions == 0 && !outcome.lastEndContradicted);
        return;
    }
    // The answers before the damage, then some that began in it, then the
    // answers from some j on. Those it skipped must lie under the ones that
    // began in the damage: all of them but the last wholly.
    FUZZ_CHECK(outcome.payloads.mid(0, k) == answers.mid(0, k));
    const QList<QByteArray> rest = outcome.payloads.mid(k);
    int j = n;
    while (j > after && rest.size() >= n - j + 1 && rest.mid(rest.size() - (n - j + 1)) == answers.mid(j - 1))
        --j;
    FUZZ_CHECK(rest.size() >= n - j);
    const QList<QByteArray> fromDamage = rest.mid(0, rest.size() - (n - j));
    if (j > after) {
        qint64 covered = 0;
        for (const QByteArray &payload : fromDamage)
            covered += payload.size() + 4;
        qint64 skipped = 0;
        for (int i = after; i < j - 1; ++i)
            skipped += answers[i].size() + 4;
        FUZZ_CHECK(!fromDamage.isEmpty() && covered > skipped);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        anyStream(data + 1, size - 1);
    } else {
        Input in(data + 1, size - 1);
        damagedAnswers(in);
    }
    return 0;
}
