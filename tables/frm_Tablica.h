#pragma once

#include <QWidget>

class DataGrid;
class Database;
class DatasetModel;
class Field;
class Navigator;
class QAction;
class QMenu;
class QPushButton;
class QStyleOptionViewItem;
class SettingsStore;
class Table;
class WindowSettings;

// The table editor window: one table in a live, editable grid with a navigator, Set NULL, the
// column chooser and the memo editor for blob columns.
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

    QWidget* const Panel1;
    Navigator* const DBNavigator1;
    QPushButton* const b_Editmemo;
    QPushButton* const b_close;
    QWidget* const Panel2;
    DataGrid* const DBGrid;
    QMenu* const PopupMenu1;
    QAction* const mi_SetNULL;
    Table* const IBTable;
    DatasetModel* const DataSource1;
    WindowSettings* const FormStorageTablica;

public slots:
    void b_closeClick();
    void b_EditmemoClick();
    void DBGridCellClick(const QModelIndex& index);
    void mi_SetNULLClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    void DBGridDrawDataCell(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const;
    void OpenMemoEditor(int column, bool report);

    SettingsStore* store_;
};
