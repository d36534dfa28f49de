// One configuration answer of any bytes: read without harm; labels come
// only from a record that reads whole, one per entry on a channel 0 to 127;
// an answer with a record length is backed up byte for byte, for its owner
// only.

#include "configreadout.h"
#include "fuzzcheck.h"

#include "Config.pb.h"

#include <QFile>
#include <QTemporaryDir>

#include <google/protobuf/stubs/logging.h>

#include <cstdint>

namespace {

int channelsLabelled(const ConfigData &config)
{
    int count = 0;
    for (const Input &input : config.inputs())
        count += input.rivazirarochannel() >= 0 && input.rivazirarochannel() < 128;
    for (const Output &output : config.outputs())
        count += output.rivazirarochannel() >= 0 && output.rivazirarochannel() < 128;
    return count;
}

void checkBackup(const std::string &answer)
{
    static QTemporaryDir folder;
    const QString path = ConfigReadout::writeBackup(folder.filePath(QStringLiteral("unit")),
                                                    QDateTime(QDate(2024, 5, 1), QTime(12, 0)), answer);
    FUZZ_CHECK(!path.isEmpty());
    QFile backup(path);
    FUZZ_CHECK(backup.open(QIODevice::ReadOnly));
    FUZZ_CHECK(backup.readAll() == QByteArray::fromStdString(answer));
    FUZZ_CHECK(backup.permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
    FUZZ_CHECK(backup.remove());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Strings that are not UTF-8 make the parser log each time.
    static const bool quiet = (google::protobuf::SetLogHandler(nullptr), true);
    (void)quiet;

    const std::string answer(reinterpret_cast<const char *>(data), size);
    const ConfigReadout::Readout readout = ConfigReadout::read(answer);

    const uint32_t length = size >= 4 ? uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16
            | uint32_t(data[3]) << 24
                                      : 0;
    const bool hasRecord = size >= 4 && length != 0xFFFFFFFFu;
    FUZZ_CHECK(readout.keepBackup == hasRecord);

    ConfigData config;
    const bool parses = hasRecord && length <= size - 4 && config.ParseFromArray(data + 4, int(length));
    FUZZ_CHECK(int(readout.labels.size()) == (parses ? channelsLabelled(config) : 0));
    for (const ConfigReadout::ChannelLabel &entry : readout.labels) {
        FUZZ_CHECK(entry.channel >= 0 && entry.channel < 128);
        // Every label ends in the pin's digits, or in ")" after them.
        FUZZ_CHECK(!entry.label.isEmpty());
    }

    if (readout.keepBackup)
        checkBackup(answer);
    return 0;
}
