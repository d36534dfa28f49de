// The simulated unit's side of the link: any bytes, in any pieces, are cut
// into frames without harm, and every request found gets one answer that the
// workbench can take in.

#include "chunkfeed.h"
#include "fuzzcheck.h"
#include "simframecodec.h"
#include "simunitresponder.h"

#include "commands.pb.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ChunkFeed feed(data, size);
    SimFrameCodec codec;
    quint32 now = 0;
    SimUnitResponder responder(QStringLiteral("FUZZ"), [&now] { return now += 7; });
    QByteArray stream;
    QByteArray framed;
    while (!feed.atEnd()) {
        const QByteArray piece = feed.next();
        stream += piece;
        for (const QByteArray &payload : codec.feed(piece)) {
            FUZZ_CHECK(quint32(payload.size()) <= SimFrameCodec::MaxPayloadLength);
            framed += SimFrameCodec::encode(payload);
            Command command;
            if (!command.ParseFromArray(payload.constData(), payload.size()))
                continue;
            const Response response = responder.answer(command);
            FUZZ_CHECK(response.version() == 1);
            FUZZ_CHECK(response.resp_case() != Response::RESP_NOT_SET);
            const std::string answer = response.SerializeAsString();
            FUZZ_CHECK(answer.size() <= SimFrameCodec::MaxPayloadLength);
            Response back;
            FUZZ_CHECK(back.ParseFromString(answer) && back.resp_case() == response.resp_case());
        }
    }
    // Without a damaged length the frames found are the stream itself, less
    // an unfinished frame at its end.
    if (codec.oversizeCount() == 0) {
        FUZZ_CHECK(stream.startsWith(framed));
        const QByteArray rest = stream.mid(framed.size());
        FUZZ_CHECK(SimFrameCodec().feed(rest).isEmpty());
    }
    return 0;
}
