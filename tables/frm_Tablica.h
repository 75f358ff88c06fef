#pragma once

#include "db/RowFilter.h"
#include "tables/BlobColumnWork.h"

#include <QWidget>

#include <functional>
#include <optional>

class DataGrid;
class Database;
class DatasetModel;
class Field;
class FilterHeader;
class Navigator;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStyleOptionViewItem;
class SettingsStore;
class Table;
class WindowSettings;

// The table editor window: one table in a live, editable grid with a navigator, Set NULL, the
// column chooser and the memo editor for blob columns, and a filter that the server applies:
// boxes under the column titles and a condition of the user's own SQL above the grid.
class TFormTablica : public QWidget {
    Q_OBJECT

public:
    // The opener fills in the table name.
    static constexpr const char* captionTemplate = "Tablica \"%1\"";

    TFormTablica(Database& database, SettingsStore* store, QWidget* parent = nullptr);
    ~TFormTablica() override;

    // Places the window centred on `window`, where it appears unless a stored placement says
    // otherwise.
    void placeCentredOn(const QWidget* window);
    // Where the memo editor learns how much memory the machine has left; /proc/meminfo unless a
    // test says otherwise.
    void setAvailableMemory(std::function<std::optional<qint64>()> probe) {
        blobWork_.setAvailableMemory(std::move(probe));
    }
    // Opens the table with the filter stored for it, which shows as in force. A stored filter
    // the table no longer takes is given up, and the user is told why, with the table opened
    // whole. The storage path names the table.
    void openTable();

    QWidget* const Panel1;
    Navigator* const DBNavigator1;
    QPushButton* const b_Editmemo;
    QPushButton* const b_close;
    QWidget* const Panel2;
    DataGrid* const DBGrid;
    QMenu* const PopupMenu1;
    QAction* const mi_SetNULL;
    QAction* const mi_SaveBlob;
    QAction* const mi_LoadBlob;
    Table* const IBTable;
    DatasetModel* const DataSource1;
    WindowSettings* const FormStorageTablica;
    QWidget* const Panel_Filter;
    QLabel* const Label_Warunek;
    QLineEdit* const Edit_Warunek;
    QLabel* const Label_Filter;
    // Says so when rows far from the current one are not kept (the memory budget).
    QLabel* const Label_Pamiec;
    FilterHeader* const DBGridFilter;
    // Writes the rows the filter keeps, in their order, to a file for other programs.
    QPushButton* const b_Export;
    // Puts the rows of a CSV file into the table.
    QPushButton* const b_Import;

public slots:
    void b_closeClick();
    void b_EditmemoClick();
    void DBGridCellClick(const QModelIndex& index);
    void mi_SetNULLClick();
    void mi_SaveBlobClick();
    void mi_LoadBlobClick();
    void b_ExportClick();
    void b_ImportClick();
    // Runs the select with what the boxes and the condition say now.
    void applyFilter();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    void DBGridDrawDataCell(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const;
    void OpenMemoEditor(int column, bool report);
    // The grid's current column when it is a blob column; otherwise -1, after saying so.
    int currentBlobColumn();
    // The filter the boxes and the condition hold.
    RowFilter typedFilter() const;
    void runFilter(const RowFilter& filter);
    // Esc emptied a box: the filter in force loses its condition.
    void dropBoxCondition(int column);
    // Colours, status and boxes after the filter in force.
    void showFilter();
    QString storedFilterTexts() const;
    static RowFilter readFilterTexts(const QString& stored);

    SettingsStore* store_;
    BlobColumnWork blobWork_;
};
