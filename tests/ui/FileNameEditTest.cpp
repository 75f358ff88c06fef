/*
 * Drives a FileNameEdit through its three ways of taking a file: the browse button, a direct
 * browse call and a drop. ScriptedDialogs is given the answer before the dialog is asked for, then
 * holds the request so its folder, name and filters can be checked.
 */
#include "ui/FileNameEdit.h"

#include "../support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The subfolder has a space in its name, so quotes added around a path would show. The dialogs
// member is declared before the box and therefore outlives it.
class FileNameBox : public testing::Test {
protected:
    FileNameBox() {
        box.setDialogTitle("Browse");
        box.setFilters({"InterBase (*.gdb)", "FireBird (*.fdb)", "Wszystkie pliki (*)"});
        QDir(folder.path()).mkdir("dane firmy");
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    FileNameEdit box;
};

} // namespace

TEST_F(FileNameBox, BrowseStartsAtTheBoxsPathAndTakesTheChosenFileUnquoted) {
    // This file does not exist, only its folder does, and that is enough for the dialog to start
    // there.
    box.setText(path("dane firmy/stary.fdb"));
    dialogs.answerOpenFile(path("dane firmy/nowy sklep.fdb"));
    QTest::mouseClick(box.browseButton(), Qt::LeftButton);

    ASSERT_EQ(dialogs.asked().size(), 1u);
    const FileDialogRequest& request = dialogs.asked()[0].file;
    EXPECT_EQ(request.title, "Browse");
    EXPECT_EQ(request.filters,
              QStringList({"InterBase (*.gdb)", "FireBird (*.fdb)", "Wszystkie pliki (*)"}));
    // The first filter is selected even though the box names an .fdb file, which the second one
    // lists.
    EXPECT_EQ(request.selectedFilter, 0);
    EXPECT_EQ(request.directory, path("dane firmy"));
    EXPECT_EQ(request.fileName, "stary.fdb");
    EXPECT_EQ(box.text(), path("dane firmy/nowy sklep.fdb"));
}

TEST_F(FileNameBox, CancelLeavesTheBoxAndAMissingFolderIsNotOffered) {
    box.setText("serwer:/nie/ma/takiego.fdb");
    // No value stands for a cancelled dialog.
    dialogs.answerOpenFile(std::nullopt);
    box.browse();
    EXPECT_EQ(box.text(), "serwer:/nie/ma/takiego.fdb");
    EXPECT_EQ(dialogs.asked()[0].file.directory, "");
}

// The events go to the inner line edit, the enter before the drop as in a real drag. The dropped
// file is never created; only its URL matters.
TEST_F(FileNameBox, DroppedFileIsTakenAsIfChosen) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("dane firmy/upuszczony.fdb"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.lineEdit(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.lineEdit(), &drop);
    EXPECT_EQ(box.text(), path("dane firmy/upuszczony.fdb"));
}
