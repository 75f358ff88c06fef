/*
 * Keeps the program's settings in an IniDocument loaded from one file, and reads and writes typed
 * values in it by backslash-separated paths. The last piece of a path is the key and the pieces
 * before it name the section; a string list has a section to itself. The constructor only works
 * out the file's path, so Reload has to run before stored values can be read. Writes change the
 * document in memory until Flush puts it on disk. Reload also sets readOnly_, under which writing,
 * erasing and flushing do nothing.
 */
#include "settings/SettingsStore.h"

#include "settings/SettingsError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The first text of each list is the one WriteBoolean stores, so the order matters. They are in
// upper case because ReadBoolean raises the value before comparing.
const QStringList trueTexts{QStringLiteral("TRUE"), QStringLiteral("YES"), QStringLiteral("Y")};
const QStringList falseTexts{QStringLiteral("FALSE"), QStringLiteral("NO"), QStringLiteral("N")};
const QString countKey = QStringLiteral("Count");

// The number of a list's "Item<n>" key, written as the list writes it (no leading zeros).
std::optional<qsizetype> itemNumber(const QString& key) {
    static const QString prefix = QStringLiteral("Item");
    if (!key.startsWith(prefix, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const QString digits = key.mid(prefix.size());
    bool ok = false;
    const qsizetype number = digits.toLongLong(&ok);
    // Turning the number back into text rejects other spellings: "Item07" reads as 7, but "7" is
    // not "07". itemKey would not build such a key, so its line could not be found by number.
    if (!ok || number < 0 || QString::number(number) != digits) {
        return std::nullopt;
    }
    return number;
}

// Limits how many empty lines ReadStringList may fill in for missing items.
constexpr qsizetype maximumGapLines = 100000;

QString itemKey(qsizetype number) {
    return QStringLiteral("Item%1").arg(number);
}

} // namespace

// Only the last part of fileName is used, so "a/b.ini" means "b.ini" in the folder. An empty
// folder leaves the path empty, which Reload turns into read-only defaults.
SettingsStore::SettingsStore(const QString& folder, TextCodec eightBit, const QString& fileName)
    : filePath_(folder.isEmpty() ? QString()
                                 : QDir(folder).filePath(QFileInfo(fileName).fileName())),
      eightBit_(eightBit) {}

void SettingsStore::Reload() {
    // State is cleared first, so that an early return or a throw leaves nothing of an earlier load
    // behind.
    document_ = IniDocument();
    encoding_ = TextEncoding::EightBit;
    readOnly_ = false;
    ignoredFileReason_.clear();
    if (filePath_.isEmpty()) {
        readOnly_ = true;
        ignoredFileReason_ = QStringLiteral(
            "There is no folder for the settings file: neither $XDG_CONFIG_HOME nor $HOME names "
            "one; the program runs with its default settings and keeps none");
        return;
    }
    const QFileInfo info(filePath_);
    // No file yet is not an error: the document stays empty and writable, and Flush creates the
    // file.
    if (!info.exists()) {
        return;
    }
    // Builds the error and leaves the throw to the caller, so that each exit stays visible where
    // it happens.
    const auto cannotOpen = [this](const QString& reason) {
        return SettingsError(QStringLiteral("Cannot open file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(filePath_), reason)
                                 .toStdString());
    };
    // Opened without waiting, and checked on the opened descriptor: opening a pipe for reading
    // would wait for a writer, and reading it would wait for data.
    const int fd =
        ::open(QFile::encodeName(filePath_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw cannotOpen(QString::fromStdString(std::generic_category().message(errno)));
    }
    QFile file;
    // From here the QFile owns the descriptor and closes it on every return or throw below.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw cannotOpen(QString::fromStdString(std::generic_category().message(errno)));
    }
    // Opening a directory for reading succeeds, so it has to be told apart here. It is an error,
    // whereas the other special files below are passed over with a reason.
    if (S_ISDIR(status.st_mode)) {
        throw cannotOpen(QString::fromStdString(std::generic_category().message(EISDIR)));
    }
    if (!S_ISREG(status.st_mode)) {
        // Read-only, so that Flush does not write to the pipe or device.
        readOnly_ = true;
        ignoredFileReason_ =
            QStringLiteral("The settings file \"%1\" is not a regular file; the program runs with "
                           "its default settings and keeps none")
                .arg(QDir::toNativeSeparators(filePath_));
        return;
    }
    // The read-only attribute: no write permission for the file's owner, or none for this user.
    readOnly_ = !info.permissions().testFlag(QFileDevice::WriteOwner) || !info.isWritable();
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even after an error. Unchecked, a cut-off text would be parsed
    // as the whole file, and the next Flush could store it so.
    if (file.error() != QFileDevice::NoError) {
        throw cannotOpen(file.errorString());
    }
    const DecodedText decoded = decodeTextFile(bytes, eightBit_);
    // Remembered so that Flush writes the file in the encoding it was read in.
    encoding_ = decoded.encoding;
    document_ = IniDocument::parse(decoded.text);
}

// Returns the reason of a failed write, and nothing on success. Nothing also comes back in
// read-only mode, so callers cannot tell that case from a write.
std::optional<QString> SettingsStore::Flush() {
    if (readOnly_) {
        return std::nullopt;
    }
    try {
        // The user's configuration folder may not exist yet.
        QDir().mkpath(QFileInfo(filePath_).absolutePath());
        const QString text = document_.toText();
        // No character the user typed is lost to the code page: such a file becomes UTF-8.
        if (encoding_ == TextEncoding::EightBit &&
            eightBit_.decode(eightBit_.encode(text)) != text) {
            // Stays so for later calls too, until the next Reload.
            encoding_ = TextEncoding::Utf8;
        }
        writeTextFile(filePath_, text, encoding_, eightBit_);
    } catch (const FileError& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// "A\B\C" gives section "A\B" and key "C"; "C" alone gives an empty section name. Empty pieces are
// dropped, so leading or doubled backslashes make no difference.
std::pair<QString, QString> SettingsStore::sectionAndKey(const QString& path) {
    const QStringList pieces = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return {};
    }
    return {pieces.mid(0, pieces.size() - 1).join(QLatin1Char('\\')), pieces.last()};
}

// Drops empty pieces as sectionAndKey does, so both spell a section alike. With an empty name it
// just tidies the path: "A\\B\" becomes "A\B".
QString SettingsStore::join(const QString& storagePath, const QString& name) {
    return (storagePath + QLatin1Char('\\') + name)
        .split(QLatin1Char('\\'), Qt::SkipEmptyParts)
        .join(QLatin1Char('\\'));
}

bool SettingsStore::ValueStored(const QString& path) const {
    const auto [section, key] = sectionAndKey(path);
    return document_.hasKey(section, key);
}

// A missing value gives the default, an empty one 0, and any other text that is no int throws;
// that includes 2147483648, which is out of range.
int SettingsStore::ReadInteger(const QString& path, int defaultValue) const {
    const auto [section, key] = sectionAndKey(path);
    const std::optional<QString> text = document_.value(section, key);
    if (!text) {
        return defaultValue;
    }
    if (text->isEmpty()) {
        return 0;
    }
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok) {
        throw SettingsError(
            QStringLiteral("'%1' is not a valid integer value").arg(*text).toStdString());
    }
    return value;
}

void SettingsStore::WriteInteger(const QString& path, int value) {
    // Goes through WriteString, which holds the read-only check.
    WriteString(path, QString::number(value));
}

// The default stands in only for a missing key; a value stored empty comes back empty.
QString SettingsStore::ReadString(const QString& path, const QString& defaultValue) const {
    const auto [section, key] = sectionAndKey(path);
    return document_.value(section, key).value_or(defaultValue);
}

void SettingsStore::WriteString(const QString& path, const QString& value) {
    if (readOnly_) {
        return;
    }
    const auto [section, key] = sectionAndKey(path);
    document_.setValue(section, key, value);
}

void SettingsStore::EraseValue(const QString& path) {
    if (readOnly_) {
        return;
    }
    const auto [section, key] = sectionAndKey(path);
    document_.removeKey(section, key);
}

// Does not throw, unlike ReadInteger: "yes" and "2" are true, "n" and "0" false, and a missing,
// empty or unknown text gives the default.
bool SettingsStore::ReadBoolean(const QString& path, bool defaultValue) const {
    const QString text = ReadString(path, QString()).toUpper();
    if (trueTexts.contains(text)) {
        return true;
    }
    if (falseTexts.contains(text)) {
        return false;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value != 0 : defaultValue;
}

void SettingsStore::WriteBoolean(const QString& path, bool value) {
    WriteString(path, value ? trueTexts.first() : falseTexts.first());
}

// Reads two forms: a section with Count and numbered items, or, without a Count, one value at the
// path split into lines. False means neither was found, and the list is then empty.
bool SettingsStore::ReadStringList(const QString& path, QStringList& list) const {
    const QString section = join(path, QString());
    list.clear();
    if (const std::optional<QString> stored = document_.value(section, countKey)) {
        bool ok = false;
        const int count = stored->toInt(&ok);
        if (!ok) {
            // The list is stored, though its Count is unreadable, so this reports an empty list
            // and does not fall back to the single value.
            return true;
        }
        // Lines up to the last item that exists; a missing one in between reads as empty. A
        // Count larger than that costs nothing, and so does a damaged file's item numbered in
        // the billions: the list ends where the gaps would fill more lines than any text held.
        const QStringList keys = document_.keys(section);
        // With three keys, Count included, the limit is 100003, so an item numbered 100003 or
        // above is ignored.
        const qsizetype longest = keys.size() + maximumGapLines;
        qsizetype lines = 0;
        for (const QString& key : keys) {
            if (const std::optional<qsizetype> number = itemNumber(key);
                number && *number < count && *number < longest) {
                // With Count 10 and only Item0 and Item2 present, this ends at 3, and the list is
                // Item0, an empty line and Item2.
                lines = std::max(lines, *number + 1);
            }
        }
        list.reserve(lines);
        for (qsizetype i = 0; i < lines; ++i) {
            list << document_.value(section, itemKey(i)).value_or(QString());
        }
        return true;
    }
    if (ValueStored(path)) {
        list = withLf(ReadString(path, QString())).split(QLatin1Char('\n'));
        return true;
    }
    return false;
}

void SettingsStore::WriteStringList(const QString& path, const QStringList& list) {
    if (readOnly_) {
        return;
    }
    const QString section = join(path, QString());
    // Items already there are replaced in their lines; new ones go to the end of the section.
    for (qsizetype i = 0; i < list.size(); ++i) {
        document_.setValue(section, itemKey(i), list.at(i));
    }
    // Surplus items go by what the section holds, whatever its Count says.
    for (const QString& key : document_.keys(section)) {
        if (const std::optional<qsizetype> number = itemNumber(key);
            number && *number >= list.size()) {
            document_.removeKey(section, key);
        }
    }
    // Written for an empty list too: Count 0 makes ReadStringList return true with no lines, where
    // a missing Count would send it to the single value.
    document_.setValue(section, countKey, QString::number(list.size()));
}
