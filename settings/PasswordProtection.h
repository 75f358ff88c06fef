#pragma once

#include <QString>

#include <functional>
#include <optional>

// Keeps the stored password out of the settings file in the clear: a non-empty password is
// written as a marker and the Base64 text of the password sealed with libsodium's secretbox under
// a random key of the user's own, kept in a file only the user may read. A file copied to another
// user or machine therefore cannot be opened.
//
// A key file that someone else could have placed or read is refused: a symbolic link, anything
// but a regular file, a file of another user, a mode other than 0600, or a size other than the
// key's.
class PasswordProtection {
public:
    static constexpr const char* marker = "{secretbox}";

    // `keyFile` is created (mode 0600, in a folder of mode 0700) at the first protect().
    explicit PasswordProtection(QString keyFile);

    // The user's key file in the user's configuration folder.
    static QString defaultKeyFile();

    // Empty stays empty. Throws SettingsError saying why no key can be had.
    QString protect(const QString& password) const;
    // For the settings file: the sealed password, or an empty value when it cannot be sealed.
    // The first refusal of the run is handed to `report`; later ones are not.
    QString protectForStorage(const QString& password,
                              const std::function<void(const QString&)>& report);
    // A value with the marker is unsealed, nothing when that fails (another key, a refused key
    // file); a value without it is an old plain password and comes back as it is.
    std::optional<QString> unprotect(const QString& stored) const;

private:
    QString keyFile_;
    bool reported_ = false;
};
