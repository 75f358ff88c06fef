// Collations, BLOB filters, legacy external functions and mappings as DDL.

#include "schema/DdlWriter.h"

#include "schema/SqlName.h"

// Writes the collation from its base and its attribute bits: 1 is PAD SPACE, 2 CASE INSENSITIVE
// and 4 ACCENT INSENSITIVE. Attributes of 3 give " PAD SPACE CASE INSENSITIVE", and 6 gives " NO
// PAD CASE INSENSITIVE ACCENT INSENSITIVE".
QString DdlWriter::collation(const CollationInfo& collation) const {
    const CharacterSetInfo* set = schema_.characterSetById(collation.characterSetId);
    QString text = QStringLiteral("CREATE COLLATION %1 FOR %2 FROM EXTERNAL (%3)")
                       .arg(name(collation.name), name(set ? set->name : QString()),
                            sqlString(collation.baseCollation));
    text += (collation.attributes & 1) ? QStringLiteral(" PAD SPACE") : QStringLiteral(" NO PAD");
    if (collation.attributes & 2) {
        text += QStringLiteral(" CASE INSENSITIVE");
    }
    if (collation.attributes & 4) {
        text += QStringLiteral(" ACCENT INSENSITIVE");
    }
    // The server adds the version of its Unicode library itself; a script that names one
    // would fail on a server with another.
    QStringList attributes =
        collation.specificAttributes.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // "COLL-VERSION=1;NUMERIC-SORT=1" leaves "NUMERIC-SORT=1". When the version was the only
    // attribute the list is empty, and the clause is left out altogether.
    attributes.removeIf([](const QString& attribute) {
        return attribute.startsWith(QLatin1String("COLL-VERSION="), Qt::CaseInsensitive);
    });
    if (!attributes.isEmpty()) {
        text += QLatin1Char(' ') + sqlString(attributes.join(QLatin1Char(';')));
    }
    return text;
}

QStringList DdlWriter::defaultCollations() const {
    QStringList statements;
    for (const CharacterSetInfo& set : schema_.characterSets) {
        // A character set's built-in default collation has the name of the set itself, so only a
        // default that was changed is written. The collation must exist before its statement runs.
        if (!set.defaultCollation.isEmpty() && set.defaultCollation != set.name) {
            statements << QStringLiteral("ALTER CHARACTER SET %1 SET DEFAULT COLLATION %2")
                              .arg(name(set.name), name(set.defaultCollation));
        }
    }
    return statements;
}

// Each arg call fills the lowest places still open, so the calls must stay in the order of %1 to
// %5. The types are blob subtypes and may be negative, as those defined by users are.
QString DdlWriter::blobFilter(const BlobFilter& filter) const {
    return QStringLiteral("DECLARE FILTER %1 INPUT_TYPE %2 OUTPUT_TYPE %3 ENTRY_POINT %4 "
                          "MODULE_NAME %5")
        .arg(name(filter.name))
        .arg(filter.inputType)
        .arg(filter.outputType)
        .arg(sqlString(filter.entryPoint), sqlString(filter.module));
}

namespace {

// How a value is passed, as the words after its type. The sign is dropped here, because a negative
// number only adds FREE_IT, which externalFunction() writes. Numbers without a case, such as 1 for
// passing by reference, add no words.
QString mechanismClause(int mechanism, bool result) {
    switch (mechanism < 0 ? -mechanism : mechanism) {
    case 0:
        return result ? QStringLiteral(" BY VALUE") : QString();
    case 2:
        return QStringLiteral(" BY DESCRIPTOR");
    case 4:
        return QStringLiteral(" BY SCALAR_ARRAY");
    case 5:
        return QStringLiteral(" NULL");
    default:
        return {};
    }
}

} // namespace

// Sorts the entries of `arguments` by their position: 0 is a separate return value, the others are
// parameters. They are written in the order of the list, so it has to be in order of position.
QString DdlWriter::externalFunction(const ExternalFunction& function) const {
    QStringList arguments;
    QString returns;
    for (const ExternalFunctionArgument& argument : function.arguments) {
        if (argument.position == function.returnArgument) {
            // The result may come back through a parameter. With returnArgument 2 the clause is
            // "RETURNS PARAMETER 2", and the entry at position 2 is still listed among the
            // arguments below.
            if (function.returnArgument != 0) {
                returns = QStringLiteral("PARAMETER %1").arg(function.returnArgument);
            } else {
                returns = typeOf(argument.type) + mechanismClause(argument.mechanism, true);
                // A negative mechanism marks a result whose memory the server must free: -1 adds "
                // FREE_IT" alone, as mechanismClause() has no words for 1.
                if (argument.mechanism < 0) {
                    returns += QStringLiteral(" FREE_IT");
                }
            }
        }
        if (argument.position != 0) {
            arguments << typeOf(argument.type) + mechanismClause(argument.mechanism, false);
        }
    }
    QString text = QStringLiteral("DECLARE EXTERNAL FUNCTION ") + name(function.name);
    if (!arguments.isEmpty()) {
        text += QStringLiteral("\n    ") + arguments.join(QStringLiteral(",\n    "));
    }
    // arg works on the literal only, before it is joined to `text`, so a "%1" in the function's
    // name is left alone.
    return text + QStringLiteral("\n    RETURNS %1\n    ENTRY_POINT %2 MODULE_NAME %3")
                      .arg(returns, sqlString(function.entryPoint), sqlString(function.module));
}

// Puts the statement together in the order the syntax demands: USING, IN, FROM, TO. Mapping M with
// kind "P", no plugin, no database, "*" as `from`, USER as its type and no target gives "CREATE
// MAPPING M USING ANY PLUGIN FROM ANY USER TO USER".
QString DdlWriter::mapping(const Mapping& mapping) const {
    QString text = QStringLiteral("CREATE MAPPING %1 USING ").arg(name(mapping.name));
    if (mapping.usingKind == QLatin1String("P")) {
        text += mapping.plugin.isEmpty() ? QStringLiteral("ANY PLUGIN")
                                         : QStringLiteral("PLUGIN ") + name(mapping.plugin);
    } else if (mapping.usingKind == QLatin1String("M")) {
        text += QStringLiteral("MAPPING");
    } else if (mapping.usingKind == QLatin1String("S")) {
        text += QStringLiteral("ANY PLUGIN SERVERWIDE");
    } else {
        text += QStringLiteral("'*'");
    }
    if (!mapping.database.isEmpty()) {
        text += QStringLiteral(" IN ") + name(mapping.database);
    }
    // "*" stands for any name of that type and becomes the keyword ANY; passed through name() it
    // would be taken for a name. The type is written as it is stored.
    text += mapping.from == QLatin1String("*")
                ? QStringLiteral(" FROM ANY ") + mapping.fromType
                : QStringLiteral(" FROM %1 %2").arg(mapping.fromType, name(mapping.from));
    // A role must be named, so its keyword ends in a space. A user's name may be missing, which
    // keeps the name that was mapped, so there the space comes with the name.
    text += mapping.toType == 1 ? QStringLiteral(" TO ROLE ") : QStringLiteral(" TO USER");
    if (mapping.toType == 1) {
        text += name(mapping.to);
    } else if (!mapping.to.isEmpty()) {
        text += QLatin1Char(' ') + name(mapping.to);
    }
    return text;
}
