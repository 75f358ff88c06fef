#pragma once

#include "sql/StatementHistory.h"
#include "text/TextFile.h"

#include <QDateTime>
#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>

class DataGrid;
class Database;
class DatabaseError;
class DatasetModel;
class Navigator;
class PrintCanvas;
class QPrinter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Query;
class SettingsStore;
class SqlHighlighter;
class QSplitter;
class StatementStatusLine;
class WindowSettings;

// The SQL window: SQL text typed, loaded or saved, executed as a statement or opened as a query
// on the shared connection; the result browsed and searched in a read-only grid, and written as a
// listing. The table box opens a whole table, the field box shows its column names.
class TForm_kwSQL : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* tablePrompt = "< wybierz >";
    static constexpr const char* fieldPrompt = "< pola tablicy >";

    TForm_kwSQL(Database& database, SettingsStore* store, QWidget* parent = nullptr);
    ~TForm_kwSQL() override;

    // Replaces the table box's list with a copy of `names`; its text stays.
    void setTableNames(const QStringList& names);
    // The font that listings are printed in.
    const QFont& printerFont() const { return printerFont_; }
    // The clock of the listing's closing line; tests fix it.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // What a print listing draws on, made for the chosen printer and the printer font; tests
    // record the drawing.
    using PrintCanvasMaker = std::function<std::unique_ptr<PrintCanvas>(QPrinter&, const QFont&)>;
    void setPrintCanvasMaker(PrintCanvasMaker maker) { printCanvasMaker_ = std::move(maker); }

    // Opens the memo editor on a blob column of the current row of an edited result; the main
    // window hands it over, since the table editors' memo editor is not the SQL window's own.
    using MemoEditorOpener = std::function<void(QWidget* parent, DatasetModel& source, int column,
                                                const QString& tableName)>;
    void setMemoEditorOpener(MemoEditorOpener opener) { memoEditorOpener_ = std::move(opener); }

    // Writes the result as a listing: 0 to a text file, 1 to a printer.
    void WriteListing(int destination);

    Navigator* const DBNavigator;
    QPushButton* const Button_Print;
    QPushButton* const Button_Font;
    QPushButton* const Button_Save;
    QCheckBox* const CheckBox_NoPAD;
    QCheckBox* const CheckBox_NoNR;
    QCheckBox* const CheckBox_FSEP;
    QCheckBox* const CheckBox_Clean;
    DataGrid* const DBGrid_AK;
    QLabel* const Label1;
    QLineEdit* const Edit_FIND;
    QComboBox* const cb_Tablice;
    QComboBox* const cb_Pola;
    QLabel* const Label_SQL;
    QPlainTextEdit* const Memo_SQL;
    QPushButton* const Button_Clear;
    QPushButton* const Button_ReadSQL;
    QPushButton* const Button_WriteSQL;
    QPushButton* const Button_OpenSQL;
    QPushButton* const Button_SQL;
    QPushButton* const bb_OpenFile;
    Query* const Query_AK;
    DatasetModel* const DataSource_AK;
    WindowSettings* const FormStorage;
    // Under the editor: what the last statement did.
    StatementStatusLine* const statusLine;
    // The grid above, the editor with its bars below; the user moves the line between them.
    QSplitter* const Splitter_SQL;
    SqlHighlighter* const highlighter;
    // Runs the editor's text, or its selection, as a script of statements.
    QPushButton* const Button_Script;
    QCheckBox* const CheckBox_Editable;
    // Writes the open result to a file for other programs.
    QPushButton* const Button_Export;

    // The file names last chosen in the SQL file dialogs and the listing's save dialog.
    QString openDialog1FileName;
    QString saveDialog1FileName;
    QString saveDialogFileName;

public slots:
    void Button_SQLClick();
    void Button_OpenSQLClick();
    void Button_ReadSQLClick();
    void Button_WriteSQLClick();
    void Button_ClearClick();
    void Button_FontClick();
    void Button_PrintClick();
    void Button_SaveClick();
    void DataSource_AKStateChange();
    void Edit_FINDChange();
    void bb_OpenFileClick();
    void cb_TabliceChange();
    void Button_ScriptClick();
    void Button_ExportClick();
    // A click on a blob cell of an edited result opens the memo editor on it.
    void DBGrid_AKCellClick(const QModelIndex& index);

protected:
    // Ctrl+Up and Ctrl+Down in the editor walk the statements run before; Ctrl+Enter runs the
    // statement of the script under the cursor.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layOutControls();
    void leaveResult();
    void restoreSplitter(int gridHeight);
    void addStoredProperties();
    QString statementText() const;
    // Execute and Open of `sql`, which starts at `position` of the editor's text.
    void executeStatement(const QString& sql, int position);
    // `remember` puts the statement into the history.
    void openStatement(const QString& sql, int position, bool remember = true);
    void runStatementUnderCursor();
    void reportFailure(const QString& fixedText, const DatabaseError& error, int position);
    // Readies the status line and the query for a statement about to run.
    void beginStatement();
    void showStatementDetails();
    // Sorting by a click on a column title; what it did is told in the status line.
    void sortByHeader();
    // An edited result's blob column, which the memo editor can open.
    bool editsMemo(int column) const;

    Database& database_;
    QFont printerFont_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    PrintCanvasMaker printCanvasMaker_;
    MemoEditorOpener memoEditorOpener_;
    TextEncoding sqlFileEncoding_ = TextEncoding::EightBit;
    StatementHistory history_;
    SettingsStore* store_;
    // The stored grid height, applied once the window is laid out at its restored size.
    int pendingGridHeight_ = 0;
};
