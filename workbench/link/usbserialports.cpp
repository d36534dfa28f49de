#include "usbserialports.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Where a symlink, relative to the folder dirFd, points; empty when it is no
// symlink or cannot be read.
std::string linkTarget(int dirFd, const std::string &path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(dirFd, path.c_str(), target, sizeof target);
    if (length <= 0 || length == ssize_t(sizeof target))
        return {};
    return std::string(target, size_t(length));
}

std::string lastPart(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An attribute's text without the kernel's line end and blanks around it, or
// nothing when the file is missing, cannot be read or is longer than any
// attribute read here. Opened without blocking, so that a pipe in a tree
// given for sysfs cannot hold the scan.
std::optional<QByteArray> readAttribute(int dirFd, const std::string &path)
{
    const int fd = ::openat(dirFd, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[UsbSerialPorts::MaxAttributeBytes + 1];
    size_t size = 0;
    bool failed = false;
    while (size < sizeof buffer) {
        const ssize_t got = ::read(fd, buffer + size, sizeof buffer - size);
        if (got < 0 && errno == EINTR)
            continue;
        failed = got < 0;
        if (got <= 0)
            break;
        size += size_t(got);
    }
    ::close(fd);
    if (failed || size > size_t(UsbSerialPorts::MaxAttributeBytes))
        return std::nullopt;
    return QByteArray(buffer, int(size)).trimmed();
}

QString attributeText(int dirFd, const std::string &path)
{
    return QString::fromUtf8(readAttribute(dirFd, path).value_or(QByteArray()));
}

// The kernel writes identifiers as four hex digits.
std::optional<quint16> hexIdentifier(const std::optional<QByteArray> &text)
{
    if (!text || text->isEmpty() || text->size() > 4)
        return std::nullopt;
    const auto hexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (!std::all_of(text->begin(), text->end(), hexDigit))
        return std::nullopt;
    return text->toUShort(nullptr, 16);
}

} // namespace

UsbSerialPorts::UsbSerialPorts(const QString &sysRoot, const QString &devRoot)
    : ttyClassDir(QFile::encodeName(sysRoot + QStringLiteral("/class/tty")).toStdString()), devRoot(devRoot)
{
}

// Every tty's class entry links to where its device sits, and every USB
// device sits below a host controller's root hub, "usb<number>". So one
// look-up in the class folder passes over the many ttys elsewhere (consoles,
// pseudo-terminals, built-in serial ports); looking any further costs a
// path walk through sysfs each.
QList<SerialPortEntry> UsbSerialPorts::scan() const
{
    QList<SerialPortEntry> ports;
    DIR *dir = ::opendir(ttyClassDir.c_str());
    if (!dir)
        return ports;
    const int classFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.front() == '.' || linkTarget(classFd, name).find("/usb") == std::string::npos)
            continue;
        SerialPortEntry port;
        if (readPort(classFd, name, port))
            ports.append(port);
    }
    ::closedir(dir);
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortEntry &a, const SerialPortEntry &b) { return a.portName < b.portName; });
    return ports;
}

// The tty's device is the USB interface itself for CDC-ACM, and for a
// USB-serial adapter one of its ports, below the interface. The USB device
// above the interface holds the identifiers and strings, which the kernel
// read once when the device came, so a scan causes no USB traffic.
bool UsbSerialPorts::readPort(int classFd, const std::string &name, SerialPortEntry &port) const
{
    const std::string device = name + "/device";
    const std::string bus = lastPart(linkTarget(classFd, device + "/subsystem"));
    std::string usbDevice;
    if (bus == "usb")
        usbDevice = device + "/..";
    else if (bus == "usb-serial")
        usbDevice = device + "/../..";
    else
        return false;
    const std::optional<quint16> vendor = hexIdentifier(readAttribute(classFd, usbDevice + "/idVendor"));
    const std::optional<quint16> product = hexIdentifier(readAttribute(classFd, usbDevice + "/idProduct"));
    if (!vendor || !product)
        return false;
    port.portName = QFile::decodeName(QByteArray::fromStdString(name));
    port.systemLocation = devRoot + QLatin1Char('/') + port.portName;
    port.description = attributeText(classFd, usbDevice + "/product");
    port.manufacturer = attributeText(classFd, usbDevice + "/manufacturer");
    port.serialNumber = attributeText(classFd, usbDevice + "/serial");
    port.vendorIdentifier = vendor;
    port.productIdentifier = product;
    return true;
}
