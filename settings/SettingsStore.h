#pragma once

#include <QString>

// The one in-memory store over the settings file "Lumbra.INI" beside the executable.
class SettingsStore {
public:
    static constexpr const char* defaultFileName = "Lumbra.INI";

    // `folder` is the executable's folder; only the file-name part of `fileName` is used.
    explicit SettingsStore(const QString& folder,
                           const QString& fileName = QString::fromLatin1(defaultFileName));

    // The full name of the settings file.
    const QString& filePath() const { return filePath_; }

private:
    QString filePath_;
};
