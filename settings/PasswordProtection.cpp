#include "settings/PasswordProtection.h"

#include "settings/SettingsError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

namespace {

void initialiseSodium() {
    if (sodium_init() < 0) {
        throw SettingsError("libsodium cannot be initialised");
    }
}

std::optional<QByteArray> readKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray key = file.readAll();
    if (key.size() != crypto_secretbox_KEYBYTES) {
        return std::nullopt;
    }
    return key;
}

QByteArray createKey(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw SettingsError("Cannot create the folder of " + path.toStdString());
    }
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    QFile file(path);
    // The file is made private before the key is written into it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(key) != key.size()) {
        throw SettingsError("Cannot create the key file " + path.toStdString());
    }
    return key;
}

} // namespace

PasswordProtection::PasswordProtection(QString keyFile) : keyFile_(std::move(keyFile)) {}

QString PasswordProtection::defaultKeyFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Lumbra/password.key"));
}

QString PasswordProtection::protect(const QString& password) const {
    if (password.isEmpty()) {
        return {};
    }
    initialiseSodium();
    const QByteArray key = readKey(keyFile_).value_or(QByteArray());
    const QByteArray usedKey = key.isEmpty() ? createKey(keyFile_) : key;
    const QByteArray plain = password.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(usedKey.constData()));
    return QString::fromLatin1(marker) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> PasswordProtection::unprotect(const QString& stored) const {
    if (!stored.startsWith(QLatin1String(marker))) {
        return stored;
    }
    initialiseSodium();
    const std::optional<QByteArray> key = readKey(keyFile_);
    const QByteArray sealed =
        QByteArray::fromBase64(stored.mid(static_cast<qsizetype>(qstrlen(marker))).toLatin1());
    if (!key || sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const qsizetype boxSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(boxSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(boxSize), nonce,
                                   reinterpret_cast<const unsigned char*>(key->constData())) != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(plain);
}
