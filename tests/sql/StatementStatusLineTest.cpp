/*
 * Drives a status line through the kinds of text it can show and checks what Qt's accessibility
 * layer reports for the label holding that text. A table supplies, per case, a call that fills the
 * line, a getter that reads the text back, and the expected description. The loop finds the label
 * by that text, then compares its accessible name and description.
 */
#include "sql/StatementStatusLine.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The line's label that shows `text`; null when none does.
QLabel* labelShowing(const StatementStatusLine& line, const QString& text) {
    for (QLabel* label : line.findChildren<QLabel*>()) {
        // The whole text must match; if two labels show the same text, the first found wins.
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

} // namespace

// A reading aid reads what the line says, as its name; what the line is comes as its
// description.
TEST(StatementStatusLine, ReadingAidsReadItsText) {
    const struct {
        const char* name;
        QString description;
        std::function<void(StatementStatusLine&)> show;
        // Reads the text back from the line, so the cases need not spell out how counts and times
        // are worded.
        std::function<QString(const StatementStatusLine&)> shown;
    } cases[] = {
        {"a statement's result", "Wynik polecenia",
         [](StatementStatusLine& line) { line.showExecuted(3, 12); },
         [](const StatementStatusLine& line) { return line.summaryText(); }},
        {"a script's result", "Wynik polecenia",
         [](StatementStatusLine& line) { line.showScript(4, 10, 2500); },
         [](const StatementStatusLine& line) { return line.summaryText(); }},
        {"a notice", "Wynik polecenia",
         [](StatementStatusLine& line) { line.showNotice("Wynik nie jest posortowany"); },
         [](const StatementStatusLine& line) { return line.summaryText(); }},
        {"the plan and cost", "Plan i statystyka polecenia",
         [](StatementStatusLine& line) {
             line.detailsBox()->setChecked(true);
             line.showDetails("PLAN (T NATURAL)", ConnectionCounters{1, 2, 3, 4});
         },
         [](const StatementStatusLine& line) { return line.detailsText(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new line per case keeps text from an earlier case out of the label search.
        StatementStatusLine line;
        c.show(line);
        const QString shown = c.shown(line);
        // An empty string would match a label that has no text, so the search below would prove
        // nothing.
        ASSERT_FALSE(shown.isEmpty());
        QLabel* label = labelShowing(line, shown);
        ASSERT_NE(label, nullptr);
        // Qt's accessibility cache owns the interface, so it is not deleted here.
        QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(readable, nullptr);
        EXPECT_EQ(readable->text(QAccessible::Name), shown);
        EXPECT_EQ(readable->text(QAccessible::Description), c.description);
    }
}
