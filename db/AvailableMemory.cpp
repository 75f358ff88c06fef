/*
 * Reads the kernel's memory estimate from procfs, and an unopenable file, a missing line or an
 * unparsable number all end in nullopt.
 */
#include "db/AvailableMemory.h"

#include <QFile>
#include <QList>

std::optional<qint64> availableMemory() {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A line reads "MemAvailable:    1234567 kB".
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:")) {
            // simplified() collapses the padding, so the number is parts[1]; value(1) yields an
            // empty array, which fails to parse, if it is absent.
            const QList<QByteArray> parts = line.simplified().split(' ');
            bool ok = false;
            const qint64 kilobytes = parts.value(1).toLongLong(&ok);
            if (ok) {
                return kilobytes * 1024;
            }
        }
    }
    return std::nullopt;
}
