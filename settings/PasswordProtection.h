#pragma once

#include <QString>

#include <optional>

// Keeps the stored password out of the settings file in the clear: a non-empty password is
// written as a marker and the Base64 text of the password sealed with libsodium's secretbox under
// a random key of the user's own, kept in a file only the user may read. A file copied to another
// user or machine therefore cannot be opened.
class PasswordProtection {
public:
    static constexpr const char* marker = "{secretbox}";

    // `keyFile` is created (mode 0600, in a folder of mode 0700) at the first protect().
    explicit PasswordProtection(QString keyFile);

    // The user's key file in the user's configuration folder.
    static QString defaultKeyFile();

    // Empty stays empty. Throws SettingsError when no key can be had.
    QString protect(const QString& password) const;
    // A value with the marker is unsealed, nothing when that fails (another key); a value
    // without it is an old plain password and comes back as it is.
    std::optional<QString> unprotect(const QString& stored) const;

private:
    QString keyFile_;
};
