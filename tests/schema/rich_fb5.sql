-- Firebird 5.0 additions to the rich schema: applied after rich_fb3.sql and rich_fb4.sql, on a
-- Firebird 5.0 server:
--     isql -ch UTF8 -bail -i rich_fb5.sql DATABASE
-- The only new DDL of 5.0 is partial indices (CREATE INDEX ... WHERE, kept in
-- RDB$INDICES.RDB$CONDITION_SOURCE) and COMMENT ON MAPPING; the rest is PSQL and query syntax
-- new in 5.0, inside routine and view texts an extractor copies.

SET SQL DIALECT 3;
SET AUTODDL ON;

-- ---------------------------------------------------------------------------------------------
-- Partial indices
-- ---------------------------------------------------------------------------------------------

CREATE INDEX IX_ORDERS_OPEN ON ORDERS (ORDERED_AT) WHERE STATUS <> 9;
CREATE UNIQUE INDEX UX_CUSTOMERS_ACTIVE_EMAIL ON CUSTOMERS (EMAIL) WHERE IS_ACTIVE AND EMAIL IS NOT NULL;
CREATE DESCENDING INDEX IX_MEASUREMENTS_BIG ON MEASUREMENTS (N38) WHERE N38 > 1000 OR N38 < -1000;
CREATE UNIQUE ASCENDING INDEX UX_PRODUCTS_UPPER_CODE ON PRODUCTS COMPUTED BY (UPPER(CODE)) WHERE PRICE IS NOT NULL;
CREATE INDEX "Indeks częściowy" ON "Pozycje zamówień" ("Cena netto") WHERE "Ilość" >= 10 AND "Uwagi ""wewnętrzne""" IS NULL;
CREATE INDEX IX_EMPLOYEES_REMOTE ON EMPLOYEES (DEPARTMENT_ID) WHERE WORKS_REMOTE;
ALTER INDEX IX_EMPLOYEES_REMOTE INACTIVE;

-- ---------------------------------------------------------------------------------------------
-- PSQL and query syntax new in 5.0 inside stored texts
-- ---------------------------------------------------------------------------------------------

SET TERM ^ ;

CREATE PROCEDURE P_SYNC_CREDIT_LIMITS (DEFAULT_LIMIT NUMERIC(15,2) = 1000)
RETURNS (CHANGED INTEGER, CALLS INTEGER)
AS
  -- A subroutine reading and changing a variable of its parent (new in 5.0).
  DECLARE PROCEDURE COUNT_CALL
  AS
  BEGIN
    CALLS = CALLS + 1;
  END
BEGIN
  CALLS = 0;
  EXECUTE PROCEDURE COUNT_CALL;
  MERGE INTO CREDIT_LIMITS L
    USING (SELECT DISTINCT COUNTRY FROM CUSTOMERS) C ON L.COUNTRY = C.COUNTRY
    WHEN NOT MATCHED BY TARGET THEN
      INSERT (COUNTRY, LIMIT_VALUE) VALUES (C.COUNTRY, :DEFAULT_LIMIT)
    WHEN NOT MATCHED BY SOURCE THEN
      DELETE;
  CHANGED = ROW_COUNT;
END^

CREATE FUNCTION F_NEXT_ORDER_TO_SHIP
RETURNS BIGINT
AS
  DECLARE VARIABLE ID BIGINT;
BEGIN
  SELECT FIRST 1 ID FROM ORDERS
   WHERE STATUS = 1
   ORDER BY ORDERED_AT
     WITH LOCK SKIP LOCKED
    INTO :ID;
  RETURN ID;
END^

CREATE FUNCTION F_JOIN_NOTES (SEPARATOR VARCHAR(5) = ', ')
RETURNS BLOB SUB_TYPE TEXT CHARACTER SET UTF8
AS
  DECLARE VARIABLE TEXT_BLOB BLOB SUB_TYPE TEXT CHARACTER SET UTF8;
  DECLARE VARIABLE NOTE VARCHAR(200);
BEGIN
  TEXT_BLOB = RDB$BLOB_UTIL.NEW_BLOB(FALSE, TRUE);
  FOR SELECT NOTE FROM REPLICATED_NOTES INTO :NOTE DO
    TEXT_BLOB = BLOB_APPEND(TEXT_BLOB, NOTE, SEPARATOR);
  RETURN TEXT_BLOB;
END^

SET TERM ; ^

CREATE VIEW V_QUARTERS (ID, QUARTER_NO, FIRST_DAY_OF_QUARTER, LETTER) AS
  SELECT O.ID, EXTRACT(QUARTER FROM O.ORDERED_AT), FIRST_DAY(OF QUARTER FROM CAST(O.ORDERED_AT AS DATE)),
         UNICODE_CHAR(UNICODE_VAL('Ż'))
    FROM (ORDERS O
          JOIN (CUSTOMERS C LEFT JOIN CREDIT_LIMITS L ON L.COUNTRY = C.COUNTRY)
            ON C.ID = O.CUSTOMER_ID);

-- ---------------------------------------------------------------------------------------------
-- Comments (COMMENT ON MAPPING is new in 5.0)
-- ---------------------------------------------------------------------------------------------

COMMENT ON MAPPING M_TRUSTED_READER IS 'Księgowy czyta jako R_READER';
COMMENT ON INDEX UX_CUSTOMERS_ACTIVE_EMAIL IS 'Unikalny tylko wśród aktywnych';
COMMENT ON PROCEDURE P_SYNC_CREDIT_LIMITS IS 'MERGE ... WHEN NOT MATCHED BY SOURCE';

COMMIT;
