// Runs the simulated unit on its own, for talking to it by hand: prints the
// path of its serial port, then one line per request, until interrupted.

#include "simulatedunit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Qt needs an application object before the parser and the unit's event handling can run; it also
// takes Qt's own options out of argv.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gcu-simunit"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated gearbox control unit on a pseudo-terminal."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("serial"),
                                 QStringLiteral("Serial number of the unit (default SIM0001)."),
                                 QStringLiteral("[serial]"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Do not print the requests."));
    parser.addOption(quiet);
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    // With no positional argument the serial number is SIM0001; any arguments after the first are
    // ignored.
    SimulatedUnit unit(arguments.isEmpty() ? QStringLiteral("SIM0001") : arguments.first());
    QTextStream err(stderr);
    // If the pseudo-terminal cannot be opened, the program exits with status 1 before printing any
    // path.
    if (!unit.start()) {
        err << "Cannot open a pseudo-terminal.\n";
        return 1;
    }

    QTextStream out(stdout);
    // The path goes alone to stdout and is flushed at once, so a script can read the first line
    // and open the port while the banner goes to stderr.
    out << unit.portPath() << '\n' << Qt::flush;
    // Each id prints as four lowercase hex digits padded with zeros, e.g. 0x1a2 prints as 01a2.
    err << QStringLiteral("Unit %1 (USB %2:%3) is listening; Ctrl-C ends it.\n")
               .arg(unit.serialNumber())
               .arg(SimulatedUnit::VendorId, 4, 16, QLatin1Char('0'))
               .arg(SimulatedUnit::ProductId, 4, 16, QLatin1Char('0'))
        << Qt::flush;

    if (!parser.isSet(quiet)) {
        // Printed on this thread; the unit runs on its own.
        QObject::connect(&unit, &SimulatedUnit::commandReceived, &app, [&out](const Command &command) {
            // req_case() is the number of the request field set in the oneof, so the descriptor
            // lookup gives its name; with no request set no field is found and the placeholder
            // prints.
            const auto *field = Command::descriptor()->FindFieldByNumber(command.req_case());
            out << "<- " << (field ? QString::fromStdString(field->name()) : QStringLiteral("(no request)"))
                << '\n'
                << Qt::flush;
        });
    }
    // The loop runs until the process is interrupted, and it must run for the lambda to print.
    return app.exec();
}
