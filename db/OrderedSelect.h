#pragma once

#include <QString>

// The text of a query ordered by one of its result columns, counted from 0. The statement becomes
// a derived table whose columns are named anew by position, so that expressions without a name
// and names that repeat are no obstacle, and the outer select orders by that position. What the
// statement returns, its own FIRST, SKIP, ROWS, ORDER BY, WITH and UNION applied, is what gets
// ordered. A statement that cannot be a derived table (EXECUTE BLOCK, EXECUTE PROCEDURE, a select
// WITH LOCK or FOR UPDATE) is left for the server to refuse.
QString orderedSelect(const QString& statement, int columnCount, int column, bool descending);
