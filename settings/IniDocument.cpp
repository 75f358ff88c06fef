/*
 * Parses INI text into sections and lines, answers lookups on them and writes them back as text. A
 * section holds its lines in a vector, beside a hash from the case-folded key to a position in
 * that vector; the document indexes its sections the same way. As the indexes hold positions,
 * nothing may be erased from or moved within the vectors: removing a key only marks its line, and
 * toText passes over marked lines. Parsing and setValue share sectionFor and addLine, which keep
 * vectors and indexes in step.
 */
#include "settings/IniDocument.h"

#include "text/Trim.h"

#include <algorithm>

namespace {

// Index keys pass through this both on insert and on lookup; leaving it out in one place would
// make "Count" and "COUNT" two keys. The spelling as read stays in the line itself.
QString folded(const QString& name) {
    return name.toCaseFolded();
}

// The one rule behind needsEscape, escaped and unescaped. The characters it picks lie below 0x100,
// so two hex digits hold any of them.
bool isEscaped(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'%';
}

// Gives -1 for anything else, by which unescaped tells a plain "%" from an escape. Lower-case
// digits are read too, though escaped writes upper-case ones.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    return -1;
}

} // namespace

bool IniDocument::needsEscape(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isEscaped(c.unicode()); });
}

QString IniDocument::escaped(const QString& name) {
    QString written;
    written.reserve(name.size());
    for (const QChar c : name) {
        if (isEscaped(c.unicode())) {
            // A line feed, 10, becomes "a", is padded to "0a" and raised to "0A", which gives
            // "%0A".
            written +=
                QLatin1Char('%') +
                QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        } else {
            written += c;
        }
    }
    return written;
}

QString IniDocument::unescaped(const QString& written) {
    QString name;
    name.reserve(written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        // A "%" without two characters after it stays as it is. In "%25" the test at i = 0 is 2 <
        // 3, so an escape at the very end is still read.
        if (written.at(i) == QLatin1Char('%') && i + 2 < written.size()) {
            const int high = hexDigit(written.at(i + 1));
            const int low = hexDigit(written.at(i + 2));
            // Only what escaping writes is read back; any other "%" is a plain character.
            if (high >= 0 && low >= 0 && isEscaped(static_cast<char16_t>(high * 16 + low))) {
                name += QChar(high * 16 + low);
                // With the loop's own step this passes all three characters of the escape. The
                // decoded "%" is not looked at again, so "%250A" gives the text "%0A" and not a
                // line feed.
                i += 2;
                continue;
            }
        }
        name += written.at(i);
    }
    return name;
}

IniDocument IniDocument::parse(const QString& text) {
    IniDocument document;
    // Points into the document's vector of sections, which may move its elements when one is
    // added. While parsing that happens only at a header line, where the pointer is set anew.
    Section* current = nullptr;
    bool escapedValues = false;
    const QStringList lines = QString(text)
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                  .split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = trimmedAtBlank(raw);
        // Must come before the comment test, which would skip this line for its leading ";". It
        // counts anywhere before the first section.
        if (current == nullptr && line == QLatin1String(valuesEscapedLine)) {
            escapedValues = true;
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A header met again, in whatever letter case, continues the section already there.
            // Trimming comes before unescaping, so a control character written as an escape at the
            // edge of a name is kept.
            current = &document.sectionFor(unescaped(trimmedAtBlank(line.mid(1, line.size() - 2))));
            continue;
        }
        if (current == nullptr) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The first "=" divides the line: "a=b=c" is key "a" with value "b=c".
        const QString key = equals < 0 ? QString() : trimmedAtBlank(line.left(equals));
        if (key.isEmpty()) {
            addLine(*current, {QString(), line});
        } else {
            const QString value = trimmedAtBlank(line.mid(equals + 1));
            addLine(*current, {unescaped(key), escapedValues ? unescaped(value) : value});
        }
    }
    return document;
}

// Of a repeated key only the first line enters the index, so that is the line value() and
// setValue() work on. The size taken before push_back is the position the new line gets.
void IniDocument::addLine(Section& section, Line line) {
    if (!line.key.isEmpty()) {
        const QString name = folded(line.key);
        if (section.index.contains(name)) {
            section.repeatsKeys = true;
        } else {
            section.index.insert(name, section.lines.size());
        }
    }
    section.lines.push_back(std::move(line));
}

QString IniDocument::toText() const {
    // Decided for the whole document, because parse applies one rule to all values. A single value
    // "50%" turns it on and is written "50%25"; names are escaped either way.
    const bool escapeValues =
        std::any_of(sections_.cbegin(), sections_.cend(), [](const Section& section) {
            return std::any_of(section.lines.cbegin(), section.lines.cend(), [](const Line& line) {
                return !line.removed && !line.key.isEmpty() && needsEscape(line.text);
            });
        });
    QString text;
    if (escapeValues) {
        text += QLatin1String(valuesEscapedLine) + QStringLiteral("\r\n");
    }
    for (const Section& section : sections_) {
        text += QLatin1Char('[') + escaped(section.name) + QStringLiteral("]\r\n");
        for (const Line& line : section.lines) {
            if (line.removed) {
                continue;
            }
            if (line.key.isEmpty()) {
                text += line.text;
            } else {
                text += escaped(line.key) + QLatin1Char('=') +
                        (escapeValues ? escaped(line.text) : line.text);
            }
            text += QStringLiteral("\r\n");
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

const IniDocument::Section* IniDocument::findSection(const QString& name) const {
    const auto it = sectionIndex_.constFind(folded(name));
    return it == sectionIndex_.cend() ? nullptr : &sections_[*it];
}

// Finds or appends. The reference holds only until another section is added, since the vector may
// then move.
IniDocument::Section& IniDocument::sectionFor(const QString& name) {
    const QString key = folded(name);
    const auto it = sectionIndex_.constFind(key);
    if (it != sectionIndex_.cend()) {
        return sections_[*it];
    }
    sectionIndex_.insert(key, sections_.size());
    sections_.push_back({name, {}, {}, false});
    return sections_.back();
}

bool IniDocument::hasSection(const QString& section) const {
    return findSection(section) != nullptr;
}

bool IniDocument::hasKey(const QString& section, const QString& key) const {
    const Section* found = findSection(section);
    return found != nullptr && found->index.contains(folded(key));
}

// A key stored with an empty value gives an empty string; only a missing section or key gives
// nothing.
std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    if (const Section* found = findSection(section)) {
        const auto it = found->index.constFind(folded(key));
        if (it != found->index.cend()) {
            return found->lines[*it].text;
        }
    }
    return std::nullopt;
}

QStringList IniDocument::keys(const QString& section) const {
    QStringList keys;
    if (const Section* found = findSection(section)) {
        for (const Line& line : found->lines) {
            if (!line.removed && !line.key.isEmpty()) {
                keys << line.key;
            }
        }
    }
    return keys;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    Section& target = sectionFor(section);
    const auto it = target.index.constFind(folded(key));
    if (it != target.index.cend()) {
        target.lines[*it].text = value;
    } else {
        addLine(target, {key, value});
    }
}

void IniDocument::removeKey(const QString& section, const QString& key) {
    // Looked up without sectionFor, so that removing from an unknown section does not create it.
    const auto found = sectionIndex_.constFind(folded(section));
    if (found == sectionIndex_.cend()) {
        return;
    }
    Section& target = sections_[*found];
    const QString name = folded(key);
    const auto it = target.index.constFind(name);
    if (it == target.index.cend()) {
        return;
    }
    // The line stays in place, marked, so that the index of every other line holds.
    target.lines[*it].removed = true;
    target.index.erase(it);
    // A repeat left further down would be written by toText and become the key's value at the next
    // parse.
    if (target.repeatsKeys) {
        for (Line& line : target.lines) {
            if (!line.key.isEmpty() && folded(line.key) == name) {
                line.removed = true;
            }
        }
    }
}
