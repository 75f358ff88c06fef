#pragma once

#include "settings/IniDocument.h"
#include "text/TextCodec.h"
#include "text/TextFile.h"

#include <QString>
#include <QStringList>

#include <optional>

// The one in-memory store over the settings file "Lumbra.INI" beside the executable. The disk is
// touched twice: Reload at start-up, Flush at exit. A value is addressed by a full path whose
// last piece is the key and whose other pieces, joined by backslashes, name the section.
class SettingsStore {
public:
    static constexpr const char* defaultFileName = "Lumbra.INI";

    // `folder` is the executable's folder; only the file-name part of `fileName` is used. Without
    // a folder (the user has none) the store keeps its values for the run only.
    SettingsStore(const QString& folder, TextCodec eightBit,
                  const QString& fileName = QString::fromLatin1(defaultFileName));

    const QString& filePath() const { return filePath_; }
    bool isReadOnly() const { return readOnly_; }

    // Reads the file (an empty store when there is none). A file that exists but cannot be read
    // throws SettingsError "Cannot open file "%s". %s". A read-only file makes the store
    // read-only for the run. Something other than a regular file or a folder under the name (a
    // pipe, a device) is not read, so it cannot stop start-up, and not written over: the store is
    // empty and read-only, and ignoredFileReason() says so; the same without a folder.
    void Reload();
    // Why the file was passed over at Reload, for the user; empty when it was read or absent.
    const QString& ignoredFileReason() const { return ignoredFileReason_; }
    // Writes the whole store over the file in the encoding it was read in, or in UTF-8 with its
    // mark when that was the 8-bit code page and some character does not fit in it (a file that
    // did not exist counts as 8-bit). Returns why it could
    // not be written, nothing when it was (or the store is read-only); the old file stays whole.
    std::optional<QString> Flush();

    bool ValueStored(const QString& path) const;
    // A missing value reads as `defaultValue`, an empty one as 0; anything else that is no
    // integer throws SettingsError "'%s' is not a valid integer value".
    int ReadInteger(const QString& path, int defaultValue) const;
    void WriteInteger(const QString& path, int value);
    QString ReadString(const QString& path, const QString& defaultValue) const;
    void WriteString(const QString& path, const QString& value);
    // Removes the value, so that the file holds nothing under the path.
    void EraseValue(const QString& path);
    // "TRUE, YES, Y" and "FALSE, NO, N" in any letter case, else a decimal integer (non-zero is
    // true); any other text gives `defaultValue`.
    bool ReadBoolean(const QString& path, bool defaultValue) const;
    void WriteBoolean(const QString& path, bool value);
    // A list has a section of its own (the path as a section) with Item0, Item1, ... and Count.
    // Without that section a single value under the path is split into lines. Returns false when
    // neither is stored.
    bool ReadStringList(const QString& path, QStringList& list) const;
    void WriteStringList(const QString& path, const QStringList& list);

    // The section and key of a full path: pieces split at backslashes, empty pieces dropped.
    static std::pair<QString, QString> sectionAndKey(const QString& path);
    // Joins a storage path and a value's name.
    static QString join(const QString& storagePath, const QString& name);

private:
    QString filePath_;
    TextCodec eightBit_;
    TextEncoding encoding_ = TextEncoding::EightBit;
    bool readOnly_ = false;
    QString ignoredFileReason_;
    IniDocument document_;
};
