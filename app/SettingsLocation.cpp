#include "app/SettingsLocation.h"

#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The system's own program folders: an installed program lives there, and root can write to them,
// but a settings file there would belong to no user and outlive the package.
bool isSystemFolder(const QString& folder) {
    const QString path = QFileInfo(folder).canonicalFilePath();
    return path == QLatin1String("/bin") || path == QLatin1String("/sbin") ||
           path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/"));
}

} // namespace

QString settingsFolder(const QString& executableFolder, const QString& userConfigFolder) {
    const QDir beside(executableFolder);
    if (QFileInfo::exists(beside.filePath(QString::fromLatin1(SettingsStore::defaultFileName))) ||
        (QFileInfo(executableFolder).isWritable() && !isSystemFolder(executableFolder))) {
        return executableFolder;
    }
    return QDir(userConfigFolder).filePath(QStringLiteral("Lumbra"));
}

QString userConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
