// The workbench window with a simulated unit plugged in, for trying the
// workbench without a unit. Real units that are plugged in are listed too.

#include "dataloggerapp.h"
#include "simulatedunit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The workbench with a simulated unit plugged in."));
    parser.addHelpOption();
    const QCommandLineOption announceMaps(QStringLiteral("announce-maps"),
                                          QStringLiteral("The unit announces its maps on every connect, "
                                                         "which opens the map editors."));
    parser.addOption(announceMaps);
    const QCommandLineOption usb(QStringLiteral("usb"),
                                 QStringLiteral("The unit's bytes cross as over a USB full-speed link: requests "
                                                "reach it 0.1 to 0.2 ms after they are written, its answers come "
                                                "at the link's 1 ms frames, one in twenty a frame later."));
    parser.addOption(usb);
    parser.process(app);

    // System ports are included, so real units show in the list beside the simulated one.
    PortCatalog catalog(PortCatalog::WithSystemPorts);
    SimulatedUnit unit;
    // If the pseudo-terminal cannot be opened, the program ends with status 1 before any window is
    // shown.
    if (!unit.start()) {
        QTextStream(stderr) << "Cannot open a pseudo-terminal for the simulated unit.\n";
        return 1;
    }
    // Both behaviours stay off unless their option is given on the command line.
    unit.setAnnounceMapsOnAttach(parser.isSet(announceMaps));
    unit.setUsbTiming(parser.isSet(usb));
    unit.plugInto(catalog);

    // The window reads its ports from the catalog that now holds the simulated unit.
    RivaZiraroApp window(nullptr, catalog);
    window.show();
    return app.exec();
}
