/*
 * Restores a window's geometry, state and registered inputs from the settings store when it is
 * shown, and writes them back when it closes. The add methods only register pairs of save and
 * restore callbacks; the event filter later triggers the calls that run them. The store must be
 * linked first, because both directions do nothing without it. A restore that finished unlocks
 * saving, so stored values are not replaced by a window that never loaded them.
 */
#include "settings/WindowSettings.h"

#include "settings/SettingsStore.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// A missing FormVersion reads as this same number and passes the check on restore; a stored -1
// would skip both placement and properties.
constexpr int formVersion = 0;

// Two 1920x1080 monitors side by side give "(3840x1080)", so each overall desktop size gets its
// own stored position.
QString desktopSuffix() {
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens()) {
        desktop = desktop.united(screen->geometry());
    }
    return QStringLiteral("(%1x%2)").arg(desktop.width()).arg(desktop.height());
}

int pixelsPerInch(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

// Numbers separated by commas or blanks; a missing or malformed one is nothing.
std::vector<std::optional<int>> numbers(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    std::vector<std::optional<int>> values;
    for (const QString& piece : text.split(separators)) {
        bool ok = false;
        const int value = piece.toInt(&ok);
        // A malformed piece keeps its place: "10,x,300,400" gives 10, nothing, 300, 400.
        values.push_back(ok ? std::optional(value) : std::nullopt);
    }
    // Callers index the first four entries without checking, so "10,20" is filled up with two
    // empty ones.
    values.resize(std::max<size_t>(values.size(), 4));
    return values;
}

bool onMonitor(const QPoint& point) {
    return QGuiApplication::screenAt(point) != nullptr;
}

// A rectangle that is not empty, whose corners are pixels the window system can address, and
// whose top-left and bottom-right pixels lie on a monitor.
bool fitsTheScreen(qint64 left, qint64 top, qint64 right, qint64 bottom) {
    constexpr qint64 lowest = std::numeric_limits<int>::min();
    constexpr qint64 highest = std::numeric_limits<int>::max();
    // The range tests must stay ahead of the monitor tests: they make the narrowing to int
    // lossless, and left < right keeps right - 1 in range too.
    return left < right && top < bottom && left >= lowest && top >= lowest && right <= highest &&
           bottom <= highest && onMonitor(QPoint(int(left), int(top))) &&
           onMonitor(QPoint(int(right - 1), int(bottom - 1)));
}

// Flags count only for the minimized codes, and an unknown code falls back to a normal window.
Qt::WindowStates stateOf(int showCommand, int flags) {
    switch (showCommand) {
    case 2:
    case 6:
    case 7:
        return (flags & 2) != 0 ? Qt::WindowMinimized | Qt::WindowMaximized : Qt::WindowMinimized;
    case 3:
        return Qt::WindowMaximized;
    default:
        return Qt::WindowNoState;
    }
}

} // namespace

// The window becomes the Qt parent, so this object is deleted along with it at the latest.
WindowSettings::WindowSettings(QWidget* window, const QString& storagePath, int placement)
    : QObject(window), window_(window), placement_(placement) {
    setAppStoragePath(storagePath);
    window_->installEventFilter(this);
}

void WindowSettings::setAppStoragePath(const QString& path) {
    storagePath_ =
        path.isEmpty() || path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

QString WindowSettings::path(const QString& name) const {
    return SettingsStore::join(storagePath_, name);
}

void WindowSettings::addBoolean(const QString& name, std::function<bool()> get,
                                std::function<void(bool)> set) {
    properties_.push_back(
        {QString(name).replace(QLatin1Char('.'), QLatin1Char('_')),
         [get](SettingsStore& store, const QString& key) { store.WriteBoolean(key, get()); },
         [get, set](const SettingsStore& store, const QString& key) {
             // Without a stored value the setter is not called. Text that is no boolean falls back
             // to what the getter returns now, so the input stays as it is.
             if (store.ValueStored(key)) {
                 set(store.ReadBoolean(key, get()));
             }
         }});
}

void WindowSettings::addString(const QString& name, std::function<QString()> get,
                               std::function<void(const QString&)> set) {
    properties_.push_back(
        {QString(name).replace(QLatin1Char('.'), QLatin1Char('_')),
         [get](SettingsStore& store, const QString& key) { store.WriteString(key, get()); },
         [set](const SettingsStore& store, const QString& key) {
             // A stored empty string still reaches the setter; only a missing key leaves the input
             // alone.
             if (store.ValueStored(key)) {
                 set(store.ReadString(key, QString()));
             }
         }});
}

void WindowSettings::addOptionalString(const QString& name, std::function<QString()> get) {
    properties_.push_back({QString(name).replace(QLatin1Char('.'), QLatin1Char('_')),
                           [get](SettingsStore& store, const QString& key) {
                               if (const QString value = get(); value.isEmpty()) {
                                   // Erasing matters when an earlier run stored a text: skipping
                                   // the write would leave that old value in place.
                                   store.EraseValue(key);
                               } else {
                                   store.WriteString(key, value);
                               }
                           },
                           [](const SettingsStore&, const QString&) {}});
}

void WindowSettings::addStringList(const QString& name, std::function<QStringList()> get,
                                   std::function<void(const QStringList&)> set) {
    properties_.push_back(
        {QString(name).replace(QLatin1Char('.'), QLatin1Char('_')),
         [get](SettingsStore& store, const QString& key) { store.WriteStringList(key, get()); },
         [set](const SettingsStore& store, const QString& key) {
             QStringList list;
             if (store.ReadStringList(key, list)) {
                 set(list);
             }
         }});
}

bool WindowSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        // The filter sees Show before the window does. Once a restore has succeeded, hiding and
        // showing the window again no longer resets it; after a failed one the next Show tries
        // again.
        if (event->type() == QEvent::Show && !restored_) {
            RestoreFormPlacement();
        } else if (event->type() == QEvent::Close) {
            SaveFormPlacement();
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowSettings::RestoreFormPlacement() {
    if (store_ == nullptr) {
        return;
    }
    // Values loaded now may change afterwards, so an earlier save no longer satisfies
    // saveUnlessSaved.
    saved_ = false;
    try {
        if (store_->ReadInteger(path(QStringLiteral("FormVersion")), formVersion) >= formVersion) {
            restorePlacement();
            for (const Property& property : properties_) {
                // Each property has its own try, so one faulty value does not stop those after it.
                // A fault in the version or the placement goes to the outer catch instead and
                // skips all properties.
                try {
                    property.restore(*store_, path(property.key));
                } catch (const std::exception&) {
                    // That property keeps its value.
                }
            }
        }
        // Reached also when the version check skipped the loading, but not after a fault there or
        // in the placement; saving then stays blocked and the stored values survive.
        restored_ = true;
    } catch (const std::exception& error) {
        emit restoreFailed(QString::fromUtf8(error.what()));
    }
}

void WindowSettings::restorePlacement() {
    const bool keepsSize = placement_ & KeepsSize;
    const bool keepsLocation = placement_ & KeepsLocation;
    int flags = 0;
    if (keepsSize || keepsLocation) {
        flags = store_->ReadInteger(path(QStringLiteral("Flags")), 0);
        const QString suffix = desktopSuffix();
        // The key for the present desktop size wins, and the plain key serves a size that has none
        // yet.
        const auto placementText = [&](const QString& key) {
            const QString sized = path(key + suffix);
            return store_->ReadString(store_->ValueStored(sized) ? sized : path(key), QString());
        };
        const QString normal = placementText(QStringLiteral("NormPos"));
        const QRect current = window_->geometry();
        if (!normal.isEmpty()) {
            // Wide enough for any stored numbers, so that only the checks below reject them.
            const auto n = numbers(normal);
            const qint64 left = keepsLocation ? n[0].value_or(current.left()) : current.left();
            const qint64 top = keepsLocation ? n[1].value_or(current.top()) : current.top();
            qint64 right = left + current.width();
            qint64 bottom = top + current.height();
            if (keepsSize) {
                // Size comes from the stored differences, not the stored edges: "100,50,900,650"
                // means 800 by 600, so with the location not kept and a current left of 10, right
                // becomes 810. Both numbers of a pair are needed, else the current extent stays.
                right = left + (n[2] && n[0] ? qint64(*n[2]) - *n[0] : current.width());
                bottom = top + (n[3] && n[1] ? qint64(*n[3]) - *n[1] : current.height());
            }
            const int storedPixels =
                store_->ReadInteger(path(QStringLiteral("PixelsPerInch")), pixelsPerInch(window_));
            // A missing density counts as the current one. A rectangle saved at another density,
            // or one off the monitors, is dropped whole, while the state below is still applied.
            if (storedPixels == pixelsPerInch(window_) && fitsTheScreen(left, top, right, bottom)) {
                // QRect includes its bottom-right corner, hence the - 1: 100 to 899 is 800 pixels
                // wide.
                window_->setGeometry(
                    QRect(QPoint(int(left), int(top)), QPoint(int(right - 1), int(bottom - 1))));
            }
        }
    }
    // The state follows the geometry, so the window gets its normal rectangle before it is
    // maximized or minimized.
    if (placement_ & KeepsState) {
        const int showCommand = store_->ReadInteger(path(QStringLiteral("ShowCmd")), 1);
        window_->setWindowState(stateOf(showCommand, flags));
    }
}

void WindowSettings::SaveFormPlacement() {
    if (store_ == nullptr) {
        return;
    }
    store_->WriteInteger(path(QStringLiteral("FormVersion")), formVersion);
    // A window that was never successfully restored holds only its initial values, which must not
    // replace the stored ones.
    if (!restored_) {
        return;
    }
    savePlacement();
    for (const Property& property : properties_) {
        property.save(*store_, path(property.key));
    }
    // Set last, so a save that throws halfway still counts as not done.
    saved_ = true;
}

void WindowSettings::savePlacement() {
    const Qt::WindowStates state = window_->windowState();
    if (placement_ & KeepsState) {
        // Minimized is tested first: a window that is both gives 2, and the maximized part travels
        // in Flags, from which stateOf rebuilds the pair.
        const int showCommand = state & Qt::WindowMinimized   ? 2
                                : state & Qt::WindowMaximized ? 3
                                                              : 1;
        store_->WriteInteger(path(QStringLiteral("ShowCmd")), showCommand);
    }
    if (placement_ & (KeepsSize | KeepsLocation)) {
        const bool restoresMaximized =
            (state & Qt::WindowMinimized) && (state & Qt::WindowMaximized);
        const QRect normal = state & (Qt::WindowMinimized | Qt::WindowMaximized)
                                 ? window_->normalGeometry()
                                 : window_->geometry();
        const QString noPosition = QStringLiteral("-1,-1,-1,-1");
        const QString rectangle = QStringLiteral("%1,%2,%3,%4")
                                      .arg(normal.left())
                                      .arg(normal.top())
                                      .arg(normal.left() + normal.width())
                                      .arg(normal.top() + normal.height());
        const QString suffix = desktopSuffix();
        store_->WriteInteger(path(QStringLiteral("Flags")), restoresMaximized ? 2 : 0);
        store_->WriteInteger(path(QStringLiteral("PixelsPerInch")), pixelsPerInch(window_));
        store_->WriteString(path(QStringLiteral("MinMaxPos") + suffix), noPosition);
        store_->WriteString(path(QStringLiteral("MinMaxPos")), noPosition);
        // Written under both keys, so the plain one holds the latest position whatever the desktop
        // size was.
        store_->WriteString(path(QStringLiteral("NormPos") + suffix), rectangle);
        store_->WriteString(path(QStringLiteral("NormPos")), rectangle);
    }
}

// Call this while the window and everything the getters read still exist, since saving queries
// them all.
void WindowSettings::saveUnlessSaved() {
    if (!saved_) {
        SaveFormPlacement();
    }
}
