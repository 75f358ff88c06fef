#pragma once

#include "schema/SchemaObjects.h"

#include <QWidget>

#include <functional>

class Database;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class SettingsStore;
class WindowSettings;

// The structure of the connected database: a tree of its objects (system objects only when
// "Obiekty systemowe" is checked), a page of what the chosen object is, and its DDL in a
// read-only SQL-coloured editor with "Kopiuj", "Zapisz…" and "Otwórz w oknie SQL". The tree's
// top item, the database, holds the whole database's script. The catalogue is read in the
// connection's short metadata transaction, committed at once, so the user's transaction is
// never held.
class TFormStruktura : public QWidget {
    Q_OBJECT

public:
    TFormStruktura(Database& database, SettingsStore* store, QWidget* parent = nullptr);

    // Opens a new SQL window holding the text; set by the main window, which knows that window.
    void setSqlWindowOpener(std::function<void(const QString&)> opener) {
        sqlWindowOpener_ = std::move(opener);
    }
    // Opens a table's editor, as "Edytuj tablice" would.
    void setTableEditorOpener(std::function<void(const QString&)> opener) {
        tableEditorOpener_ = std::move(opener);
    }

    // Reads the structure again and shows the tree; the chosen object stays chosen where it
    // is still there.
    void readStructure();
    // Chooses the object's item in the tree and shows its page and DDL; false when not there.
    bool showObject(const ObjectRef& object);
    const Schema& schema() const { return schema_; }

    QTreeWidget* const TreeView_Obiekty;
    QCheckBox* const CheckBox_Systemowe;
    QTabWidget* const PageControl;
    QTextBrowser* const Browser_Opis;
    QPlainTextEdit* const Memo_DDL;
    QPushButton* const b_Kopiuj;
    QPushButton* const b_Zapisz;
    QPushButton* const b_OknoSQL;
    QPushButton* const b_Odswiez;
    QLabel* const Label_Status;
    WindowSettings* const FormStorage;

private slots:
    void TreeView_ObiektyChange();
    void TreeView_ObiektyDblClick(QTreeWidgetItem* item);
    void CheckBox_SystemoweClick();
    void b_KopiujClick();
    void b_ZapiszClick();
    void b_OknoSQLClick();
    void b_OdswiezClick();

private:
    void fillTree();
    void showDdlWhenVisible();
    void showDdl(const QString& script);
    std::optional<ObjectRef> chosenObject() const;

    Database& database_;
    Schema schema_;
    bool ddlShown_ = false;
    // The DDL in view, exactly as written.
    QString ddl_;
    QString saveFileName_;
    std::function<void(const QString&)> sqlWindowOpener_;
    std::function<void(const QString&)> tableEditorOpener_;
};
