/*
 * Builds the HTML page that describes one database object of a loaded schema, and the links that
 * lead from page to page. objectPage writes the heading, adds the sections that fit the object's
 * kind, and ends with the description and two lists of related objects. The section builders
 * collect plain text rows from the schema, and table turns them into HTML, so escaping happens
 * where text enters the markup and not in the builders. objectLink and objectOfLink are a pair:
 * the first packs an object's kind, name and package into a URL, the second unpacks them, so a
 * change to one needs the same change in the other.
 */
#include "structure/ObjectPage.h"

#include "schema/DdlWriter.h"
#include "schema/Dependencies.h"

#include <QUrlQuery>

namespace {

// Quoted SQL names, defaults and check conditions may hold <, > or &. Without this a condition
// such as A < B could be read as the start of a tag.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// A table of rows under a heading; nothing when there are no rows.
QString table(const QString& heading, const QStringList& titles,
              const std::vector<QStringList>& rows) {
    // Builders can call this without checking for rows: an empty list leaves out the heading as
    // well as the table.
    if (rows.empty()) {
        return {};
    }
    QString html = QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" "
                                  "cellpadding=\"3\"><tr>")
                       .arg(escaped(heading));
    for (const QString& title : titles) {
        html += QStringLiteral("<th>%1</th>").arg(escaped(title));
    }
    html += QStringLiteral("</tr>");
    // Cells go under the titles purely by position and the counts are not compared, so a builder
    // that gains a column must extend both its title list and its rows, in the same order.
    for (const QStringList& row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString& cell : row) {
            // The cell is put in by a single arg call on a fresh template, so a text such as %1
            // inside the cell stays as it is.
            html += QStringLiteral("<td>%1</td>").arg(escaped(cell));
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// False gives an empty string and not a "no": in a table the cell stays blank, and in a paragraph
// the whole line disappears.
QString yes(bool value) {
    return value ? QStringLiteral("tak") : QString();
}

// An empty value yields no paragraph, which lets objectPage pass optional properties without
// testing them first. Both texts go into one arg call, so a %2 in the label is not taken for the
// value's place.
QString paragraph(const QString& label, const QString& value) {
    if (value.isEmpty()) {
        return {};
    }
    return QStringLiteral("<p><b>%1:</b> %2</p>").arg(escaped(label), escaped(value));
}

// Turns a column's field source into readable text. A domain shows its name with the type behind
// it, for example PRICE (NUMERIC(9, 2)); another field shows the type alone. If the schema has no
// such field, the source name itself is returned, so the cell still tells something.
QString typeWithDomain(const Schema& schema, const DdlWriter& writer, const QString& source) {
    const FieldDefinition* field = schema.field(source);
    if (field == nullptr) {
        return source;
    }
    const QString type = writer.typeOf(*field);
    return field->isDomain() ? QStringLiteral("%1 (%2)").arg(field->name, type) : type;
}

// One row per column, joined with the field definition that its source names. The field can be
// missing from the schema, so each use of the pointer below is guarded and the row is still
// written, with less in it.
QString columnsOf(const Schema& schema, const DdlWriter& writer, const Relation& relation) {
    std::vector<QStringList> rows;
    for (const Column& column : relation.columns) {
        const FieldDefinition* field = schema.field(column.fieldSource);
        QString identity;
        // The type is optional, and without it the cell stays blank. Zero reads as ALWAYS, another
        // value as BY DEFAULT.
        if (column.identityType) {
            identity =
                *column.identityType == 0 ? QStringLiteral("ALWAYS") : QStringLiteral("BY DEFAULT");
            // The start and step live in the sequence behind the column. The step is told only
            // when it differs from 1: start 100 and step 5 give "ALWAYS, START WITH 100, INCREMENT
            // BY 5", start 1 and step 1 just "ALWAYS, START WITH 1".
            for (const Sequence& sequence : schema.sequences) {
                if (sequence.name == column.identitySequence) {
                    identity += QStringLiteral(", START WITH %1").arg(sequence.initialValue);
                    if (sequence.increment != 1) {
                        identity += QStringLiteral(", INCREMENT BY %1").arg(sequence.increment);
                    }
                }
            }
        }
        const QString collation =
            field ? writer.collationClause(*field, column.collationId).trimmed() : QString();
        // The column and its field both have a say here. NOT NULL on either one marks the column,
        // while the column's own default wins and the field's is used only when the column has
        // none.
        rows.push_back(
            {column.name, typeWithDomain(schema, writer, column.fieldSource), collation,
             yes(column.notNull || (field && field->notNull)),
             trimmedSource(column.defaultSource.isEmpty() && field ? field->defaultSource
                                                                   : column.defaultSource),
             field ? trimmedSource(field->computedSource) : QString(), identity,
             column.description});
    }
    return table(QStringLiteral("Kolumny"),
                 {QStringLiteral("Nazwa"), QStringLiteral("Typ"), QStringLiteral("Porządek"),
                  QStringLiteral("NOT NULL"), QStringLiteral("Domyślnie"),
                  QStringLiteral("COMPUTED BY"), QStringLiteral("Tożsamość"),
                  QStringLiteral("Opis")},
                 rows);
}

// NOT NULL constraints are left out, since the column table already has a mark for them. The
// schema keeps constraints of all relations in one list, hence the filter by relation name.
QString constraintsOf(const Schema& schema, const Relation& relation) {
    std::vector<QStringList> rows;
    for (const Constraint& constraint : schema.constraints) {
        if (constraint.relation != relation.name || constraint.kind == ConstraintKind::NotNull) {
            continue;
        }
        // A constraint does not list its columns here; they are read from the index that backs it.
        // With no index found the text is empty.
        const Index* index = schema.index(constraint.indexName);
        const QString columns = index ? index->columns.join(QStringLiteral(", ")) : QString();
        switch (constraint.kind) {
        case ConstraintKind::PrimaryKey:
            rows.push_back({constraint.name, QStringLiteral("PRIMARY KEY"), columns});
            break;
        case ConstraintKind::Unique:
            rows.push_back({constraint.name, QStringLiteral("UNIQUE"), columns});
            break;
        // The target is reached in two steps: the referenced constraint gives the table, and that
        // constraint's index gives the columns. The result reads like "CUST_ID → CUSTOMER (ID), ON
        // UPDATE CASCADE, ON DELETE RESTRICT". A step that finds nothing leaves its part empty and
        // keeps the row.
        case ConstraintKind::ForeignKey: {
            const Constraint* referenced = schema.constraint(constraint.referencedConstraint);
            const Index* referencedIndex =
                referenced ? schema.index(referenced->indexName) : nullptr;
            rows.push_back(
                {constraint.name, QStringLiteral("FOREIGN KEY"),
                 QStringLiteral("%1 → %2 (%3), ON UPDATE %4, ON DELETE %5")
                     .arg(columns, referenced ? referenced->relation : QString(),
                          referencedIndex ? referencedIndex->columns.join(QStringLiteral(", "))
                                          : QString(),
                          constraint.updateRule, constraint.deleteRule)});
            break;
        }
        // A kind without a case of its own lands here and is labelled CHECK, so a new kind of
        // constraint needs its own case above.
        default:
            rows.push_back(
                {constraint.name, QStringLiteral("CHECK"), trimmedSource(constraint.checkSource)});
            break;
        }
    }
    return table(QStringLiteral("Ograniczenia"),
                 {QStringLiteral("Nazwa"), QStringLiteral("Rodzaj"), QStringLiteral("Treść")},
                 rows);
}

QString indicesOf(const Schema& schema, const Relation& relation) {
    std::vector<QStringList> rows;
    for (const Index& index : schema.indices) {
        if (index.relation != relation.name) {
            continue;
        }
        // An expression index is described by its expression, an ordinary one by its columns
        // joined with commas. A condition, when there is one, follows after a space in either
        // case.
        QString definition =
            index.expressionSource.isEmpty()
                ? index.columns.join(QStringLiteral(", "))
                : QStringLiteral("COMPUTED BY ") + trimmedSource(index.expressionSource);
        if (!index.conditionSource.isEmpty()) {
            definition += QLatin1Char(' ') + trimmedSource(index.conditionSource);
        }
        rows.push_back({index.name, definition, yes(index.unique), yes(index.descending),
                        yes(index.inactive)});
    }
    return table(QStringLiteral("Indeksy"),
                 {QStringLiteral("Nazwa"), QStringLiteral("Kolumny"), QStringLiteral("Unikalny"),
                  QStringLiteral("Malejący"), QStringLiteral("Nieaktywny")},
                 rows);
}

QString triggersOf(const Schema& schema, const Relation& relation) {
    std::vector<QStringList> rows;
    for (const Trigger& trigger : schema.triggers) {
        if (trigger.relation == relation.name) {
            // The flag is turned round: this table marks active triggers, while the index table
            // marks inactive ones.
            rows.push_back({trigger.name, DdlWriter::triggerEvent(trigger.type),
                            QString::number(trigger.position), yes(!trigger.inactive)});
        }
    }
    return table(QStringLiteral("Wyzwalacze"),
                 {QStringLiteral("Nazwa"), QStringLiteral("Zdarzenie"), QStringLiteral("Pozycja"),
                  QStringLiteral("Aktywny")},
                 rows);
}

QString parametersOf(const DdlWriter& writer, const Routine& routine) {
    std::vector<QStringList> rows;
    for (const Parameter& parameter : routine.parameters) {
        const QString declaration = writer.parameterDeclaration(parameter);
        // The type is what remains of the declaration after the name and one separating character.
        // For "ID INTEGER" the name takes 2 characters, so the text from position 3 is "INTEGER".
        // The length is that of the name as the writer puts it, which need not equal the length of
        // the raw name. This holds only while the declaration begins with that name.
        rows.push_back(
            {parameter.name,
             parameter.output ? QStringLiteral("wyjściowy") : QStringLiteral("wejściowy"),
             declaration.mid(writer.name(parameter.name).size() + 1), parameter.description});
    }
    QString html = table(QStringLiteral("Parametry"),
                         {QStringLiteral("Nazwa"), QStringLiteral("Kierunek"),
                          QStringLiteral("Typ"), QStringLiteral("Opis")},
                         rows);
    // Only a routine with a result gets this line. The result is cut like a parameter, with the
    // writer's form of an empty name as the part to drop.
    if (routine.result) {
        html += paragraph(
            QStringLiteral("Zwraca"),
            writer.parameterDeclaration(*routine.result).mid(writer.name(QString()).size() + 1));
    }
    return html;
}

QString linksTo(const QString& heading, const std::vector<ObjectRef>& objects) {
    QString html = QStringLiteral("<h3>%1</h3>").arg(escaped(heading));
    // Unlike table, an empty list keeps its heading and shows a dash, so the reader sees that
    // there are no related objects.
    if (objects.empty()) {
        return html + QStringLiteral("<p>—</p>");
    }
    html += QStringLiteral("<ul>");
    for (const ObjectRef& object : objects) {
        // The encoded URL is escaped too, because the & between its query items has to become
        // &amp; inside the attribute. The three values must stay in one arg call: in chained
        // calls, percent codes in the URL could be taken for place markers.
        html += QStringLiteral("<li>%1 <a href=\"%2\">%3</a></li>")
                    .arg(escaped(kindName(object.kind)),
                         objectLink(object).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                         escaped(object.name));
    }
    return html + QStringLiteral("</ul>");
}

} // namespace

QString kindName(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Table:
        return QStringLiteral("Tabela");
    case ObjectKind::View:
        return QStringLiteral("Widok");
    case ObjectKind::Procedure:
        return QStringLiteral("Procedura");
    case ObjectKind::Function:
        return QStringLiteral("Funkcja");
    case ObjectKind::Package:
        return QStringLiteral("Pakiet");
    case ObjectKind::Trigger:
        return QStringLiteral("Wyzwalacz");
    case ObjectKind::Sequence:
        return QStringLiteral("Sekwencja");
    case ObjectKind::Domain:
        return QStringLiteral("Domena");
    case ObjectKind::Exception:
        return QStringLiteral("Wyjątek");
    case ObjectKind::Role:
        return QStringLiteral("Rola");
    case ObjectKind::Index:
        return QStringLiteral("Indeks");
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so compilers
    // that check for it can warn when a new kind is not handled.
    return {};
}

QUrl objectLink(const ObjectRef& object) {
    QUrl link;
    link.setScheme(QStringLiteral("object"));
    QUrlQuery query;
    // The kind travels as the enumerator's number, so a link is only good while the order of
    // ObjectKind stays the same.
    query.addQueryItem(QStringLiteral("kind"), QString::number(static_cast<int>(object.kind)));
    query.addQueryItem(QStringLiteral("name"), object.name);
    // The package is written only when there is one. Reading a missing item gives an empty string,
    // so an object outside a package comes back unchanged.
    if (!object.package.isEmpty()) {
        query.addQueryItem(QStringLiteral("package"), object.package);
    }
    link.setQuery(query);
    return link;
}

// Gives nothing for a link of another scheme or with a bad kind, so a caller can tell object links
// from others. The name is not looked up in a schema; a link to an object that does not exist is
// still accepted.
std::optional<ObjectRef> objectOfLink(const QUrl& link) {
    if (link.scheme() != QLatin1String("object")) {
        return std::nullopt;
    }
    const QUrlQuery query(link);
    bool ok = false;
    const int kind = query.queryItemValue(QStringLiteral("kind")).toInt(&ok);
    // A missing or non-numeric kind fails the conversion, and the range check keeps the cast below
    // within the enumerators. Index has to remain the last one: a kind added after it would be
    // refused here.
    if (!ok || kind < 0 || kind > static_cast<int>(ObjectKind::Index)) {
        return std::nullopt;
    }
    return ObjectRef{static_cast<ObjectKind>(kind),
                     query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded),
                     query.queryItemValue(QStringLiteral("package"), QUrl::FullyDecoded)};
}

// An object that the schema does not hold still gets a page, with the heading and the two link
// lists but no properties. The description is only remembered inside the switch, so that it comes
// after the sections of every kind.
QString objectPage(const Schema& schema, const ObjectRef& object) {
    const DdlWriter writer(schema);
    QString html =
        QStringLiteral("<h2>%1 %2</h2>").arg(escaped(kindName(object.kind)), escaped(object.name));
    QString description;
    switch (object.kind) {
    case ObjectKind::Table:
    case ObjectKind::View:
        if (const Relation* relation = schema.relation(object.name)) {
            description = relation->description;
            // Only temporary tables get a line for their kind; for other relations the heading
            // says enough.
            if (relation->kind == RelationKind::TemporaryDelete) {
                html += paragraph(QStringLiteral("Rodzaj"),
                                  QStringLiteral("GLOBAL TEMPORARY, ON COMMIT DELETE ROWS"));
            } else if (relation->kind == RelationKind::TemporaryPreserve) {
                html += paragraph(QStringLiteral("Rodzaj"),
                                  QStringLiteral("GLOBAL TEMPORARY, ON COMMIT PRESERVE ROWS"));
            }
            html += paragraph(QStringLiteral("Właściciel"), relation->owner);
            html += columnsOf(schema, writer, *relation);
            html += constraintsOf(schema, *relation);
            html += indicesOf(schema, *relation);
            html += triggersOf(schema, *relation);
        }
        break;
    case ObjectKind::Procedure:
    case ObjectKind::Function:
        for (const Routine& routine : schema.routines) {
            const bool procedure = routine.kind == RoutineKind::Procedure;
            // Comparing the two truth values makes one test serve both kinds: a procedure is taken
            // for a procedure page, a function for a function page. The package must match too,
            // since routines in different packages can share a name; an empty package matches only
            // routines that have none.
            if (procedure == (object.kind == ObjectKind::Procedure) &&
                routine.name == object.name && routine.package == object.package) {
                description = routine.description;
                html += paragraph(QStringLiteral("Pakiet"), routine.package);
                html += paragraph(QStringLiteral("Właściciel"), routine.owner);
                html += parametersOf(writer, routine);
            }
        }
        break;
    case ObjectKind::Package: {
        std::vector<QStringList> rows;
        for (const Routine& routine : schema.routines) {
            // Procedures and functions of the package share one table, each row naming its kind. A
            // package without routines gets no table.
            if (routine.package == object.name) {
                rows.push_back(
                    {routine.name,
                     kindName(routine.kind == RoutineKind::Procedure ? ObjectKind::Procedure
                                                                     : ObjectKind::Function),
                     yes(routine.privateToPackage)});
            }
        }
        html += table(
            QStringLiteral("Procedury i funkcje"),
            {QStringLiteral("Nazwa"), QStringLiteral("Rodzaj"), QStringLiteral("Prywatna")}, rows);
        for (const Package& package : schema.packages) {
            if (package.name == object.name) {
                description = package.description;
            }
        }
        break;
    }
    case ObjectKind::Trigger:
        for (const Trigger& trigger : schema.triggers) {
            if (trigger.name == object.name) {
                description = trigger.description;
                html += paragraph(QStringLiteral("Tabela"), trigger.relation);
                html +=
                    paragraph(QStringLiteral("Zdarzenie"), DdlWriter::triggerEvent(trigger.type));
                html += paragraph(QStringLiteral("Pozycja"), QString::number(trigger.position));
                // Both answers are spelled out here, because yes() would give an empty text for an
                // inactive trigger and the line would vanish.
                html += paragraph(QStringLiteral("Aktywny"),
                                  trigger.inactive ? QStringLiteral("nie") : QStringLiteral("tak"));
            }
        }
        break;
    case ObjectKind::Sequence:
        for (const Sequence& sequence : schema.sequences) {
            if (sequence.name == object.name) {
                description = sequence.description;
                // The current value is optional and its line is left out when it is not known,
                // which keeps it apart from a real value of 0.
                if (sequence.currentValue) {
                    html += paragraph(QStringLiteral("Wartość bieżąca"),
                                      QString::number(*sequence.currentValue));
                }
                html += paragraph(QStringLiteral("Wartość początkowa"),
                                  QString::number(sequence.initialValue));
                html += paragraph(QStringLiteral("Krok"), QString::number(sequence.increment));
            }
        }
        break;
    case ObjectKind::Domain:
        if (const FieldDefinition* domain = schema.field(object.name)) {
            description = domain->description;
            html += paragraph(QStringLiteral("Typ"), writer.typeOf(*domain));
            // A domain page has no column that could bring its own collation, so none is passed
            // and the domain's definition alone decides.
            html += paragraph(QStringLiteral("Porządek"),
                              writer.collationClause(*domain, std::nullopt).trimmed());
            html += paragraph(QStringLiteral("NOT NULL"), yes(domain->notNull));
            html += paragraph(QStringLiteral("Domyślnie"), trimmedSource(domain->defaultSource));
            html += paragraph(QStringLiteral("Warunek"), trimmedSource(domain->checkSource));
        }
        break;
    case ObjectKind::Exception:
        for (const DatabaseException& exception : schema.exceptions) {
            if (exception.name == object.name) {
                description = exception.description;
                html += paragraph(QStringLiteral("Komunikat"), exception.message);
            }
        }
        break;
    case ObjectKind::Role:
        for (const Role& role : schema.roles) {
            if (role.name == object.name) {
                description = role.description;
                html += paragraph(QStringLiteral("Właściciel"), role.owner);
            }
        }
        break;
    case ObjectKind::Index:
        if (const Index* index = schema.index(object.name)) {
            description = index->description;
            html += paragraph(QStringLiteral("Tabela"), index->relation);
            // As in the index table, the expression stands in for the column list when the index
            // has one.
            html +=
                paragraph(QStringLiteral("Kolumny"), index->expressionSource.isEmpty()
                                                         ? index->columns.join(QStringLiteral(", "))
                                                         : trimmedSource(index->expressionSource));
            html += paragraph(QStringLiteral("Unikalny"), yes(index->unique));
            html += paragraph(QStringLiteral("Malejący"), yes(index->descending));
            html += paragraph(QStringLiteral("Nieaktywny"), yes(index->inactive));
        }
        break;
    }
    // These three parts are common to all kinds. An empty description leaves no trace, while the
    // two link lists appear even when empty.
    html += paragraph(QStringLiteral("Opis"), description);
    html += linksTo(QStringLiteral("Używa"), objectsUsedBy(schema, object));
    html += linksTo(QStringLiteral("Używany przez"), objectsUsing(schema, object));
    return html;
}
