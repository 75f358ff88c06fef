/*
 * Seals a password for the settings file and opens it again, with a key read from or created in a
 * file of its own. protect and unseal do the cryptography; both get the key through readKey, which
 * throws on a key file it refuses and returns nothing for one that does not exist.
 * restoreFromStorage and protectForStorage wrap them for loading and saving, and turn errors into
 * a single report. Restoring comes first: it records the stored value and whether it opened, and
 * saving decides by that what to write.
 */
#include "settings/PasswordProtection.h"

#include "settings/SettingsError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void initialiseSodium() {
    // sodium_init returns 1 when it has already run, so calling this before each use is fine; only
    // a negative result is a failure.
    if (sodium_init() < 0) {
        throw SettingsError("libsodium cannot be initialised");
    }
}

// Declared noreturn, so callers need no return after it; readKey relies on this to stop at the
// first failed check.
[[noreturn]] void refuse(const QString& path, const QString& why) {
    throw SettingsError(QStringLiteral("the key file \"%1\" %2")
                            .arg(QDir::toNativeSeparators(path), why)
                            .toStdString());
}

void refuseNoFolder(const QString& path) {
    // Has to run before the file is opened: open() on an empty path fails with ENOENT, which
    // readKey would take for a key file not yet created.
    if (path.isEmpty()) {
        throw SettingsError(
            "there is no folder for the key file: neither $XDG_CONFIG_HOME nor $HOME names one");
    }
}

QString systemReason(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// Closes a descriptor when it goes.
struct Descriptor {
    // Negative when open() failed, and then there is nothing to close. The struct owns the
    // descriptor, so a copy would close it twice.
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The user's key, nothing when there is no key file yet. The checks are made on the opened file
// itself, so it cannot be swapped between the check and the read.
std::optional<QByteArray> readKey(const QString& path) {
    refuseNoFolder(path);
    // O_NOFOLLOW makes open fail with ELOOP if the last part of the path is a link, and O_NONBLOCK
    // returns at once on a pipe without a writer, so that the file type check below is reached.
    const Descriptor file{::open(QFile::encodeName(path).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        // The only case that gives nothing; protect then creates a key. Any other failure throws,
        // so an existing but unreadable key is not taken for a missing one.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        if (errno == ELOOP) {
            refuse(path, QStringLiteral("is a symbolic link"));
        }
        refuse(path, QStringLiteral("cannot be read: %1").arg(systemReason(errno)));
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        refuse(path, QStringLiteral("cannot be read: %1").arg(systemReason(errno)));
    }
    if (!S_ISREG(status.st_mode)) {
        refuse(path, QStringLiteral("is not a regular file"));
    }
    if (status.st_uid != ::geteuid()) {
        refuse(path, QStringLiteral("belongs to another user"));
    }
    // The mask takes in the set-user, set-group and sticky bits, and the match is exact: 0400 is
    // refused as well as 0644. The message shows four octal digits.
    if ((status.st_mode & 07777) != 0600) {
        refuse(path, QStringLiteral("has mode %1, not 0600")
                         .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    if (status.st_size != static_cast<off_t>(crypto_secretbox_KEYBYTES)) {
        refuse(path, QStringLiteral("holds %1 bytes, not %2")
                         .arg(status.st_size)
                         .arg(crypto_secretbox_KEYBYTES));
    }
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    // Both an error (-1) and a short read differ from the key's size, so no partly filled key is
    // returned.
    if (::read(file.fd, key.data(), static_cast<size_t>(key.size())) != key.size()) {
        refuse(path, QStringLiteral("cannot be read whole"));
    }
    return key;
}

QByteArray createKey(const QString& path) {
    refuseNoFolder(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw SettingsError("Cannot create the folder of " + path.toStdString());
    }
    // Applies to a folder that was there before as well as to one just made.
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    const QByteArray native = QFile::encodeName(path);
    // Private from its creation; a half-written key is removed, so it is never refused later.
    const Descriptor file{
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    // O_EXCL makes open fail if a file has appeared since readKey looked, so a key that may
    // already have sealed something is not overwritten.
    if (file.fd < 0) {
        throw SettingsError("Cannot create the key file " + path.toStdString() + ": " +
                            systemReason(errno).toStdString());
    }
    // The key is flushed to disk before it is returned, hence before anything sealed with it can
    // be stored.
    if (::write(file.fd, key.constData(), static_cast<size_t>(key.size())) != key.size() ||
        ::fsync(file.fd) != 0) {
        // Kept before unlink, which may change errno.
        const int error = errno;
        ::unlink(native.constData());
        throw SettingsError("Cannot create the key file " + path.toStdString() + ": " +
                            systemReason(error).toStdString());
    }
    return key;
}

} // namespace

PasswordProtection::PasswordProtection(QString keyFile) : keyFile_(std::move(keyFile)) {}

QString PasswordProtection::keyFileIn(const QString& userConfigFolder) {
    // An empty path is passed on for refuseNoFolder to report; a QDir on an empty path would mean
    // the current directory.
    if (userConfigFolder.isEmpty()) {
        return {};
    }
    return QDir(userConfigFolder).filePath(QStringLiteral("Lumbra/password.key"));
}

QString PasswordProtection::protect(const QString& password) const {
    if (password.isEmpty()) {
        return {};
    }
    initialiseSodium();
    std::optional<QByteArray> key;
    try {
        key = readKey(keyFile_);
    } catch (const SettingsError& refused) {
        throw SettingsError(std::string("The password is not stored: ") + refused.what());
    }
    // A key is created only when none exists. A refused one has thrown above, so it is not
    // replaced and values sealed with it can still open once it is accepted.
    const QByteArray usedKey = key ? *key : createKey(keyFile_);
    const QByteArray plain = password.toUtf8();
    // Laid out as nonce (24 bytes), authentication tag (16) and ciphertext, which is as long as
    // the text. A password of 8 bytes gives 48 bytes, 64 Base64 characters after the marker.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // Drawn anew each time, because a nonce must not repeat under one key. Sealing the same
    // password twice therefore gives different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(usedKey.constData()));
    return QString::fromLatin1(marker) + QString::fromLatin1(sealed.toBase64());
}

void PasswordProtection::reportOnce(const QString& message, const Report& report) {
    if (!reported_) {
        // Set before the call, so a report that throws or comes back here is not repeated. Later
        // messages are dropped even if they differ.
        reported_ = true;
        report(message);
    }
}

QString PasswordProtection::protectForStorage(const QString& password, const Report& report,
                                              bool changed) {
    // Here the box is empty only because the stored value did not open; sealing that would
    // overwrite a password that may open later.
    if (storedSealed_ && !storedUnsealed_ && !changed) {
        return *storedSealed_;
    }
    try {
        return protect(password);
    } catch (const std::exception& error) {
        reportOnce(QString::fromUtf8(error.what()), report);
        // An old plain password is not held in storedSealed_, so for it this gives an empty value.
        return storedSealed_.value_or(QString());
    }
}

QString PasswordProtection::restoreFromStorage(const QString& stored, const Report& report) {
    storedSealed_.reset();
    storedUnsealed_ = false;
    if (stored.startsWith(QLatin1String(marker))) {
        // Recorded before unsealing, so that it is still known when unseal throws.
        storedSealed_ = stored;
    }
    try {
        const std::optional<QString> password = unseal(stored);
        // Stays false when unseal throws. A value that merely fails to open, as under another key,
        // also leaves it false but is not reported.
        storedUnsealed_ = password.has_value();
        return password.value_or(QString());
    } catch (const SettingsError& refused) {
        reportOnce(QStringLiteral("The stored password cannot be read: %1")
                       .arg(QString::fromUtf8(refused.what())),
                   report);
        return {};
    }
}

std::optional<QString> PasswordProtection::unprotect(const QString& stored) const {
    try {
        return unseal(stored);
    } catch (const SettingsError&) {
        return std::nullopt;
    }
}

// Has three outcomes: the password, nothing when there is no key or the box does not open, and a
// SettingsError for a refused key file.
std::optional<QString> PasswordProtection::unseal(const QString& stored) const {
    if (!stored.startsWith(QLatin1String(marker))) {
        return stored;
    }
    initialiseSodium();
    const std::optional<QByteArray> key = readKey(keyFile_);
    const QByteArray sealed =
        QByteArray::fromBase64(stored.mid(static_cast<qsizetype>(qstrlen(marker))).toLatin1());
    // A missing key is not created here, as a new one could not open the value. The length test
    // keeps the sizes below from going negative: 40 bytes is the least, and means an empty text.
    if (!key || sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const qsizetype boxSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(boxSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // Nonzero when the tag does not match, through another key or altered bytes; the buffer is
    // then dropped unused.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(boxSize), nonce,
                                   reinterpret_cast<const unsigned char*>(key->constData())) != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(plain);
}
