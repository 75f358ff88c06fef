#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

SettingsStore::SettingsStore(const QString& folder, const QString& fileName)
    : filePath_(QDir(folder).filePath(QFileInfo(fileName).fileName())) {}
