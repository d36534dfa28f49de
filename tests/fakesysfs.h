#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <unistd.h>

// A sysfs tree in a temporary folder, laid out as the kernel lays out the
// ttys: class/tty holds one relative symlink per tty into devices/, a tty's
// "device" links to its parent device and a device's "subsystem" to its bus.
// Beside it, a folder standing in for /dev.
class FakeSysfs {
public:
    // The USB device's files, by name, as the kernel writes them.
    using Attributes = QMap<QString, QByteArray>;

    static Attributes unit(const QByteArray &serial, const QByteArray &product = "eeef")
    {
        return {{"idVendor", "04d8\n"},
                {"idProduct", product + '\n'},
                {"serial", serial + '\n'},
                {"manufacturer", "Vekworks\n"},
                {"product", "Gearbox control unit\n"}};
    }

    FakeSysfs() { QDir(root()).mkpath(QStringLiteral("dev")); }

    QString root() const { return dir.path(); }
    QString devRoot() const { return dir.filePath(QStringLiteral("dev")); }

    // A CDC-ACM port: the tty's device is the USB interface.
    QString addAcm(const QString &tty, const QString &usbPath, const Attributes &attributes)
    {
        const QString interface = addUsbDevice(usbPath, attributes);
        addTty(tty, interface + QStringLiteral("/tty/") + tty, interface);
        return usbDevicePath(usbPath);
    }

    // A USB-serial adapter's port: the tty's device is the adapter's port,
    // below the USB interface.
    QString addUsbSerial(const QString &tty, const QString &usbPath, const Attributes &attributes)
    {
        const QString port = addUsbDevice(usbPath, attributes) + QLatin1Char('/') + tty;
        makeDevice(port, QStringLiteral("usb-serial"));
        addTty(tty, port + QStringLiteral("/tty/") + tty, port);
        return usbDevicePath(usbPath);
    }

    // A tty without a parent device: consoles, virtual terminals, ptmx.
    void addVirtual(const QString &tty) { addTty(tty, path("devices/virtual/tty/") + tty, QString()); }

    // A built-in serial port on the platform bus.
    void addPlatform(const QString &tty)
    {
        const QString device = path("devices/platform/serial8250");
        makeDevice(device, QStringLiteral("platform"));
        addTty(tty, device + QStringLiteral("/tty/") + tty, device);
    }

    // As the kernel does when a device goes: the class entry and the
    // device's folder vanish.
    void unplug(const QString &tty, const QString &usbPath)
    {
        QFile::remove(path("class/tty/") + tty);
        QDir(usbDevicePath(usbPath)).removeRecursively();
    }

    QString usbDevicePath(const QString &usbPath) const
    {
        return path("devices/pci0000:00/0000:00:14.0/usb1/") + usbPath;
    }

    QString path(const char *relative) const { return dir.filePath(QLatin1String(relative)); }

    static bool write(const QString &file, const QByteArray &content)
    {
        QFile out(file);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(content) == content.size();
    }

    // A relative symlink, as sysfs has them.
    static bool link(const QString &linkPath, const QString &target)
    {
        const QString relative = QDir(QFileInfo(linkPath).path()).relativeFilePath(target);
        return ::symlink(QFile::encodeName(relative).constData(), QFile::encodeName(linkPath).constData()) == 0;
    }

private:
    // The USB device with its files, and its first interface.
    QString addUsbDevice(const QString &usbPath, const Attributes &attributes)
    {
        const QString device = usbDevicePath(usbPath);
        makeDevice(device, QStringLiteral("usb"));
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            write(device + QLatin1Char('/') + it.key(), it.value());
        const QString interface = device + QLatin1Char('/') + usbPath + QStringLiteral(":1.0");
        makeDevice(interface, QStringLiteral("usb"));
        write(interface + QStringLiteral("/bInterfaceNumber"), "00\n");
        return interface;
    }

    void makeDevice(const QString &device, const QString &bus)
    {
        QDir().mkpath(device);
        QDir().mkpath(path("bus/") + bus);
        link(device + QStringLiteral("/subsystem"), path("bus/") + bus);
    }

    void addTty(const QString &tty, const QString &ttyDir, const QString &parent)
    {
        QDir().mkpath(ttyDir);
        QDir().mkpath(path("class/tty"));
        write(ttyDir + QStringLiteral("/dev"), "166:0\n");
        if (!parent.isEmpty())
            link(ttyDir + QStringLiteral("/device"), parent);
        link(path("class/tty/") + tty, ttyDir);
    }

    QTemporaryDir dir;
};
