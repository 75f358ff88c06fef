#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The text of an INI file held in memory: sections in file order, each with its lines in order.
// Section names and keys match without regard to letter case; a new section goes to the end of
// the document, a new key to the end of its section, and writing a key replaces its line in
// place. Lines without "=" inside a section are kept; comments and lines before the first section
// are dropped.
class IniDocument {
public:
    static IniDocument parse(const QString& text);
    // Every section as "[name]", its lines as "key=value", then an empty line; CR LF throughout.
    QString toText() const;

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);

private:
    struct Line {
        QString key;  // empty for a line without "="
        QString text; // the value, or the whole line when it has no "="
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
    };

    const Section* findSection(const QString& name) const;
    Section& sectionFor(const QString& name);

    std::vector<Section> sections_;
};
