#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;
class SettingsStore;

// A window's settings object: its placement and stored inputs under a storage path in the
// settings store. It restores them just before the window is first shown, saves them when a
// close is granted, and once more when the window is destroyed unsaved.
//
// Placement in Qt terms: ShowCmd 1/2/3 is the normal, minimized or maximized window state;
// Flags 2 means "maximized when restored from minimized" (both states set), 1 is never written;
// MinMaxPos is always -1,-1,-1,-1 (Qt keeps no minimized or maximized position); NormPos is the
// window's normal geometry (left, top, right and bottom exclusive), which Qt also keeps for a
// maximized window.
class WindowSettings : public QObject {
    Q_OBJECT

public:
    enum Placement { KeepsNothing = 0, KeepsState = 1, KeepsSize = 2, KeepsLocation = 4 };

    WindowSettings(QWidget* window, const QString& storagePath, int placement);

    // The store is linked later for the main window, which exists before the data module.
    void setStore(SettingsStore* store) { store_ = store; }
    QString AppStoragePath() const { return storagePath_; }
    // Appends a backslash when the text does not end with one; empty stays empty.
    void setAppStoragePath(const QString& path);

    // Stored properties, named "component.Property"; the key is "component_Property".
    void addBoolean(const QString& name, std::function<bool()> get, std::function<void(bool)> set);
    void addString(const QString& name, std::function<QString()> get,
                   std::function<void(const QString&)> set);
    // A string written only while it is not empty (an empty one leaves no key in the file), which
    // the window reads itself when it needs it, before it is shown.
    void addOptionalString(const QString& name, std::function<QString()> get);
    void addStringList(const QString& name, std::function<QStringList()> get,
                       std::function<void(const QStringList&)> set);

    void RestoreFormPlacement();
    void SaveFormPlacement();
    // The destroy-time save: only when the window has not saved since it was created or restored.
    void saveUnlessSaved();

signals:
    // Restoring stopped at a faulty value; the window reports it like any error.
    void restoreFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Property {
        QString key;
        std::function<void(SettingsStore&, const QString&)> save;
        std::function<void(const SettingsStore&, const QString&)> restore;
    };

    QString path(const QString& name) const;
    void restorePlacement();
    void savePlacement();

    QWidget* window_;
    QString storagePath_;
    int placement_;
    SettingsStore* store_ = nullptr;
    std::vector<Property> properties_;
    bool restored_ = false;
    bool saved_ = false;
};
