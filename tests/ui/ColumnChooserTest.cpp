/*
 * Builds ColumnChooser dialogs from generated questions and works on their list directly, without
 * showing them. The checks cover the initial state, the rule that one column stays visible, and
 * the list's height. ScriptedDialogs records the warning that unchecking the last entry raises, so
 * the test can read it.
 */
#include "ui/ColumnChooser.h"

#include "../support/ScriptedDialogs.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Column 1 is the hidden one: choice(3) gives visible, hidden, visible, and choice(2) leaves
// column 0 as the only visible one.
ColumnChoice choice(int columns) {
    ColumnChoice question;
    for (int i = 0; i < columns; ++i) {
        question.titles << QStringLiteral("KOLUMNA_%1").arg(i);
        question.visible.push_back(i != 1);
    }
    question.position = QPoint(100, 100);
    return question;
}

} // namespace

TEST(ColumnChooser, ListsEveryColumnCheckedWhenShown) {
    ColumnChooser chooser(choice(3));
    EXPECT_EQ(chooser.windowTitle(), "Wybierz kolumny");
    EXPECT_TRUE(chooser.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(chooser.windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_EQ(chooser.list()->count(), 3);
    EXPECT_EQ(chooser.list()->item(2)->text(), "KOLUMNA_2");
    EXPECT_EQ(chooser.visibleColumns(), std::vector<bool>({true, false, true}));
    auto* ok = chooser.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_TRUE(ok->isDefault());
}

TEST(ColumnChooser, TheLastCheckedEntryCannotBeUnchecked) {
    ScriptedDialogs dialogs;
    ColumnChooser chooser(choice(2));
    chooser.list()->item(0)->setCheckState(Qt::Unchecked);
    // An ASSERT, because the lines below index the first recorded dialog.
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "Minimum jedna kolumna musi być widoczna!");
    EXPECT_EQ(dialogs.asked()[0].icon, MessageIcon::Warning);
    // The refused entry is checked again, so the choice is as it was before the attempt.
    EXPECT_EQ(chooser.visibleColumns(), std::vector<bool>({true, false}));
    // The order matters: with entry 1 checked first, entry 0 is no longer the last and can go
    // without a second warning.
    chooser.list()->item(1)->setCheckState(Qt::Checked);
    chooser.list()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(chooser.visibleColumns(), std::vector<bool>({false, true}));
    EXPECT_EQ(dialogs.asked().size(), 1u);
}

TEST(ColumnChooser, ListGrowsWithItsEntriesUpTo400Pixels) {
    ColumnChooser few(choice(3));
    ColumnChooser many(choice(200));
    EXPECT_LT(few.list()->minimumHeight(), 100);
    // Measured in the list's own row height, so the check holds for different fonts.
    EXPECT_GE(few.list()->minimumHeight(), 3 * few.list()->sizeHintForRow(0));
    EXPECT_LE(many.list()->minimumHeight(), ColumnChooser::maximumListHeight);
    EXPECT_GT(many.list()->minimumHeight(), ColumnChooser::maximumListHeight - 30);
}
