// A sequence of answers from the unit, mixed with what a user does, reaches
// the map editors through both routes: the workbench's walk through the
// maps and the map list of a window with a map menu. Input: records of one
// operation byte, a 16-bit little-endian length and that many bytes:
//   0 answer payload      1 close an editor   2 open an editor from the list
//   3 type into a cell    4 paste             5 step up or down
// After each record every editor stays within the bounds and shows only
// numbers; an answer changes no editor but those of its map, each of which
// shows either what it showed or exactly the answer; a typed text is shown
// as its number or gives way to what the cell showed; a paste or a step
// changes no cell outside the selection.

#include "commandsresponsereceiver.h"
#include "commandssender.h"
#include "comport.h"
#include "fuzzcheck.h"
#include "mapcontainer.h"
#include "mapgrid.h"
#include "maptuning.h"
#include "maptuningcontainer.h"
#include "maptuningwalk.h"

#include "commands.pb.h"

#include <google/protobuf/stubs/logging.h>

#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableWidget>

#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>

namespace {

enum Operation { Answer, Close, Open, Type, Paste, Step, OperationCount };

struct Record {
    int operation;
    QByteArray bytes;
};

class Records {
public:
    Records(const uint8_t *data, size_t size) : data(data), size(size) {}

    bool next(Record &record)
    {
        if (size - at < 3)
            return false;
        record.operation = data[at] % OperationCount;
        const size_t length = std::min<size_t>(data[at + 1] | size_t(data[at + 2]) << 8, size - at - 3);
        record.bytes = QByteArray(reinterpret_cast<const char *>(data + at + 3), int(length));
        at += 3 + length;
        return true;
    }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

uint8_t byteAt(const QByteArray &bytes, int index)
{
    return index < bytes.size() ? uint8_t(bytes[index]) : 0;
}

QTableWidget *table(MapTuning *editor)
{
    return editor->findChild<QTableWidget *>(QStringLiteral("mapValues"));
}

QString cellText(const QTableWidget *cells, int row, int column)
{
    const QTableWidgetItem *item = cells->item(row, column);
    return item ? item->text() : QString();
}

struct Shown {
    int rows = 0;
    int columns = 0;
    QVector<QString> texts;

    bool operator==(const Shown &other) const
    {
        return rows == other.rows && columns == other.columns && texts == other.texts;
    }
    QString at(int row, int column) const { return texts[row * columns + column]; }
};

Shown shown(MapTuning *editor)
{
    const QTableWidget *cells = table(editor);
    Shown result{cells->rowCount(), cells->columnCount(), {}};
    for (int row = 0; row < result.rows; ++row)
        for (int column = 0; column < result.columns; ++column)
            result.texts.append(cellText(cells, row, column));
    return result;
}

unsigned int mapIdOf(MapTuning *editor)
{
    return editor->windowTitle().mid(int(qstrlen("Map ID: "))).toUInt();
}

// What a map answer puts into an editor of this shape, if it fits.
bool showsAnswer(const Shown &after, const MapTunerGetMapResp &map)
{
    const int nx = after.columns - 1;
    const int ny = after.rows - 1;
    if (nx < 0 || ny < 0 || !MapGrid::answerFits(unsigned(nx), unsigned(ny), size_t(map.x_size()),
                                                  size_t(map.y_size()), size_t(map.values_size())))
        return false;
    for (int i = 0; i < nx; ++i)
        if (after.at(0, i + 1) != QString::number(map.x(i)))
            return false;
    for (int j = 0; j < ny; ++j) {
        if (after.at(j + 1, 0) != QString::number(map.y(j)))
            return false;
        for (int i = 0; i < nx; ++i)
            if (after.at(j + 1, i + 1) != QString::number(map.values(nx * j + i)))
                return false;
    }
    return true;
}

void checkBounds(MapTuning *editor)
{
    const Shown cells = shown(editor);
    FUZZ_CHECK(cells.rows <= int(MapGrid::MaxAxisSize) + 1 && cells.columns <= int(MapGrid::MaxAxisSize) + 1);
    FUZZ_CHECK((cells.rows == 0) == (cells.columns == 0));
    for (int k = 0; k < cells.texts.size(); ++k) {
        const QString &text = cells.texts[k];
        if (k == 0)
            FUZZ_CHECK(text.isEmpty());
        else if (!text.isEmpty())
            FUZZ_CHECK(MapGrid::cellValue(text) && QString::number(*MapGrid::cellValue(text)) == text);
    }
}

// No event loop runs here: the events that widgets post for it (layout,
// repaint, deletion of closed sub-windows) are delivered by hand, or they
// would pile up from one input to the next.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Rig {
    MapTuningContainer dialog;
    QMdiArea area;
    MapTuningWalk walk;
    MapContainer list;
    CommandsResponseReceiver toWalk;
    CommandsResponseReceiver toList;

    explicit Rig(CommandsSender &sender)
        : walk(dialog, sender, [](const QString &) {}),
          list(&sender),
          toWalk(nullptr, nullptr, nullptr, nullptr, &walk, nullptr, nullptr, nullptr),
          toList(nullptr, nullptr, nullptr, nullptr, &list, nullptr, nullptr, nullptr)
    {
    }

    QList<MapTuning *> editors() const { return dialog.findChildren<MapTuning *>() + area.findChildren<MapTuning *>(); }

    MapTuning *pick(uint8_t choice) const
    {
        const QList<MapTuning *> all = editors();
        return all.isEmpty() ? nullptr : all[choice % all.size()];
    }
};

void answer(Rig &rig, const QByteArray &payload)
{
    QMap<MapTuning *, Shown> before;
    for (MapTuning *editor : rig.editors())
        before.insert(editor, shown(editor));

    const std::string bytes = payload.toStdString();
    rig.toWalk.decodeResponse(bytes);
    rig.toList.decodeResponse(bytes);
    runDeferredDeletes();

    Response response;
    const bool parsed = response.ParseFromString(bytes);
    for (MapTuning *editor : rig.editors()) {
        checkBounds(editor);
        if (!before.contains(editor))
            continue;
        const Shown after = shown(editor);
        const bool ofThisMap = [&] {
            switch (response.resp_case()) {
            case Response::kMapTunerGetMapDetails:
                return response.maptunergetmapdetails().mapid() == mapIdOf(editor);
            case Response::kMapTunerGetMap:
                return response.maptunergetmap().mapid() == mapIdOf(editor);
            default:
                return false;
            }
        }();
        if (!parsed || !ofThisMap) {
            FUZZ_CHECK(after == before[editor]);
        } else if (response.resp_case() == Response::kMapTunerGetMap) {
            FUZZ_CHECK(after == before[editor] || showsAnswer(after, response.maptunergetmap()));
        } else {
            const MapTunerGetMapDetailsResp &details = response.maptunergetmapdetails();
            FUZZ_CHECK(after == before[editor]
                       || (after.columns == int(details.sizex()) + 1 && after.rows == int(details.sizey()) + 1));
        }
    }
    FUZZ_CHECK(rig.dialog.findChildren<MapTuning *>().size() <= int(MapGrid::MaxMapCount));
}

void close(Rig &rig, const QByteArray &bytes)
{
    if (MapTuning *editor = rig.pick(byteAt(bytes, 0)))
        qobject_cast<QMdiSubWindow *>(editor->parentWidget())->close();
    runDeferredDeletes();
}

void type(Rig &rig, const QByteArray &bytes)
{
    MapTuning *editor = rig.pick(byteAt(bytes, 0));
    QTableWidget *cells = editor ? table(editor) : nullptr;
    if (!cells || cells->rowCount() == 0)
        return;
    const int row = byteAt(bytes, 1) % cells->rowCount();
    const int column = byteAt(bytes, 2) % cells->columnCount();
    const QString text = QString::fromUtf8(bytes.mid(3));
    const QString previous = cellText(cells, row, column);
    if (QTableWidgetItem *item = cells->item(row, column))
        item->setText(text);
    else
        cells->setItem(row, column, new QTableWidgetItem(text));

    const std::optional<qint32> value = MapGrid::cellValue(text);
    const bool corner = row == 0 && column == 0;
    FUZZ_CHECK(cellText(cells, row, column) == (value && !corner ? QString::number(*value) : previous));
    checkBounds(editor);
}

// Selects a box from the bytes, runs the slot and checks what it may change.
void onSelection(Rig &rig, const QByteArray &bytes, const char *slot, const QString &clipboard)
{
    MapTuning *editor = rig.pick(byteAt(bytes, 0));
    QTableWidget *cells = editor ? table(editor) : nullptr;
    if (!cells || cells->rowCount() == 0)
        return;
    const int top = byteAt(bytes, 1) % cells->rowCount();
    const int left = byteAt(bytes, 2) % cells->columnCount();
    const int bottom = top + byteAt(bytes, 3) % (cells->rowCount() - top);
    const int right = left + byteAt(bytes, 4) % (cells->columnCount() - left);
    cells->clearSelection();
    cells->setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
    QGuiApplication::clipboard()->setText(clipboard);

    const Shown before = shown(editor);
    QMetaObject::invokeMethod(editor, slot);
    const Shown after = shown(editor);
    const bool refused = !MapGrid::parsePaste(clipboard).isValid() && qstrcmp(slot, "mapValues_paste") == 0;
    for (int row = 0; row < after.rows; ++row) {
        for (int column = 0; column < after.columns; ++column) {
            const bool inside = row >= top && row <= bottom && column >= left && column <= right;
            if (!inside || refused)
                FUZZ_CHECK(after.at(row, column) == before.at(row, column));
        }
    }
    if (qstrcmp(slot, "mapValues_increaseValues") == 0 || qstrcmp(slot, "mapValues_decreaseValues") == 0) {
        const qint64 step = qstrcmp(slot, "mapValues_increaseValues") == 0 ? 1 : -1;
        for (int row = top; row <= bottom; ++row) {
            for (int column = left; column <= right; ++column) {
                const std::optional<qint32> old = MapGrid::cellValue(before.at(row, column));
                const qint64 expected = old ? std::clamp<qint64>(*old + step, std::numeric_limits<qint32>::min(),
                                                                 std::numeric_limits<qint32>::max())
                                            : 0;
                FUZZ_CHECK(old ? after.at(row, column) == QString::number(expected)
                               : after.at(row, column) == before.at(row, column));
            }
        }
    }
    checkBounds(editor);
}

} // namespace

// Fontconfig, loaded with the first window, keeps a cache it never frees.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_mapanswers";
    static char *argv[] = {name, nullptr};
    static QApplication *application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The editors print every map they receive, and the offscreen
        // platform warns on every dialog shown.
        std::cout.rdbuf(nullptr);
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        // Payloads with text that is no UTF-8 make the parser complain.
        google::protobuf::SetLogHandler(nullptr);
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(application);
    // A port that is never opened: the requests are dropped.
    static PortCatalog catalog(PortCatalog::WithoutSystemPorts);
    static ComPort port(catalog);
    static CommandsSender sender(port);

    auto rig = std::make_unique<Rig>(sender);
    Records records(data, size);
    Record record;
    while (records.next(record)) {
        switch (record.operation) {
        case Answer:
            answer(*rig, record.bytes);
            break;
        case Close:
            close(*rig, record.bytes);
            break;
        case Open:
            rig->list.showMapTuner(&rig->area, byteAt(record.bytes, 0) % 8);
            break;
        case Type:
            type(*rig, record.bytes);
            break;
        case Paste:
            onSelection(*rig, record.bytes, "mapValues_paste", QString::fromUtf8(record.bytes.mid(5)));
            break;
        case Step:
            onSelection(*rig, record.bytes, byteAt(record.bytes, 5) % 2 ? "mapValues_increaseValues" : "mapValues_decreaseValues", QString());
            break;
        }
    }
    rig.reset();
    runDeferredDeletes();
    return 0;
}
