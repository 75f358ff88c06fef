/*
 * Each test goes through one cycle: it seeds the INI file or leaves it absent, shows a widget so
 * that stored placement and inputs are applied, closes it so that they are saved, and then reads
 * the store or the file itself. The fixture owns the folder and the store, and every window works
 * on that one store by reference. Anything that must influence the restore, such as a signal spy
 * or a storage path, is therefore set up before the first show.
 */
#include "settings/WindowSettings.h"
#include "settings/SettingsStore.h"
#include "text/SystemCodePage.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window as the program's windows are: placed by its own policy before it is first shown.
struct Window {
    explicit Window(SettingsStore& store, int placement = WindowSettings::KeepsState |
                                                          WindowSettings::KeepsSize |
                                                          WindowSettings::KeepsLocation)
        : box(new QCheckBox("opcja", &widget)),
          settings(new WindowSettings(&widget, "OKNO", placement)) {
        widget.setGeometry(50, 60, 200, 100);
        settings->setStore(&store);
        // The dot in this name becomes an underscore in the file: the value is stored as
        // box_Checked, written as TRUE or FALSE.
        settings->addBoolean(
            "box.Checked", [this] { return box->isChecked(); },
            [this](bool checked) { box->setChecked(checked); });
    }
    // Must stay the first member: the initialisers of box and settings take its address. As the Qt
    // parent of the check box it also deletes it.
    QWidget widget;
    QCheckBox* box;
    WindowSettings* settings;
};

class Placement : public testing::Test {
protected:
    Placement() { store.Reload(); }

    // The file is closed before the reload, so the bytes QFile buffers are on disk when the store
    // reads them. Opening with WriteOnly truncates, so each call replaces the former content
    // completely.
    void writeFile(const QByteArray& bytes) {
        QFile file(store.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        store.Reload();
    }

    // The suffix of the keys that belong to one screen size: a 1920 by 1080 screen gives
    // "(1920x1080)" and so the key "NormPos(1920x1080)".
    QString desktop() const {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QString("(%1x%2)").arg(screen.width()).arg(screen.height());
    }

    QTemporaryDir folder;
    // Declared after the folder because it is built from its path; it is also destroyed first,
    // while the directory still exists.
    SettingsStore store{folder.path(), systemCodec(QLocale(QLocale::Polish))};
};

} // namespace

TEST_F(Placement, FirstRunKeepsTheDesignedPlaceAndSavesEveryKeyInOrder) {
    {
        Window window(store);
        window.widget.show();
        EXPECT_EQ(window.widget.geometry(), QRect(50, 60, 200, 100));
        window.box->setChecked(true);
        window.widget.close();
    }
    // The next lines read the file directly rather than through the store, so the saved values
    // have to be written out first.
    store.Flush();
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Rectangles are stored as left, top, right, bottom: 50 + 200 = 250 and 60 + 100 = 160. Each
    // is written twice, under the key for this screen size and under the plain one.
    EXPECT_EQ(QString::fromLatin1(file.readAll()),
              "[OKNO]\r\nFormVersion=0\r\nShowCmd=1\r\nFlags=0\r\nPixelsPerInch=96\r\n"
              "MinMaxPos" +
                  desktop() +
                  "=-1,-1,-1,-1\r\nMinMaxPos=-1,-1,-1,-1\r\n"
                  "NormPos" +
                  desktop() +
                  "=50,60,250,160\r\nNormPos=50,60,250,160\r\n"
                  "box_Checked=TRUE\r\n\r\n");
}

TEST_F(Placement, SecondRunRestoresPositionSizeStateAndInputs) {
    // The plain NormPos is a decoy: the key for the current screen size must win. The lower-case
    // section name and "yes" show that sections match in any case and that TRUE is not the one
    // accepted spelling.
    writeFile(("[okno]\r\nShowCmd=3\r\nFlags=0\r\nPixelsPerInch=96\r\nNormPos=1,2,3,4\r\n"
               "NormPos" +
               desktop() + "=10,20,310,220\r\nbox_Checked=yes\r\n")
                  .toLatin1());
    Window window(store);
    QSignalSpy toggled(window.box, &QCheckBox::toggled);
    window.widget.show();
    EXPECT_TRUE(window.widget.isMaximized());
    EXPECT_EQ(window.widget.normalGeometry(), QRect(10, 20, 300, 200));
    EXPECT_TRUE(window.box->isChecked());
    EXPECT_EQ(toggled.count(), 1);
    window.widget.close();
    // Although the window is closed maximized, the rectangle saved is its normal one.
    EXPECT_EQ(store.ReadString("OKNO\\NormPos", ""), "10,20,310,220");
    EXPECT_EQ(store.ReadInteger("OKNO\\ShowCmd", 0), 3);
}

TEST_F(Placement, RejectedRectangleLeavesTheWindowWhereItsPolicyPutsItButKeepsTheState) {
    const int all =
        WindowSettings::KeepsState | WindowSettings::KeepsSize | WindowSettings::KeepsLocation;
    const int location = WindowSettings::KeepsState | WindowSettings::KeepsLocation;
    // In turn: off the screen, a different pixel density, zero height, zero width at the largest
    // int, a width of 2^32 - 1 that overflows int, negative extents, and a location-only window
    // whose right edge, 2147483647 + 200, would overflow.
    const std::pair<QByteArray, int> cases[] = {
        {"PixelsPerInch=96\r\nNormPos=5000,5000,5200,5100", all},
        {"PixelsPerInch=144\r\nNormPos=10,20,310,220", all},
        {"PixelsPerInch=96\r\nNormPos=10,20,310,20", all},
        {"PixelsPerInch=96\r\nNormPos=2147483647,0,2147483647,100", all},
        {"PixelsPerInch=96\r\nNormPos=-2147483648,-2147483648,2147483647,2147483647", all},
        {"PixelsPerInch=96\r\nNormPos=10,20,-2147483648,-2147483648", all},
        {"PixelsPerInch=96\r\nNormPos=2147483647,2147483647,0,0", location},
    };
    for (const auto& [stored, placement] : cases) {
        SCOPED_TRACE(stored.constData());
        writeFile("[OKNO]\r\nShowCmd=2\r\n" + stored + "\r\n");
        Window window(store, placement);
        window.widget.show();
        EXPECT_EQ(window.widget.normalGeometry(), QRect(50, 60, 200, 100));
        EXPECT_TRUE(window.widget.isMinimized());
    }
}

TEST_F(Placement, LocationOnlyKeepsTheDesignedSizeAndNeverTheState) {
    // Without a stored state the window writes none; a stored one is neither applied nor
    // overwritten.
    const std::pair<QByteArray, const char*> cases[] = {
        {"", "(none)"},
        {"ShowCmd=3\r\n", "3"},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(expected);
        writeFile("[OKNO]\r\nPixelsPerInch=96\r\nNormPos=10,20,510,420\r\n" + stored);
        Window window(store, WindowSettings::KeepsLocation);
        window.widget.show();
        // The stored rectangle is 500 by 400, but only its corner is used.
        EXPECT_EQ(window.widget.geometry(), QRect(10, 20, 200, 100));
        EXPECT_FALSE(window.widget.isMaximized());
        window.widget.close();
        // The designed size is saved from the new corner: 10 + 200 = 210 and 20 + 100 = 120.
        EXPECT_EQ(store.ReadString("OKNO\\NormPos", ""), "10,20,210,120");
        EXPECT_EQ(store.ReadString("OKNO\\ShowCmd", "(none)"), expected);
    }
}

TEST_F(Placement, FaultyIntegerStopsTheRestoreAndLaterSavesWriteOnlyTheVersion) {
    writeFile("[OKNO]\r\nFormVersion=0\r\nShowCmd=duzy\r\nNormPos=10,20,310,220\r\n"
              "PixelsPerInch=96\r\nbox_Checked=TRUE\r\n");
    Window window(store);
    QSignalSpy failed(window.settings, &WindowSettings::restoreFailed);
    window.widget.show();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), "'duzy' is not a valid integer value");
    EXPECT_FALSE(window.box->isChecked());
    window.box->setChecked(true);
    window.widget.close();
    EXPECT_EQ(store.ReadString("OKNO\\ShowCmd", ""), "duzy");
    EXPECT_EQ(store.ReadString("OKNO\\box_Checked", ""), "TRUE");
    // A normal save would have replaced this with 50,60,250,160, the place where the window was
    // shown.
    EXPECT_EQ(store.ReadString("OKNO\\NormPos", ""), "10,20,310,220");
}

TEST_F(Placement, StoragePathGetsItsBackslashAndNamesTheSection) {
    Window window(store);
    window.settings->setAppStoragePath("CUSTOMERS");
    EXPECT_EQ(window.settings->AppStoragePath(), "CUSTOMERS\\");
    window.settings->setAppStoragePath("");
    EXPECT_EQ(window.settings->AppStoragePath(), "");
    // A path that already ends in a backslash is given in lower case, and the value is then found
    // under the upper-case section.
    window.settings->setAppStoragePath("customers\\");
    window.widget.show();
    window.widget.close();
    EXPECT_TRUE(store.ValueStored("CUSTOMERS\\NormPos"));
}

TEST_F(Placement, TheDestroyTimeSaveWritesOnlyTheVersionForANeverShownWindowAndNothingAfterASave) {
    {
        Window window(store);
        window.settings->saveUnlessSaved();
    }
    EXPECT_TRUE(store.ValueStored("OKNO\\FormVersion"));
    EXPECT_FALSE(store.ValueStored("OKNO\\NormPos"));

    Window window(store);
    window.widget.show();
    window.widget.close();
    // The close has already saved, so these later changes must not reach the store; a second save
    // would write TRUE and 70,80,270,180.
    window.box->setChecked(true);
    window.widget.move(70, 80);
    window.settings->saveUnlessSaved();
    EXPECT_EQ(store.ReadString("OKNO\\box_Checked", ""), "FALSE");
    EXPECT_EQ(store.ReadString("OKNO\\NormPos", ""), "50,60,250,160");
}
