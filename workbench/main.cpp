/*
 * Creates the application, shows the main window and runs the event loop.
 */
#include "dataloggerapp.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    RivaZiraroApp window;
    window.show();
    return app.exec();
}
