// The schema libraries: every file registered under its bare name, with the
// descriptor the unit's firmware was built against, and the wire examples the
// protocol documents reproduced byte for byte.
#include <QFile>
#include <QTest>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <memory>

#include "Config.pb.h"
#include "commands.pb.h"

namespace gp = google::protobuf;

namespace {

// One row per schema file: the bare name it must be registered under in the generated pool, the
// expected length of its serialized descriptor, and the library whose file, message and enum
// totals it counts toward in librariesHoldEveryMessageAndEnum.
struct SchemaFile {
    const char *name;
    int descriptorBytes;
    const char *library;
};

// The serialized descriptor length catches a wrong name, type, label,
// number or order anywhere in a file.
const SchemaFile schemaFiles[] = {
    {"CommandResult.proto", 348, "gcuwire"},
    {"SoftwareServer.proto", 2266, "gcuwire"},
    {"aes_keys.proto", 102, "gcuwire"},
    {"blackbox.proto", 384, "gcuwire"},
    {"bootloader_commands.proto", 739, "gcuwire"},
    {"bootloader_config.proto", 417, "gcuwire"},
    {"candump.proto", 197, "gcuwire"},
    {"commands.proto", 4230, "gcuwire"},
    {"rivaziraro_commands.proto", 334, "gcuwire"},
    {"device_id.proto", 207, "gcuwire"},
    {"driver_commands.proto", 804, "gcuwire"},
    {"fault_commands.proto", 370, "gcuwire"},
    {"firmwareFile.proto", 238, "gcuwire"},
    {"gcu_commands.proto", 563, "gcuwire"},
    {"io_commands.proto", 333, "gcuwire"},
    {"map_commands.proto", 1445, "gcuwire"},
    {"pid_commands.proto", 444, "gcuwire"},
    {"rsa_keys.proto", 729, "gcuwire"},
    {"virtual_inputs.proto", 271, "gcuwire"},
    {"AdcConfiguration.proto", 365, "gcuconfig"},
    {"AdcSwitchInput.proto", 445, "gcuconfig"},
    {"AhrsInputConfig.proto", 164, "gcuconfig"},
    {"CalibrationData.proto", 2513, "gcuconfig"},
    {"CanBusInputConfiguration.proto", 748, "gcuconfig"},
    {"CanObjectInput.proto", 144, "gcuconfig"},
    {"CanObjectOutput.proto", 75, "gcuconfig"},
    {"CanbusOutputConfiguration.proto", 589, "gcuconfig"},
    {"CompareInput.proto", 305, "gcuconfig"},
    {"Config.proto", 3376, "gcuconfig"},
    {"ConstantValueConfiguration.proto", 92, "gcuconfig"},
    {"CounterInputConfiguration.proto", 240, "gcuconfig"},
    {"CurrentConfiguration.proto", 594, "gcuconfig"},
    {"DacConfiguration.proto", 276, "gcuconfig"},
    {"DigitalInputConfiguration.proto", 138, "gcuconfig"},
    {"DivideInputConfigData.proto", 270, "gcuconfig"},
    {"DutyInConfiguration.proto", 447, "gcuconfig"},
    {"GearRatioCounterConfiguration.proto", 154, "gcuconfig"},
    {"MapConfig.proto", 229, "gcuconfig"},
    {"MapInputConfigData.proto", 116, "gcuconfig"},
    {"MapOutputConfigData.proto", 141, "gcuconfig"},
    {"PhonicWheelConfiguration.proto", 670, "gcuconfig"},
    {"PowerOutputConfigData.proto", 291, "gcuconfig"},
    {"PwmConfiguration.proto", 345, "gcuconfig"},
    {"RbcInputConfigData.proto", 74, "gcuconfig"},
    {"SlipCounterConfiguration.proto", 144, "gcuconfig"},
    {"SplitterOutputConfig.proto", 79, "gcuconfig"},
    {"SystemInputConfigurationData.proto", 76, "gcuconfig"},
    {"TachoOutputConfigData.proto", 184, "gcuconfig"},
    {"TestInputConfiguration.proto", 403, "gcuconfig"},
    {"TestOutputConfiguration.proto", 368, "gcuconfig"},
};

// Renders bytes as uppercase hex pairs separated by single spaces, so bytes 0x08 0x96 0x01 become
// "08 96 01". The third column of the wire tables must be written in exactly this form, or the
// comparison in wireExample fails even when the bytes agree.
QByteArray toHex(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes).toHex(' ').toUpper();
}

} // namespace

class TestSchemas : public QObject {
    Q_OBJECT

private slots:
    void fileRegisteredWithItsDescriptor_data();
    void fileRegisteredWithItsDescriptor();
    void librariesHoldEveryMessageAndEnum();
    void envelopeShapes();
    void wireExample_data();
    void wireExample();
};

// Rows are named by the file name, so a failing row points straight at the schema file whose
// descriptor changed.
void TestSchemas::fileRegisteredWithItsDescriptor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("descriptorBytes");
    for (const SchemaFile &file : schemaFiles)
        QTest::newRow(file.name) << QString::fromLatin1(file.name) << file.descriptorBytes;
}

void TestSchemas::fileRegisteredWithItsDescriptor()
{
    QFETCH(QString, name);
    QFETCH(int, descriptorBytes);

    // The lookup uses the bare name, so a file registered under a directory prefix is not found
    // and the row fails here. Files must also declare no package, which is what lets
    // envelopeShapes and wireExample look up types by short names such as "Command".
    const gp::FileDescriptor *file =
        gp::DescriptorPool::generated_pool()->FindFileByName(name.toStdString());
    QVERIFY2(file, "file not registered under its bare name");
    QVERIFY(file->package().empty());

    // The descriptor is copied into its proto form only so its serialized length can be measured
    // against the table.
    gp::FileDescriptorProto proto;
    file->CopyTo(&proto);
    QCOMPARE(int(proto.ByteSizeLong()), descriptorBytes);
}

void TestSchemas::librariesHoldEveryMessageAndEnum()
{
    // Running counts for one library, grouped by the table's library string.
    struct Totals {
        int files = 0, messages = 0, enums = 0;
    };
    std::map<std::string, Totals> totals;
    // The enum count covers enums declared at file level plus enums declared inside top-level
    // messages. Nested messages must number zero, so this one level of descent reaches every enum.
    for (const SchemaFile &schema : schemaFiles) {
        const gp::FileDescriptor *file =
            gp::DescriptorPool::generated_pool()->FindFileByName(schema.name);
        QVERIFY(file);
        // operator[] creates a zeroed Totals the first time a library name is seen.
        Totals &library = totals[schema.library];
        library.files++;
        library.messages += file->message_type_count();
        library.enums += file->enum_type_count();
        for (int i = 0; i < file->message_type_count(); ++i) {
            QCOMPARE(file->message_type(i)->nested_type_count(), 0);
            library.enums += file->message_type(i)->enum_type_count();
        }
    }
    // The file counts equal the number of table rows per library, so they catch a row whose
    // library string is misspelled. The message and enum counts catch a type that was added,
    // removed or moved between files.
    QCOMPARE(totals["gcuwire"].files, 19);
    QCOMPARE(totals["gcuwire"].messages, 117);
    QCOMPARE(totals["gcuwire"].enums, 13);
    QCOMPARE(totals["gcuconfig"].files, 31);
    QCOMPARE(totals["gcuconfig"].messages, 53);
    QCOMPARE(totals["gcuconfig"].enums, 37);
}

void TestSchemas::envelopeShapes()
{
    const gp::DescriptorPool *pool = gp::DescriptorPool::generated_pool();
    // The unqualified name resolves only because every registered file has an empty package.
    const gp::Descriptor *command = pool->FindMessageTypeByName("Command");
    QVERIFY(command);
    // Command carries 42 fields and exactly one oneof. ConfigData, checked below, carries 12
    // fields.
    QCOMPARE(command->field_count(), 42);
    QCOMPARE(command->oneof_decl_count(), 1);
    const gp::Descriptor *config = pool->FindMessageTypeByName("ConfigData");
    QVERIFY(config);
    QCOMPARE(config->field_count(), 12);

    // The generated classes are the ones registered, not copies.
    QCOMPARE(Command::descriptor(), command);
    QCOMPARE(ConfigData::descriptor(), config);
}

void TestSchemas::wireExample_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("hex");

    // TEST_DATA_DIR is a string literal macro joined to "/" at compile time. Each data line holds
    // three tab-separated fields: the message type name, the message in text format, and the
    // expected bytes in hex.
    for (const char *table : {"wire_commands.txt", "wire_config.txt"}) {
        QFile file(QStringLiteral(TEST_DATA_DIR "/") + table);
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), table);
        // Blank lines and '#' lines are still counted, so the line number in a row name matches
        // the line in the table file.
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            ++lineNumber;
            // Leading and trailing whitespace is trimmed before the emptiness and '#' checks, so
            // indented comments and whitespace-only lines are skipped too.
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QStringList fields = line.split('\t');
            QVERIFY2(fields.size() == 3, qPrintable(QStringLiteral("%1:%2").arg(table).arg(lineNumber)));
            QTest::addRow("%s:%d %s", table, lineNumber, qPrintable(fields[0]))
                << fields[0] << fields[1] << fields[2].toLatin1();
        }
    }
}

void TestSchemas::wireExample()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QByteArray, hex);

    const gp::Descriptor *descriptor =
        gp::DescriptorPool::generated_pool()->FindMessageTypeByName(type.toStdString());
    QVERIFY2(descriptor, "unknown message type");
    // The generated factory's prototype yields an empty message of the named type. Each New()
    // result is owned by its unique_ptr.
    const gp::Message *prototype = gp::MessageFactory::generated_factory()->GetPrototype(descriptor);
    std::unique_ptr<gp::Message> message(prototype->New());
    // The text is parsed, then serialized. The spaced hex of the result must equal the table's
    // third column.
    QVERIFY(gp::TextFormat::ParseFromString(text.toStdString(), message.get()));
    QCOMPARE(toHex(message->SerializeAsString()), hex);

    // Reading the bytes back gives the same message.
    std::unique_ptr<gp::Message> parsed(prototype->New());
    // QByteArray::fromHex skips the spaces between pairs, so the table's spaced form decodes
    // directly. The round trip is compared through ShortDebugString rather than byte by byte.
    QVERIFY(parsed->ParseFromString(QByteArray::fromHex(hex).toStdString()));
    QCOMPARE(QString::fromStdString(parsed->ShortDebugString()),
             QString::fromStdString(message->ShortDebugString()));
}

// Builds main without an application object. The moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_APPLESS_MAIN(TestSchemas)
#include "tst_schemas.moc"
