#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Firebird 4.0 brought types a 3.0 client library cannot describe (INT128 and NUMERIC or DECIMAL
// beyond 18 digits, DECFLOAT, TIME and TIMESTAMP WITH TIME ZONE): it refuses to prepare any
// statement that returns one. The connection asks the server to send them as text instead, which
// is exact both ways, and learns each column's real type from the catalogue.

// The connection parameter item (isc_dpb_set_bind) that binds the new types to VARCHAR. It stays
// in force after ALTER SESSION RESET; servers before 4.0 ignore it.
QByteArray newTypesAsTextItem();

// The major version of the server from an isc_info_firebird_version answer ("LI-V4.0.5.3140
// Firebird 4.0", the server's own version first); 0 when the answer names none.
int majorVersionOf(QByteArrayView answer);
