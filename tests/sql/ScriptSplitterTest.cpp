#include "sql/ScriptSplitter.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList texts(const std::vector<ScriptStatement>& statements) {
    QStringList list;
    for (const ScriptStatement& statement : statements) {
        list << statement.text;
    }
    return list;
}

const char* const procedure = "SET TERM ^ ;\n"
                              "CREATE PROCEDURE P (A INTEGER) AS\n"
                              "BEGIN\n"
                              "  INSERT INTO T VALUES (:A); -- ; here ends nothing\n"
                              "END^\n"
                              "SET TERM ; ^\n"
                              "INSERT INTO T VALUES (1);";

} // namespace

TEST(ScriptSplitter, SplitsAtTheTerminatorInForce) {
    const struct {
        QString script;
        QStringList statements;
    } cases[] = {
        {"", {}},
        {"  \n\t ", {}},
        {"SELECT 1 FROM RDB$DATABASE", {"SELECT 1 FROM RDB$DATABASE"}},
        {"INSERT INTO T VALUES (1);INSERT INTO T VALUES (2);",
         {"INSERT INTO T VALUES (1)", "INSERT INTO T VALUES (2)"}},
        // Blanks around statements are left out, empty ones and comment-only pieces skipped.
        {"\n  DELETE FROM T ;\n\n;;  ; \n -- nothing\n/* still nothing */;\n  COMMIT  \n",
         {"DELETE FROM T", "COMMIT"}},
        // Comments before a statement are not part of it; those inside and at its end are.
        {"-- first\n/* a; b */ UPDATE T /* ; */ SET A = 1 -- last;\n;",
         {"UPDATE T /* ; */ SET A = 1 -- last;"}},
        // Strings with doubled quotes, quoted names and q-strings hold terminators.
        {"INSERT INTO T VALUES ('a;b', 'it''s; ok');SELECT \"x;y\"\"z\" FROM T;"
         "SELECT q'{;}' , Q'!a;'b!' FROM T",
         {"INSERT INTO T VALUES ('a;b', 'it''s; ok')", "SELECT \"x;y\"\"z\" FROM T",
          "SELECT q'{;}' , Q'!a;'b!' FROM T"}},
        // A name ending in q opens no q-string.
        {"SELECT aq'(' , ';' FROM T;SELECT 2", {"SELECT aq'(' , ';' FROM T", "SELECT 2"}},
        // SET TERM in any case, with any terminator string, is no statement of its own.
        {procedure,
         {"CREATE PROCEDURE P (A INTEGER) AS\nBEGIN\n  INSERT INTO T VALUES (:A); -- ; here ends "
          "nothing\nEND",
          "INSERT INTO T VALUES (1)"}},
        {"set term !! ;\nEXECUTE BLOCK AS BEGIN IF (1 = 1) THEN EXIT; END!!\n"
         "SeT TeRm ;!!\nSELECT 1 FROM RDB$DATABASE;",
         {"EXECUTE BLOCK AS BEGIN IF (1 = 1) THEN EXIT; END", "SELECT 1 FROM RDB$DATABASE"}},
        {"SET TERM GO ;\nSELECT 1 FROM RDB$DATABASE go\nSELECT 2 FROM RDB$DATABASE GO",
         {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE"}},
        // A terminator inside a comment or string does not end the SET TERM either.
        {"SET TERM ^ ;\nSELECT ';^' /* ^ */ FROM T^\n", {"SELECT ';^' /* ^ */ FROM T"}},
        // What is not closed runs to the script's end.
        {"SELECT 'open; string FROM T;\nSELECT 2", {"SELECT 'open; string FROM T;\nSELECT 2"}},
        {"SELECT 1 /* open; comment", {"SELECT 1 /* open; comment"}},
        {"SELECT 1 -- comment;", {"SELECT 1 -- comment;"}},
    };
    for (const auto& [script, statements] : cases) {
        SCOPED_TRACE(script.toStdString());
        EXPECT_EQ(texts(splitScript(script)), statements);
    }
}

TEST(ScriptSplitter, EachStatementKnowsWhereItStands) {
    const QString script = QString::fromUtf8("-- zażółć\n"
                                             "  SELECT 'ą' FROM T; UPDATE T\n"
                                             "SET A = 1;\n"
                                             "\n"
                                             "SET TERM ^ ;\n"
                                             "\tEXECUTE BLOCK AS BEGIN END^");
    const std::vector<ScriptStatement> statements = splitScript(script);
    ASSERT_EQ(statements.size(), 3u);
    const struct {
        int line;
        int column;
        QString text;
    } expected[] = {{1, 2, "SELECT 'ą' FROM T"},
                    {1, 21, "UPDATE T\nSET A = 1"},
                    {5, 1, "EXECUTE BLOCK AS BEGIN END"}};
    for (size_t i = 0; i < statements.size(); ++i) {
        SCOPED_TRACE(i);
        const ScriptStatement& statement = statements[i];
        EXPECT_EQ(statement.line, expected[i].line);
        EXPECT_EQ(statement.column, expected[i].column);
        EXPECT_EQ(statement.text, expected[i].text);
        EXPECT_EQ(script.mid(statement.position, statement.end() - statement.position),
                  statement.text);
    }
    // Each extent ends just after its terminator; the last one has none.
    EXPECT_EQ(script.at(statements[0].extent - 1), ';');
    EXPECT_EQ(script.at(statements[1].extent - 1), ';');
    EXPECT_EQ(statements[2].extent, script.size());
}

TEST(ScriptSplitter, TheStatementUnderTheCursor) {
    const QString script = "SELECT 1 FROM T;\n\n  UPDATE T SET A = 2;\n-- end\n";
    const std::vector<ScriptStatement> statements = splitScript(script);
    ASSERT_EQ(statements.size(), 2u);
    const struct {
        int cursor;
        int statement;
    } cases[] = {
        {0, 0},
        {8, 0},
        // Just after the terminator still belongs to the statement it ends.
        {16, 0},
        // Blank lines before a statement belong to it.
        {17, 1},
        {20, 1},
        {int(script.indexOf("A = 2")), 1},
        // Past the last statement: the last one.
        {int(script.size()), 1},
    };
    for (const auto& [cursor, statement] : cases) {
        SCOPED_TRACE(cursor);
        EXPECT_EQ(statementAt(statements, cursor), statement);
    }
    EXPECT_EQ(statementAt({}, 0), -1);
}
