#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The text of an INI file held in memory: sections in file order, each with its lines in order,
// and beside them an index by name, so a lookup costs the same in a file of fifty thousand lines
// as in one of five. Section names and keys match without regard to letter case; a new section
// goes to the end of the document, a new key to the end of its section, and writing a key
// replaces its line in place. Lines inside a section that hold no key ("text", "=text") are kept
// exactly; comments and lines before the first section are dropped.
//
// Names hold any character: in the file, a control character of a section name or key is written
// as "%" and its two hex digits, and "%" itself as "%25", so a name never breaks a line and no
// real name reads back as another one.
//
// Values hold any character as well. Older files have them raw, with any "%" in them meaning
// itself, so values are escaped the same way only in a file that says so in its first line
// (valuesEscapedLine, a comment to every other reader); the line is written when some value has
// a character to escape. A file without it, every older one included, has its values taken as
// they stand.
class IniDocument {
public:
    static constexpr const char* valuesEscapedLine =
        "; Values escape \"%\" and control characters as \"%\" and two hex digits.";

    static IniDocument parse(const QString& text);
    // Every section as "[name]", its lines as "key=value", then an empty line; CR LF throughout.
    QString toText() const;

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    std::optional<QString> value(const QString& section, const QString& key) const;
    // The keys of a section, in file order.
    QStringList keys(const QString& section) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);

    // A name or value as the file writes it, and back.
    static QString escaped(const QString& name);
    static QString unescaped(const QString& written);
    // Whether a name or value has a character that escaping writes otherwise.
    static bool needsEscape(const QString& text);

private:
    struct Line {
        QString key;  // empty for a line kept as it was read
        QString text; // the value, or the whole line
        bool removed = false;
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
        // The first line of each key, by its case-folded name.
        QHash<QString, size_t> index;
        // Only a hand-edited file repeats a key; removing one then looks at every line.
        bool repeatsKeys = false;
    };

    const Section* findSection(const QString& name) const;
    Section& sectionFor(const QString& name);
    static void addLine(Section& section, Line line);

    std::vector<Section> sections_;
    QHash<QString, size_t> sectionIndex_;
};
