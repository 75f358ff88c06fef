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

    // The key file in the user's configuration folder; empty without that folder, and then
    // nothing can be sealed or unsealed.
    static QString keyFileIn(const QString& userConfigFolder);

    using Report = std::function<void(const QString&)>;

    // Empty stays empty. Throws SettingsError saying why no key can be had.
    QString protect(const QString& password) const;
    // A value with the marker is unsealed, nothing when that fails (another key, a refused key
    // file); a value without it is an old plain password and comes back as it is.
    std::optional<QString> unprotect(const QString& stored) const;

    // The password box and the settings file. Restoring gives the box the password, or nothing
    // when the stored value cannot be unsealed; that value then stays in the file for as long as
    // the user leaves the box as restored (`changed` false), since it may open again once the key
    // file is put right. Saving seals the box's password; when it cannot be sealed, the sealed
    // value the file held stays (none: an empty value). A refused key file is handed to `report`
    // the first time in the run, whether restoring or saving.
    QString restoreFromStorage(const QString& stored, const Report& report);
    QString protectForStorage(const QString& password, const Report& report, bool changed = true);

private:
    // Throws SettingsError naming a refused key file.
    std::optional<QString> unseal(const QString& stored) const;
    void reportOnce(const QString& message, const Report& report);

    QString keyFile_;
    bool reported_ = false;
    // The sealed value the settings file held, and whether it could be unsealed.
    std::optional<QString> storedSealed_;
    bool storedUnsealed_ = false;
};
