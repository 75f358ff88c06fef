#include "app/SettingsLocation.h"

#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString settingsFolder(const QString& executableFolder, const QString& userConfigFolder) {
    const QDir beside(executableFolder);
    if (QFileInfo::exists(beside.filePath(QString::fromLatin1(SettingsStore::defaultFileName))) ||
        QFileInfo(executableFolder).isWritable()) {
        return executableFolder;
    }
    return QDir(userConfigFolder).filePath(QStringLiteral("Lumbra"));
}

QString userConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
