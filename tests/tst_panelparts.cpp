// The plain parts behind the window's panels: the key-to-tag table, the
// fault texts, the channel-label rule, and the configuration answer with
// its backup.

#include "answerwaits.h"
#include "channellabels.h"
#include "configreadout.h"
#include "datafolders.h"
#include "faultdictionary.h"
#include "tagkeys.h"

#include "Config.pb.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <iterator>
#include <limits>
#include <memory>

// Checks the plain helpers behind the window's panels, each apart from any shown window:
// key-to-tag mapping and which widgets keep typed keys, fault texts, channel abbreviations and
// labels, reading a length-prefixed configuration answer, the wait-and-ask-again bookkeeping for
// answer segments, and backup and dump file naming. The unnamed-namespace helpers build ConfigData
// records and frame them the way an answer arrives, so the readout tests can vary the length
// prefix and trailing bytes freely. Each slot ending in _data fills a row table that QtTest feeds
// to the slot of the same name without the suffix. The metatype declaration lets a
// shared_ptr<QWidget> serve as a table column.
Q_DECLARE_METATYPE(std::shared_ptr<QWidget>)

namespace {

// One channel row as it goes into a record; channel, type and pin reach the setters unchanged, and
// alias is a C string, so it cannot hold a zero byte.
struct Entry {
    int channel;
    int type;
    quint32 pin;
    const char *alias;
};

// A template, so the same setters fill both the input and the output entries of a ConfigData.
template<typename Message>
void fill(Message *message, const Entry &entry)
{
    message->set_rivazirarochannel(entry.channel);
    message->set_type(entry.type);
    message->set_pin(entry.pin);
    message->set_alias(entry.alias);
}

// Inputs and outputs are added in the order given, and the readout tests count on that order.
// Every record also carries a password.
ConfigData record(const QList<Entry> &inputs, const QList<Entry> &outputs = {})
{
    ConfigData config;
    config.set_password("secret");
    for (const Entry &entry : inputs)
        fill(config.add_inputs(), entry);
    for (const Entry &entry : outputs)
        fill(config.add_outputs(), entry);
    return config;
}

// Four bytes of little-endian length: 6 gives 06 00 00 00.
QByteArray prefix(quint32 length)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(length, bytes.data());
    return bytes;
}

// The answer as the unit sends it: length, record, then erased flash.
QByteArray answer(const ConfigData &config, int erasedBytes = 0)
{
    // The prefix counts only the serialized record, so any erased 0xFF bytes lie past the stated
    // length. A record of N bytes with erasedBytes 7 makes 4 + N + 7 bytes.
    const QByteArray bytes = QByteArray::fromStdString(config.SerializeAsString());
    return prefix(quint32(bytes.size())) + bytes + QByteArray(erasedBytes, char(0xFF));
}

using Labels = QList<QPair<int, QString>>;

// Flattens the readout into (channel, label) pairs in readout order, so a whole row compares in
// one QCOMPARE.
Labels labelsOf(const ConfigReadout::Readout &readout)
{
    Labels labels;
    for (const ConfigReadout::ChannelLabel &entry : readout.labels)
        labels.append({entry.channel, entry.label});
    return labels;
}

// A fixed time, so backup and dump names can be written out in full in the tests.
const QDateTime BackupTime(QDate(2024, 5, 1), QTime(12, 30, 15));

} // namespace

class TestPanelParts : public QObject
{
    Q_OBJECT

private slots:
    void tagText_data();
    void tagText();
    void takesTyping_data();
    void takesTyping();

    void faultDescription_data();
    void faultDescription();
    void faultTypeAndMode_data();
    void faultTypeAndMode();

    void inputAbbreviation_data();
    void inputAbbreviation();
    void outputAbbreviation_data();
    void outputAbbreviation();
    void channelLabel_data();
    void channelLabel();
    void checkBoxText();

    void readAnswer_data();
    void readAnswer();
    void backupHoldsTheAnswer();
    void backupWithinTheSameSecond();
    void backupFolderCannotBeMade();
    void configurationAskedAgain_data();
    void configurationAskedAgain();
    void candumpFileName();
};

// The key travels as an int because that is how the tag function takes it. keyText is what the key
// would type, and tags says whether any tag comes back.
void TestPanelParts::tagText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<bool>("tags");
    QTest::addColumn<QString>("text");

    // These words depend on the key code alone: their rows pass an empty key text and still expect
    // the word.
    const struct {
        Qt::Key key;
        const char *text;
    } words[] = {{Qt::Key_H, "Hard shift"}, {Qt::Key_K, "Diff knock"},  {Qt::Key_L, "Lost drive"},
                 {Qt::Key_P, "Prefill"},    {Qt::Key_S, "Engine stall"}, {Qt::Key_T, "Clutch slip"},
                 {Qt::Key_W, "Wheel lock"}, {Qt::Key_X, "Disregard"},   {Qt::Key_Up, "High"},
                 {Qt::Key_Down, "Low"},     {Qt::Key_F1, "Very Light"}, {Qt::Key_F2, "Light"},
                 {Qt::Key_F3, "Medium"},    {Qt::Key_F4, "Very Hard"}};
    for (const auto &word : words)
        QTest::addRow("%s", word.text) << int(word.key) << QString() << true << QString::fromLatin1(word.text);
    // The key's own text, whatever a keyboard layout makes of it.
    QTest::newRow("digit 0") << int(Qt::Key_0) << "0" << true << "0";
    QTest::newRow("digit 7") << int(Qt::Key_7) << "7" << true << "7";
    QTest::newRow("digit 9") << int(Qt::Key_9) << "9" << true << "9";
    // A digit with no text still counts as a tag, but an empty one, so a caller has to tell an
    // empty tag apart from no tag.
    QTest::newRow("digit without text tags empty") << int(Qt::Key_5) << QString() << true << QString();
    // Letter keys ignore the typed text: T typed as "t" still gives the table word.
    QTest::newRow("letter text is not looked at") << int(Qt::Key_T) << "t" << true << "Clutch slip";
    // Other keys give nothing even when they carry text. The row names show the key code in hex.
    for (const Qt::Key key : {Qt::Key_Q, Qt::Key_A, Qt::Key_F5, Qt::Key_Left, Qt::Key_Right, Qt::Key_Space,
                              Qt::Key_Return, Qt::Key_PageUp, Qt::Key_Slash, Qt::Key_Shift})
        QTest::addRow("key %x does nothing", int(key)) << int(key) << "q" << false << QString();
}

// Presence is compared first, and the text only when there is one, since reading an empty optional
// would be undefined.
void TestPanelParts::tagText()
{
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(bool, tags);
    QFETCH(QString, text);
    const std::optional<QString> tag = TagKeys::tagText(key, keyText);
    QCOMPARE(tag.has_value(), tags);
    if (tags)
        QCOMPARE(*tag, text);
}

// Widgets are held by shared_ptr so each row's widget lives as long as the table and is deleted
// afterwards. The editable combo box is made on its own because it must be switched to editable
// first.
void TestPanelParts::takesTyping_data()
{
    QTest::addColumn<std::shared_ptr<QWidget>>("widget");
    QTest::addColumn<bool>("takes");
    auto editable = std::make_shared<QComboBox>();
    editable->setEditable(true);
    QTest::newRow("spin box") << std::shared_ptr<QWidget>(new QSpinBox) << true;
    QTest::newRow("double spin box") << std::shared_ptr<QWidget>(new QDoubleSpinBox) << true;
    QTest::newRow("line edit") << std::shared_ptr<QWidget>(new QLineEdit) << true;
    QTest::newRow("table") << std::shared_ptr<QWidget>(new QTableWidget) << true;
    QTest::newRow("editable combo box") << std::shared_ptr<QWidget>(editable) << true;
    // A combo box counts as taking typing only when it is editable.
    QTest::newRow("combo box") << std::shared_ptr<QWidget>(new QComboBox) << false;
    QTest::newRow("slider") << std::shared_ptr<QWidget>(new QSlider) << false;
    QTest::newRow("push button") << std::shared_ptr<QWidget>(new QPushButton) << false;
    QTest::newRow("check box") << std::shared_ptr<QWidget>(new QCheckBox) << false;
    QTest::newRow("plain widget") << std::make_shared<QWidget>() << false;
}

void TestPanelParts::takesTyping()
{
    QFETCH(std::shared_ptr<QWidget>, widget);
    QFETCH(bool, takes);
    QCOMPARE(TagKeys::takesTyping(widget.get()), takes);
}

// Every known (category, id) pair with its text. Row names print the category in decimal and the
// id in hex, as in "17/0x1001".
void TestPanelParts::faultDescription_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("faultId");
    QTest::addColumn<QString>("text");
    const struct {
        int category;
        int faultId;
        const char *text;
    } table[] = {
        {1, 0x01, "Input not set"},
        {1, 0x02, "Input ID out of range"},
        {1, 0x03, "Input ID duplication"},
        {1, 0x11, "Output not set"},
        {1, 0x12, "Output ID out of range"},
        {1, 0x13, "Output ID duplication"},
        {1, 0x15, "Rivaziraro ID duplication"},
        {1, 0x31, "Map not set"},
        {1, 0x32, "Map ID out of range"},
        {1, 0x33, "Map ID duplication"},
        {1, 0x35, "Map tuner set/get label index out of range"},
        {1, 0x36, "Map tuner set/get value index out of range"},
        {1, 0x37, "Map X axis has non monotonic values"},
        {1, 0x38, "Map Y axis has non monotonic values"},
        {1, 0x51, "Configured input for disabled CANbus"},
        {1, 0x52, "Configured output for disabled CANbus"},
        {1, 0x53, "Configured entity for disabled CANbus"},
        {2, 0x101, "ADC Input value lower than expected"},
        {2, 0x102, "ADC Input value higher than expected"},
        {2, 0x103, "ADC Input possible short to GND"},
        {2, 0x104, "ADC Input possible short to 5V"},
        {2, 0x105, "ADC Input possible short to 12V"},
        {2, 0x111, "Freq Input value lower than expected"},
        {2, 0x112, "Freq Input value higher than expected"},
        {2, 0x113, "Freq Input possible short to GND"},
        {2, 0x114, "Freq Input possible short to 5V"},
        {2, 0x115, "Freq Input possible short to 12V"},
        {3, 0x201, "Power output possible short to GND"},
        {3, 0x202, "Power output possible short to 12V"},
        {3, 0x203, "Power output resistance out of spec"},
        {4, 0x301, "5V output voltage out of spec"},
        {4, 0x302, "5V shorted to GND"},
        {4, 0x311, "Power supply voltage too low"},
        {4, 0x312, "Power supply voltage too high"},
        {4, 0x3F1, "System error No calibration"},
        {4, 0x3F2, "System error No configuration"},
        {17, 0x1001, "Unexpected shifter fork movement"},
        {17, 0x1002, "No shifter fork movement"},
        {17, 0x1003, "Unable to reach low position in time"},
        {17, 0x1004, "Unable to synchronize gear low"},
        {17, 0x1005, "Unable to reach mid position in time"},
        {17, 0x1006, "Unable to synchtonize gear hi"},
        {17, 0x1007, "Unable to reach high position in time"},
        {17, 0x10F0, "Unable to start fork position adaptation"},
        {17, 0xFFFF, "No shifter fork movement"},
        {18, 0x1101, "Gear ratio set as zero"},
        {18, 0x1102, "Gear ratios not monotonic"},
    };
    for (const auto &entry : table)
        QTest::addRow("%d/0x%x", entry.category, entry.faultId)
            << entry.category << entry.faultId << QString::fromLatin1(entry.text);
    // Unknown pairs give an empty text, not an error. This covers gaps, an id known only under
    // another category (0x01 is in category 1, not 2), category 0, negatives and an id past a
    // category's last.
    QTest::newRow("gap in category 1") << 1 << 0x04 << "";
    QTest::newRow("id 0x34 of category 1") << 1 << 0x34 << "";
    QTest::newRow("unknown category") << 5 << 0x01 << "";
    QTest::newRow("known id, other category") << 2 << 0x01 << "";
    QTest::newRow("category 0") << 0 << 0 << "";
    QTest::newRow("negative keys") << -1 << -1 << "";
    QTest::newRow("id past the category's last") << 17 << 0x1008 << "";
}

void TestPanelParts::faultDescription()
{
    QFETCH(int, category);
    QFETCH(int, faultId);
    QFETCH(QString, text);
    // getFaultDescription returns a std::string, so it is converted for the comparison.
    QCOMPARE(QString::fromStdString(getFaultDescription(category, faultId)), text);
}

// One byte gives both texts: only 1 reads as "Warning", and every other value here reads as
// "Fault". Values 1 to 4 have a mode text, while 0, 5 and 255 have none.
void TestPanelParts::faultTypeAndMode_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("mode");
    QTest::newRow("0") << 0 << "Fault" << "";
    QTest::newRow("1") << 1 << "Warning" << "Intermitten";
    QTest::newRow("2") << 2 << "Fault" << "Continuous";
    QTest::newRow("3") << 3 << "Fault" << "RunFault";
    QTest::newRow("4") << 4 << "Fault" << "Inactive";
    QTest::newRow("5") << 5 << "Fault" << "";
    QTest::newRow("255") << 255 << "Fault" << "";
}

void TestPanelParts::faultTypeAndMode()
{
    QFETCH(int, value);
    QFETCH(QString, type);
    QFETCH(QString, mode);
    // The functions take a byte, so the int column is narrowed first.
    QCOMPARE(faultTypeText(uint8_t(value)), type);
    QCOMPARE(faultModeText(uint8_t(value)), mode);
}

// Types are indexes into this array, so 0 is "ADC" and 16 is "CSl". Type 13 is inside the range
// yet has an empty abbreviation.
void TestPanelParts::inputAbbreviation_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("abbreviation");
    const char *const expected[] = {"ADC",    "Freq", "Digital", "PHW",  "CAN",  "ADC sw",
                                    "Const",  "CMP",  "DIV",     "Isense", "Duty", "MapIn",
                                    "AHRS",   "",     "CanObj",  "GR",   "CSl"};
    // std::size ties the rows to the array: 17 entries give types 0 to 16.
    for (int type = 0; type < int(std::size(expected)); ++type)
        QTest::addRow("type %d", type) << type << QString::fromLatin1(expected[type]);
    // Past the array, negatives included and down to the lowest int, the abbreviation is empty.
    QTest::newRow("system input 17") << 17 << "";
    QTest::newRow("test input 99") << 99 << "";
    QTest::newRow("negative") << -1 << "";
    QTest::newRow("lowest int") << std::numeric_limits<int>::min() << "";
}

void TestPanelParts::inputAbbreviation()
{
    QFETCH(int, type);
    QFETCH(QString, abbreviation);
    QCOMPARE(ChannelLabels::inputAbbreviation(type), abbreviation);
}

void TestPanelParts::outputAbbreviation_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("abbreviation");
    // Seven entries cover types 0 to 6. 7, 8, 99 and -1 give empty text.
    const char *const expected[] = {"PWM", "DAC", "CAN", "I", "MAP", "SPL", "PWR"};
    for (int type = 0; type < int(std::size(expected)); ++type)
        QTest::addRow("type %d", type) << type << QString::fromLatin1(expected[type]);
    QTest::newRow("can object output 7") << 7 << "";
    QTest::newRow("tacho output 8") << 8 << "";
    QTest::newRow("test output 99") << 99 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestPanelParts::outputAbbreviation()
{
    QFETCH(int, type);
    QFETCH(QString, abbreviation);
    QCOMPARE(ChannelLabels::outputAbbreviation(type), abbreviation);
}

// The label takes one of four shapes: "alias (abbrPin)", "abbrPin", "alias (pin)" or just the pin,
// depending on whether the alias and the abbreviation are empty.
void TestPanelParts::channelLabel_data()
{
    QTest::addColumn<QByteArray>("alias");
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<quint32>("pin");
    QTest::addColumn<QString>("label");
    QTest::newRow("alias") << QByteArray("Oil temp") << "ADC" << 3u << "Oil temp (ADC3)";
    QTest::newRow("no alias") << QByteArray() << "Freq" << 2u << "Freq2";
    QTest::newRow("alias, no abbreviation") << QByteArray("Gear") << "" << 4u << "Gear (4)";
    QTest::newRow("neither") << QByteArray() << "" << 2u << "2";
    // The pin is printed unsigned, so the largest quint32 shows in full rather than as -1.
    QTest::newRow("pin is unsigned") << QByteArray() << "PWM" << 4294967295u << "PWM4294967295";
    // The explicit length 7 keeps the bytes after the zero. The alias stops at that zero, so
    // "Clu\0tch" labels as "Clu".
    QTest::newRow("alias ends at a zero byte") << QByteArray("Clu\0tch", 7) << "Freq" << 12u << "Clu (Freq12)";
    // A zero byte first leaves an empty alias, so the no-alias shape is used.
    QTest::newRow("alias of a zero byte only") << QByteArray("\0x", 2) << "DAC" << 1u << "DAC1";
    // Percent signs in the alias come out literally and are not filled in as placeholders.
    QTest::newRow("placeholders in the alias stay") << QByteArray("%2 %1") << "CAN" << 0u << "%2 %1 (CAN0)";
    // The alias bytes are read as UTF-8.
    QTest::newRow("UTF-8 alias") << QByteArray("Öltemp") << "ADC" << 1u << QStringLiteral("Öltemp (ADC1)");
}

void TestPanelParts::channelLabel()
{
    QFETCH(QByteArray, alias);
    QFETCH(QString, abbreviation);
    QFETCH(quint32, pin);
    QFETCH(QString, label);
    // Passed as a std::string built from the byte array, so embedded zero bytes reach label.
    QCOMPARE(ChannelLabels::label(alias.toStdString(), abbreviation, pin), label);
}

void TestPanelParts::checkBoxText()
{
    // A single & is doubled because a check box would otherwise read it as a shortcut marker. Text
    // without & comes back unchanged.
    QCOMPARE(ChannelLabels::checkBoxText(QStringLiteral("Fuel & oil (ADC1)")), QStringLiteral("Fuel && oil (ADC1)"));
    QCOMPARE(ChannelLabels::checkBoxText(QStringLiteral("Oil temp (ADC3)")), QStringLiteral("Oil temp (ADC3)"));
}

// keepBackup says whether the raw answer is worth backing up; labels are what the record yields.
void TestPanelParts::readAnswer_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("keepBackup");
    QTest::addColumn<Labels>("labels");

    // Two inputs with 7 erased bytes after them. Type 1, pin 12, alias "Clutch" gives "Clutch
    // (Freq12)", and type 0, pin 2, no alias gives "ADC2".
    const QByteArray valid = answer(record({{5, 1, 12, "Clutch"}, {3, 0, 2, ""}}), 7);
    const Labels validLabels{{5, "Clutch (Freq12)"}, {3, "ADC2"}};
    QTest::newRow("record, then erased flash") << valid << true << validLabels;
    // No backup is kept when there are fewer than four prefix bytes.
    QTest::newRow("empty answer") << QByteArray() << false << Labels();
    QTest::newRow("shorter than the prefix") << QByteArray("\x06\x00\x00", 3) << false << Labels();
    // A prefix of all 0xFF means no record at all, and it wins even when a whole answer follows.
    QTest::newRow("no record") << QByteArray(4, char(0xFF)) << false << Labels();
    QTest::newRow("no record, bytes after it") << QByteArray(4, char(0xFF)) + valid << false << Labels();
    // The stated length runs 4 bytes past the data. The answer is still backed up, but nothing is
    // parsed from it.
    QTest::newRow("length beyond the data") << prefix(quint32(valid.size())) + valid.mid(4) << true << Labels();
    // A length just below 2^32 is treated like any other overlong length.
    QTest::newRow("length near 2^32") << prefix(0xFFFFFFFEu) + valid.mid(4) << true << Labels();
    // Here the stated length is also 4 bytes more than what follows the prefix.
    QTest::newRow("record cut short") << prefix(quint32(valid.size() - 6)) + valid.mid(4, valid.size() - 10)
                                      << true << Labels();
    // A record that fails to parse is still kept as a backup, with no labels.
    QTest::newRow("record does not parse") << prefix(3) + QByteArray("\x1a\x20\x08") << true << Labels();
    // Length 0 parses as an empty record: kept, with no channels.
    QTest::newRow("empty record") << prefix(0) + QByteArray(8, char(0xFF)) << true << Labels();
    // The length says where the record ends: the rest is not parsed.
    QTest::newRow("length 6 of 10 bytes") << prefix(6) + QByteArray::fromHex("1a0410042003") << true
                                          << Labels{{2, "ADC3"}};
    // Bytes past the stated length are never parsed, even when they would look like more entries.
    QTest::newRow("bytes after the record are not parsed")
        << prefix(6) + QByteArray::fromHex("1a0410042003ffff1a") << true << Labels{{2, "ADC3"}};
    // Channels below 0 or above 127 are dropped, and the rest keep record order, so 127 comes
    // before 0. Type 2 is "Digital".
    QTest::newRow("channels outside 0 to 127")
        << answer(record({{-1, 0, 1, "none"}, {128, 0, 2, "past"}, {127, 0, 3, "last"}, {0, 2, 4, "first"}}))
        << true << Labels{{127, "last (ADC3)"}, {0, "first (Digital4)"}};
    // Outputs follow inputs and use the output table: type 6 is "PWR" and type 0 is "PWM". The
    // same channel may appear in both.
    QTest::newRow("outputs after inputs")
        << answer(record({{7, 0, 1, "In"}}, {{7, 6, 2, "Out"}, {7, 0, 3, ""}})) << true
        << Labels{{7, "In (ADC1)"}, {7, "Out (PWR2)"}, {7, "PWM3"}};
    // An unknown type gives no abbreviation, so the label falls back to "alias (pin)" or the bare
    // pin.
    QTest::newRow("unknown types") << answer(record({{1, 13, 4, "Gear"}}, {{2, 8, 2, ""}})) << true
                                   << Labels{{1, "Gear (4)"}, {2, "2"}};
}

void TestPanelParts::readAnswer()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, keepBackup);
    QFETCH(Labels, labels);
    // The answer goes in as a std::string so zero and 0xFF bytes pass through whole.
    const ConfigReadout::Readout readout = ConfigReadout::read(data.toStdString());
    QCOMPARE(readout.keepBackup, keepBackup);
    QCOMPARE(labelsOf(readout), labels);
}

void TestPanelParts::configurationAskedAgain_data()
{
    // "whole 0", "damaged 6": an answer for a segment; "other": a damaged
    // answer of another kind; "at 1500": the time in ms, overdue waits
    // asked for again.
    QTest::addColumn<QStringList>("events");
    // Per answer "use", or "drop" and the segments asked for again; per
    // other answer or time "ask" and the segments asked for again.
    QTest::addColumn<QStringList>("outcomes");
    // The segments given up once all events are played.
    QTest::addColumn<QList<unsigned int>>("givenUp");

    QTest::newRow("whole answers") << QStringList{"whole 0", "whole 6"} << QStringList{"use", "use"}
                                   << QList<unsigned int>{};
    QTest::newRow("segment 0 damaged, segment 6 with it")
        << QStringList{"damaged 0", "whole 0", "whole 6"} << QStringList{"drop 0 6", "use", "use"}
        << QList<unsigned int>{};
    QTest::newRow("segment 6 damaged after a whole segment 0")
        << QStringList{"whole 0", "damaged 6", "whole 6"} << QStringList{"use", "drop 6", "use"}
        << QList<unsigned int>{};
    // Segment 6's repeat is on its way: only 0 is asked for again.
    QTest::newRow("segment 0 damaged three times")
        << QStringList{"damaged 0", "damaged 0", "damaged 0", "whole 6"}
        << QStringList{"drop 0 6", "drop 0", "drop", "use"} << QList<unsigned int>{0};
    // The first damaged 6 asks for 0 and 6 again and the second for 6 only. The third asks for
    // nothing, but the whole 6 that follows is still used and leaves nothing given up.
    QTest::newRow("given up, then whole after all")
        << QStringList{"damaged 6", "damaged 6", "whole 0", "damaged 6", "whole 6"}
        << QStringList{"drop 0 6", "drop 6", "use", "drop", "use"} << QList<unsigned int>{};
    QTest::newRow("a damaged answer not asked for") << QStringList{"damaged 3", "whole 0", "whole 6"}
                                                    << QStringList{"drop", "use", "use"} << QList<unsigned int>{};
    QTest::newRow("a second whole answer is not used")
        << QStringList{"whole 0", "whole 6", "whole 0"} << QStringList{"use", "use", "drop"} << QList<unsigned int>{};
    // The second damaged answer finds both repeats on their way, so nothing more is asked. The
    // later duplicates of 0 and 6 are dropped.
    QTest::newRow("two damaged answers before the repeats come")
        << QStringList{"damaged 0", "damaged 6", "whole 0", "whole 6", "whole 0", "whole 6"}
        << QStringList{"drop 0 6", "drop", "use", "use", "drop", "drop"} << QList<unsigned int>{};
    QTest::newRow("a damaged answer of another kind, then another before the repeats come")
        << QStringList{"other", "other", "whole 6", "whole 0"} << QStringList{"ask 0 6", "ask", "use", "use"}
        << QList<unsigned int>{};
    // The repeats go out at 0 ms. "other" asks for nothing while 6's repeat is pending, 1499 ms is
    // not yet overdue, and 1500 ms is, so a wait runs out exactly at 1500.
    QTest::newRow("a repeat taken too is asked again when overdue")
        << QStringList{"damaged 0", "whole 0", "other", "at 1499", "at 1500", "whole 6"}
        << QStringList{"drop 0 6", "use", "ask", "ask", "ask 6", "use"} << QList<unsigned int>{};
    // Overdue at 1500 and 3000, both segments are asked again. At 4500 their two repeats are
    // spent, and only 0 ends given up because 6 came whole.
    QTest::newRow("no answer at all")
        << QStringList{"at 1499", "at 1500", "at 3000", "at 4500", "whole 6"}
        << QStringList{"ask", "ask 0 6", "ask 0 6", "ask", "use"} << QList<unsigned int>{0};
}

// A damaged configuration answer is never used, nor a second whole one;
// what was waited for is asked for again after a damaged or overdue
// answer, twice at most, but not while a repeat is on its way, and then
// given up until a whole answer comes.
void TestPanelParts::configurationAskedAgain()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, outcomes);
    QFETCH(QList<unsigned int>, givenUp);

    // Both segments are marked as asked at time 0, the clock every event starts from.
    AnswerWaits waits;
    waits.asked(0, 0);
    waits.asked(6, 0);
    qint64 now = 0;
    QStringList told;
    // Each event maps to one call: lost for a damaged answer of another kind, expired for a new
    // time, and answered for a segment's answer.
    for (const QString &event : events) {
        const QString word = event.section(QLatin1Char(' '), 0, 0);
        // The number after the first space; "other" has none and gets 0, which is never used.
        const unsigned int number = event.section(QLatin1Char(' '), 1).toUInt();
        QString text;
        std::vector<unsigned int> askAgain;
        if (word == QLatin1String("other")) {
            text = QStringLiteral("ask");
            askAgain = waits.lost(now);
        } else if (word == QLatin1String("at")) {
            // Only "at" moves the clock; every other event uses the last time set.
            now = number;
            text = QStringLiteral("ask");
            askAgain = waits.expired(now);
        } else {
            const AnswerWaits::Outcome outcome = waits.answered(number, word == QLatin1String("damaged"), now);
            text = QLatin1String(outcome.use ? "use" : "drop");
            askAgain = outcome.askAgain;
        }
        // Segments are appended in the order returned, so the order "0 6" is part of what is
        // checked.
        for (unsigned int segment : askAgain)
            text += QLatin1Char(' ') + QString::number(segment);
        told << text;
    }
    QCOMPARE(told, outcomes);
    QCOMPARE(QList<unsigned int>(waits.givenUp().begin(), waits.givenUp().end()), givenUp);

    // clear empties both the waits and the given-up list.
    waits.clear();
    QVERIFY(waits.givenUp().empty());
    QVERIFY(waits.isEmpty());
}

void TestPanelParts::backupHoldsTheAnswer()
{
    // The nested folder does not exist yet inside the fresh temporary folder, so writeBackup has
    // to make every level.
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("VEK/backup/SIM0001"));
    // The bytes are written exactly as given, erased tail included, and read back the same.
    const QByteArray data = prefix(6) + QByteArray::fromHex("0a0673656372ffff");
    const QString path = ConfigReadout::writeBackup(folder, BackupTime, data.toStdString());
    // The file name is the time as year.month.day-hourminutesecond with ".vek", placed in the
    // given folder.
    QCOMPARE(path, folder + QStringLiteral("/2024.05.01-123015.vek"));
    QFile backup(path);
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll(), data);
    // The record holds the unit's password.
    QCOMPARE(backup.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    // The folder is likewise open only to its owner.
    QCOMPARE(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestPanelParts::backupWithinTheSameSecond()
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("unit"));
    const QString first = ConfigReadout::writeBackup(folder, BackupTime, "first");
    // The same time twice: the second name gets "_2" before the extension, and the first file
    // keeps its contents.
    const QString second = ConfigReadout::writeBackup(folder, BackupTime, "second");
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("2024.05.01-123015.vek"));
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("2024.05.01-123015_2.vek"));
    QFile firstFile(first);
    QVERIFY(firstFile.open(QIODevice::ReadOnly));
    QCOMPARE(firstFile.readAll(), QByteArray("first"));
}

void TestPanelParts::backupFolderCannotBeMade()
{
    QTemporaryDir home;
    // A plain file where the folder should go makes the folder impossible to create.
    QFile obstacle(home.filePath(QStringLiteral("unit")));
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    // On failure writeBackup returns an empty string instead of a path.
    QCOMPARE(ConfigReadout::writeBackup(obstacle.fileName(), BackupTime, "data"), QString());
}

// CAN dumps sit beside the text logs, told apart by their prefix; a second
// dump within the same second gets a suffix instead of emptying the first.
void TestPanelParts::candumpFileName()
{
    QTemporaryDir folder;
    const QStringList expected{QStringLiteral("can-2024.05.01-123015.candump"),
                               QStringLiteral("can-2024.05.01-123015_2.candump")};
    // Each returned name is created before the next call, so the second call finds the first taken
    // and adds "_2".
    for (const QString &name : expected) {
        const QString path =
            DataFolders::freeFileName(folder.path(), QStringLiteral("can-"), BackupTime, QStringLiteral(".candump"));
        QCOMPARE(path, folder.filePath(name));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A text log of the same second is not in the way.
    QCOMPARE(DataFolders::freeFileName(folder.path(), BackupTime, QStringLiteral(".log")),
             folder.filePath(QStringLiteral("2024.05.01-123015.log")));
}

// QTEST_MAIN supplies main and runs every private slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestPanelParts)
#include "tst_panelparts.moc"
