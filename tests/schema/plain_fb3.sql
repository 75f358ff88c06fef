-- A small Firebird 3.0 schema whose DDL ends with a PSQL body: a table and procedures whose
-- bodies hold "^", the terminator isql scripts use most, outside strings and comments too.
-- Applied to an empty database whose default character set is UTF8:
--     isql-fb -ch UTF8 -bail -i plain_fb3.sql DATABASE

SET SQL DIALECT 3;
SET AUTODDL ON;

CREATE TABLE NUMBERS (
    ID INTEGER NOT NULL PRIMARY KEY,
    N INTEGER
);

SET TERM !! ;

CREATE PROCEDURE P_OTHER_THAN (A INTEGER)
RETURNS (ID INTEGER, LABEL VARCHAR(10))
AS
BEGIN
  -- "^=" is "<>": a terminator "^" would cut this body short.
  FOR SELECT ID FROM NUMBERS WHERE N ^= :A INTO :ID DO
  BEGIN
    LABEL = IIF(ID ^< 10, '^small', 'large^');
    SUSPEND;
  END
END!!

CREATE PROCEDURE P_COUNT_OTHER (A INTEGER)
RETURNS (HOW_MANY INTEGER)
AS
BEGIN
  SELECT COUNT(*) FROM P_OTHER_THAN(:A) INTO :HOW_MANY;
  SUSPEND;
END!!

SET TERM ; !!
