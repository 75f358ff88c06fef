#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The statements run in SQL windows, newest last, at most `capacity` of them, kept in a file that
// every SQL window shares. Stepping back and forth walks them; stepping forth past the newest
// gives back the text that was in the editor when the walk began.
//
// The file is read and written whole at every statement, so its texts together are kept within
// `characterBudget`: the oldest go first, and a statement longer than that alone (a large script)
// is not kept.
class StatementHistory {
public:
    static constexpr int capacity = 500;
    static constexpr qsizetype characterBudget = 1024 * 1024;

    // `filePath` empty keeps the history in memory only.
    explicit StatementHistory(QString filePath);

    const QStringList& statements() const { return statements_; }

    // Reads the file again (another window may have added to it), adds `statement` unless it is
    // empty or repeats the newest, and writes the file whole or not at all. The walk starts anew.
    void add(const QString& statement);
    // The statement before the one shown, or nothing at the oldest; `shown` is the editor's text.
    std::optional<QString> back(const QString& shown);
    // The statement after the one shown, then the text the walk began from; nothing at the end.
    std::optional<QString> forth();

    // The file beside the settings file at `settingsPath`.
    static QString besideSettings(const QString& settingsPath);

private:
    void load();
    void save() const;
    void dropOldest();

    QString filePath_;
    QStringList statements_;
    // The statement shown by the walk; statements_.size() when none is.
    qsizetype position_ = 0;
    QString draft_;
};
