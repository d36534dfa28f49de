/*
 * Lets a reader take bytes in pieces: arrive appends to a pending buffer, and each read drains it
 * from the front, returning only what has arrived.
 */
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>

// A serial port's read side: sequential, holding what has arrived and not
// yet been read.
class PieceDevice : public QIODevice {
public:
    PieceDevice() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    void arrive(const QByteArray &bytes) { pending += bytes; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // With nothing pending a read returns 0, not an error.
        const int n = int(std::min<qint64>(maxSize, pending.size()));
        std::copy_n(pending.constData(), n, data);
        pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray pending;
};
