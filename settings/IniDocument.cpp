#include "settings/IniDocument.h"

#include "text/Trim.h"

#include <algorithm>

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniDocument IniDocument::parse(const QString& text) {
    IniDocument document;
    Section* current = nullptr;
    const QStringList lines = QString(text)
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                  .split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = trimmedAtBlank(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = &document.sectionFor(trimmedAtBlank(line.mid(1, line.size() - 2)));
            continue;
        }
        if (current == nullptr) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            current->lines.push_back({QString(), line});
        } else {
            current->lines.push_back(
                {trimmedAtBlank(line.left(equals)), trimmedAtBlank(line.mid(equals + 1))});
        }
    }
    return document;
}

QString IniDocument::toText() const {
    QString text;
    for (const Section& section : sections_) {
        text += QLatin1Char('[') + section.name + QStringLiteral("]\r\n");
        for (const Line& line : section.lines) {
            text += line.key.isEmpty() ? line.text : line.key + QLatin1Char('=') + line.text;
            text += QStringLiteral("\r\n");
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

const IniDocument::Section* IniDocument::findSection(const QString& name) const {
    const auto it = std::find_if(sections_.begin(), sections_.end(), [&](const Section& section) {
        return sameName(section.name, name);
    });
    return it == sections_.end() ? nullptr : &*it;
}

IniDocument::Section& IniDocument::sectionFor(const QString& name) {
    if (const Section* found = findSection(name)) {
        return const_cast<Section&>(*found);
    }
    sections_.push_back({name, {}});
    return sections_.back();
}

bool IniDocument::hasSection(const QString& section) const {
    return findSection(section) != nullptr;
}

bool IniDocument::hasKey(const QString& section, const QString& key) const {
    return value(section, key).has_value();
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    if (const Section* found = findSection(section)) {
        for (const Line& line : found->lines) {
            if (!line.key.isEmpty() && sameName(line.key, key)) {
                return line.text;
            }
        }
    }
    return std::nullopt;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    Section& target = sectionFor(section);
    for (Line& line : target.lines) {
        if (!line.key.isEmpty() && sameName(line.key, key)) {
            line.text = value;
            return;
        }
    }
    target.lines.push_back({key, value});
}

void IniDocument::removeKey(const QString& section, const QString& key) {
    if (const Section* found = findSection(section)) {
        auto& lines = const_cast<Section*>(found)->lines;
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const Line& line) {
                                       return !line.key.isEmpty() && sameName(line.key, key);
                                   }),
                    lines.end());
    }
}
