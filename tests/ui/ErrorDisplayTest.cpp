/*
 * Checks how messages are prepared and shown: the full stop added to error texts, and the path of
 * an exception from runHandler to a message box that ScriptedDialogs records.
 */
#include "ui/ErrorDisplay.h"

#include "../support/ScriptedDialogs.h"

#include <gtest/gtest.h>

// The last character decides, and letters beyond ASCII such as "ż" count as letters. An empty
// message stays empty.
TEST(ErrorDisplay, FullStopFollowsLettersAndDigitsOnly) {
    const std::pair<QString, QString> cases[] = {
        {"Database name is missing", "Database name is missing."},
        {"concurrent transaction number is 42", "concurrent transaction number is 42."},
        {"Minimum jedna kolumna musi być widoczna!", "Minimum jedna kolumna musi być widoczna!"},
        {"(a remark)", "(a remark)"},
        {"Ends with a stop.", "Ends with a stop."},
        {"Kończy się na ż", "Kończy się na ż."},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(withFullStop(message), shown);
    }
}

TEST(ErrorDisplay, HandlerErrorsReachTheDefaultErrorDisplay) {
    ScriptedDialogs dialogs;
    runHandler([] { throw std::runtime_error("Transaction is not active"); });
    // A handler that does not throw shows nothing, so the count below stays at one.
    runHandler([] {});
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].title, "ui_tests");
    EXPECT_EQ(dialogs.asked()[0].text, "Transaction is not active.");
    EXPECT_EQ(dialogs.asked()[0].icon, MessageIcon::Error);

    showPlainMessage("Nie udało się ...");
    EXPECT_EQ(dialogs.asked()[1].icon, MessageIcon::None);
    EXPECT_EQ(dialogs.asked()[1].text, "Nie udało się ...");
}
