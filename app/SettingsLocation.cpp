#include "app/SettingsLocation.h"

#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The system's own program folders: an installed program lives there, and root can write to them,
// but a settings file there would belong to no user and outlive the package.
bool isSystemFolder(const QString& folder) {
    const QString path = QFileInfo(folder).canonicalFilePath();
    return path == QLatin1String("/bin") || path == QLatin1String("/sbin") ||
           path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/"));
}

// A folder every user may write to (/tmp): a file there could be put or replaced by anyone.
bool isSharedFolder(const QString& folder) {
    return QFileInfo(folder).permissions().testFlag(QFileDevice::WriteOther);
}

} // namespace

QString settingsFolder(const QString& executableFolder, const QString& userConfigFolder) {
    const QDir beside(executableFolder);
    const bool besideExecutable =
        !isSharedFolder(executableFolder) &&
        (QFileInfo::exists(beside.filePath(QString::fromLatin1(SettingsStore::defaultFileName))) ||
         (QFileInfo(executableFolder).isWritable() && !isSystemFolder(executableFolder)));
    if (besideExecutable) {
        return executableFolder;
    }
    if (userConfigFolder.isEmpty()) {
        return {};
    }
    return QDir(userConfigFolder).filePath(QStringLiteral("Lumbra"));
}

QString userConfigFolder() {
    // A relative $XDG_CONFIG_HOME is invalid and is ignored, as the XDG rule says.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configHome.isEmpty() && QDir::isAbsolutePath(configHome)) {
        return QDir::cleanPath(configHome);
    }
    // QDir::homePath() would give "/" for a missing $HOME.
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) {
        return {};
    }
    return QDir(QDir::cleanPath(home)).filePath(QStringLiteral(".config"));
}
