/*
 * Shows a database's schema as a tree beside a description page and a DDL tab. readStructure()
 * loads schema_ and fillTree() builds the items from it, each object item carrying what
 * chosenObject() needs to name its object again. A click, a link in the page and showObject() all
 * end in the tree's current-item signal, whose handler draws the page and clears ddlShown_.
 * showDdlWhenVisible() then writes the script if its tab is in front, and showDdl() keeps it in
 * ddl_ for the copy, save and SQL window buttons. The constructor reads nothing, so the tree stays
 * empty until readStructure() is called.
 */
#include "structure/frm_Struktura.h"

#include "schema/SchemaReader.h"
#include "schema/SchemaScript.h"
#include "settings/WindowSettings.h"
#include "sql/SqlHighlighter.h"
#include "structure/ObjectPage.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Data kept on each object item: the ObjectKind as an int, the name, and the package, empty
// outside packages. The three together identify an object, and chosenObject() and showObject()
// rely on all of them.
constexpr int kindRole = Qt::UserRole;
constexpr int nameRole = Qt::UserRole + 1;
constexpr int packageRole = Qt::UserRole + 2;
// The database item and the groups carry no object.
constexpr int noObject = -1;
// The tab of the DDL editor.
constexpr int ddlPage = 1;

// The kind has to be set even though there is no object: a role left unset reads back as 0 through
// toInt(), which could pass for an ObjectKind.
QTreeWidgetItem* groupItem(QTreeWidgetItem* parent, const QString& title) {
    auto* item = new QTreeWidgetItem(parent, {title});
    item->setData(0, kindRole, noObject);
    return item;
}

// The name goes into its own role, so finding an object again doesn't depend on the text the item
// displays.
QTreeWidgetItem* objectItem(QTreeWidgetItem* parent, const ObjectRef& object,
                            const QString& text = {}) {
    auto* item = new QTreeWidgetItem(parent, {text.isEmpty() ? object.name : text});
    item->setData(0, kindRole, static_cast<int>(object.kind));
    item->setData(0, nameRole, object.name);
    item->setData(0, packageRole, object.package);
    return item;
}

} // namespace

// Qt::Window makes this a window of its own even when it has a parent. The widgets belong to Qt's
// parent-child tree, so nothing here deletes them by hand.
TFormStruktura::TFormStruktura(Database& database, SettingsStore* store, QWidget* parent)
    : QWidget(parent, Qt::Window), TreeView_Obiekty(new QTreeWidget(this)),
      CheckBox_Systemowe(new QCheckBox(QStringLiteral("Obiekty systemowe"), this)),
      PageControl(new QTabWidget(this)), Browser_Opis(new QTextBrowser(this)),
      Memo_DDL(new QPlainTextEdit(this)), b_Kopiuj(new QPushButton(QStringLiteral("Kopiuj"), this)),
      b_Zapisz(new QPushButton(QStringLiteral("Zapisz…"), this)),
      b_OknoSQL(new QPushButton(QStringLiteral("Otwórz w oknie SQL"), this)),
      b_Odswiez(new QPushButton(QStringLiteral("Odśwież"), this)), Label_Status(new QLabel(this)),
      FormStorage(new WindowSettings(this, QStringLiteral("FormStruktura\\"),
                                     WindowSettings::KeepsState | WindowSettings::KeepsSize |
                                         WindowSettings::KeepsLocation)),
      database_(database) {
    // Closing the window destroys it, so whoever opened it must not use a plain pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Struktura"));
    resize(900, 600);
    TreeView_Obiekty->setHeaderHidden(true);
    TreeView_Obiekty->setAccessibleName(QStringLiteral("Obiekty"));
    CheckBox_Systemowe->setAccessibleName(CheckBox_Systemowe->text());
    Browser_Opis->setAccessibleName(QStringLiteral("Opis"));
    // Links in the page name objects, not documents. Left to itself the browser would try to load
    // the link as its next page; with this off it only emits anchorClicked, handled below.
    Browser_Opis->setOpenLinks(false);
    Memo_DDL->setAccessibleName(QStringLiteral("DDL"));
    Memo_DDL->setReadOnly(true);
    Memo_DDL->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_DDL->setFont(QFont(QStringLiteral("Courier New"), 10));
    new SqlHighlighter(Memo_DDL->document());
    Label_Status->setAccessibleName(QStringLiteral("Stan"));
    for (QPushButton* button : {b_Kopiuj, b_Zapisz, b_OknoSQL, b_Odswiez}) {
        button->setAccessibleName(button->text());
    }
    PageControl->addTab(Browser_Opis, QStringLiteral("Opis"));
    auto* ddlPage = new QWidget(this);
    auto* ddlLayout = new QVBoxLayout(ddlPage);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b_Kopiuj);
    buttons->addWidget(b_Zapisz);
    buttons->addWidget(b_OknoSQL);
    buttons->addStretch();
    ddlLayout->addLayout(buttons);
    ddlLayout->addWidget(Memo_DDL);
    // Added second, so its index is 1, the value showDdlWhenVisible() compares the current tab
    // with. A tab inserted before it would shift that index.
    PageControl->addTab(ddlPage, QStringLiteral("DDL"));

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(TreeView_Obiekty);
    auto* leftButtons = new QHBoxLayout;
    leftButtons->addWidget(CheckBox_Systemowe);
    leftButtons->addWidget(b_Odswiez);
    leftLayout->addLayout(leftButtons);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(PageControl);
    // Widget 1 is the tab control: it takes the extra width when the window grows, while the
    // tree's side, with a factor of 0, keeps its own.
    splitter->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addWidget(Label_Status);

    FormStorage->setStore(store);
    // Putting the stored value back uses setChecked(), which doesn't emit clicked, so it doesn't
    // rebuild the tree. The next fillTree() reads the box's state.
    FormStorage->addBoolean(
        QStringLiteral("CheckBox_Systemowe.Checked"),
        [this] { return CheckBox_Systemowe->isChecked(); },
        [this](bool checked) { CheckBox_Systemowe->setChecked(checked); });
    FormStorage->addString(
        QStringLiteral("SaveDialog.FileName"), [this] { return saveFileName_; },
        [this](const QString& name) { saveFileName_ = name; });

    // Listens for a change of the current item rather than for a click, so the keyboard and
    // setCurrentItem() in showObject() and fillTree() draw the page by the same path.
    connect(TreeView_Obiekty, &QTreeWidget::currentItemChanged, this,
            [this] { runHandler([this] { TreeView_ObiektyChange(); }); });
    connect(TreeView_Obiekty, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        runHandler([this, item] { TreeView_ObiektyDblClick(item); });
    });
    // Only moves the tree's current item; the signal connected above then draws the page. A link
    // to an object that isn't in the tree, such as a hidden system object, changes nothing, as
    // showObject() returns false.
    connect(Browser_Opis, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (const std::optional<ObjectRef> object = objectOfLink(link)) {
            showObject(*object);
        }
    });
    connect(PageControl, &QTabWidget::currentChanged, this,
            [this] { runHandler([this] { showDdlWhenVisible(); }); });
    connect(CheckBox_Systemowe, &QCheckBox::clicked, this,
            [this] { runHandler([this] { CheckBox_SystemoweClick(); }); });
    connect(b_Kopiuj, &QPushButton::clicked, this,
            [this] { runHandler([this] { b_KopiujClick(); }); });
    connect(b_Zapisz, &QPushButton::clicked, this,
            [this] { runHandler([this] { b_ZapiszClick(); }); });
    connect(b_OknoSQL, &QPushButton::clicked, this,
            [this] { runHandler([this] { b_OknoSQLClick(); }); });
    connect(b_Odswiez, &QPushButton::clicked, this,
            [this] { runHandler([this] { b_OdswiezClick(); }); });
}

// Replaces schema_ as a whole, so details added later by completeSchema() and the sequence values
// go too and are read again when a page next needs them.
void TFormStruktura::readStructure() {
    // The tree needs neither privileges nor dependencies; the first page that does reads them.
    schema_ = readSchema(database_, false);
    fillTree();
}

void TFormStruktura::fillTree() {
    // Taken before clear() deletes the items. An ObjectRef outlives the rebuild, where a pointer
    // to an item would not.
    const std::optional<ObjectRef> chosen = chosenObject();
    const bool system = CheckBox_Systemowe->isChecked();
    TreeView_Obiekty->clear();
    auto* root = new QTreeWidgetItem(TreeView_Obiekty, {QStringLiteral("Baza danych")});
    root->setData(0, kindRole, noObject);
    root->setData(0, nameRole, QString());

    auto* tables = groupItem(root, QStringLiteral("Tabele"));
    auto* views = groupItem(root, QStringLiteral("Widoki"));
    // Finds a table's item by name so that its indices can be hung under it. Only tables that are
    // shown get in.
    QHash<QString, QTreeWidgetItem*> tableItems;
    int tableCount = 0;
    for (const Relation& relation : schema_.relations) {
        if (relation.system && !system) {
            continue;
        }
        if (relation.isView()) {
            objectItem(views, {ObjectKind::View, relation.name, {}});
        } else {
            tableItems.insert(relation.name,
                              objectItem(tables, {ObjectKind::Table, relation.name, {}}));
            ++tableCount;
        }
    }
    for (const Index& index : schema_.indices) {
        // value() gives a null pointer for a table left out above, so the indices of a hidden
        // system table are dropped with it instead of appearing elsewhere.
        if (QTreeWidgetItem* table = tableItems.value(index.relation);
            table && (system || !index.system)) {
            objectItem(table, {ObjectKind::Index, index.name, {}});
        }
    }
    auto* procedures = groupItem(root, QStringLiteral("Procedury"));
    auto* functions = groupItem(root, QStringLiteral("Funkcje"));
    for (const Routine& routine : schema_.routines) {
        // Routines of a package are left out here, since the loop over packages lists them under
        // their package's item.
        if ((routine.system && !system) || !routine.package.isEmpty()) {
            continue;
        }
        const bool procedure = routine.kind == RoutineKind::Procedure;
        objectItem(procedure ? procedures : functions,
                   {procedure ? ObjectKind::Procedure : ObjectKind::Function, routine.name, {}});
    }
    auto* packages = groupItem(root, QStringLiteral("Pakiety"));
    for (const Package& package : schema_.packages) {
        if (package.system && !system) {
            continue;
        }
        auto* item = objectItem(packages, {ObjectKind::Package, package.name, {}});
        for (const Routine& routine : schema_.routines) {
            if (routine.package == package.name) {
                const bool procedure = routine.kind == RoutineKind::Procedure;
                // The package name is part of the reference, so routines of the same name in two
                // packages, or one inside and one outside, stay distinct.
                objectItem(item, {procedure ? ObjectKind::Procedure : ObjectKind::Function,
                                  routine.name, package.name});
            }
        }
    }
    auto* triggers = groupItem(root, QStringLiteral("Wyzwalacze"));
    auto* tableTriggers = groupItem(triggers, QStringLiteral("Tabel"));
    auto* databaseTriggers = groupItem(triggers, QStringLiteral("Bazy danych"));
    auto* ddlTriggers = groupItem(triggers, QStringLiteral("DDL"));
    for (const Trigger& trigger : schema_.triggers) {
        if (trigger.system && !system) {
            continue;
        }
        // Bits 13 and 14 tell the trigger's group and the mask 24576 drops the rest. A type of
        // 8193 leaves 8192, a database trigger; 16386 leaves 16384, a DDL trigger; 1 leaves 0 and
        // goes to the table triggers, as does any other result.
        const quint64 type = trigger.type & (quint64(3) << 13);
        QTreeWidgetItem* group = type == (quint64(1) << 13)   ? databaseTriggers
                                 : type == (quint64(2) << 13) ? ddlTriggers
                                                              : tableTriggers;
        objectItem(group, {ObjectKind::Trigger, trigger.name, {}});
    }
    auto* sequences = groupItem(root, QStringLiteral("Sekwencje"));
    for (const Sequence& sequence : schema_.sequences) {
        if (!sequence.system || system) {
            objectItem(sequences, {ObjectKind::Sequence, sequence.name, {}});
        }
    }
    auto* domains = groupItem(root, QStringLiteral("Domeny"));
    for (const FieldDefinition& field : schema_.fields) {
        // schema_.fields also holds definitions that are not domains, so isDomain() is tested
        // besides the system filter.
        if (field.isDomain() && (!field.system || system)) {
            objectItem(domains, {ObjectKind::Domain, field.name, {}});
        }
    }
    auto* exceptions = groupItem(root, QStringLiteral("Wyjątki"));
    for (const DatabaseException& exception : schema_.exceptions) {
        if (!exception.system || system) {
            objectItem(exceptions, {ObjectKind::Exception, exception.name, {}});
        }
    }
    auto* roles = groupItem(root, QStringLiteral("Role"));
    for (const Role& role : schema_.roles) {
        if (!role.system || system) {
            objectItem(roles, {ObjectKind::Role, role.name, {}});
        }
    }
    root->setExpanded(true);
    // Counts the tables shown, not all those read: with 12 user and 50 system tables it says 12,
    // or 62 when the box is checked. Views are not counted.
    Label_Status->setText(QStringLiteral("Tabel: %1").arg(tableCount));
    // clear() left no current item, so either branch is a change and redraws the page from the
    // present schema_. The root is taken when nothing or a group was chosen, or when the object is
    // gone or now hidden.
    if (!chosen || !showObject(*chosen)) {
        TreeView_Obiekty->setCurrentItem(root);
    }
}

// Gives nothing for the database item and the groups as well as for an empty selection. Callers
// that must tell these apart look at the item's parent.
std::optional<ObjectRef> TFormStruktura::chosenObject() const {
    const QTreeWidgetItem* item = TreeView_Obiekty->currentItem();
    if (item == nullptr || item->data(0, kindRole).toInt() == noObject) {
        return std::nullopt;
    }
    return ObjectRef{static_cast<ObjectKind>(item->data(0, kindRole).toInt()),
                     item->data(0, nameRole).toString(), item->data(0, packageRole).toString()};
}

// Walks the whole tree, comparing kind, name and package, since a name alone may belong to objects
// of different kinds. Groups can't match, as their kind is -1. If the item is already current, no
// signal follows and the page stays as it is.
bool TFormStruktura::showObject(const ObjectRef& object) {
    for (QTreeWidgetItemIterator it(TreeView_Obiekty); *it != nullptr; ++it) {
        const QTreeWidgetItem* item = *it;
        if (item->data(0, kindRole).toInt() == static_cast<int>(object.kind) &&
            item->data(0, nameRole).toString() == object.name &&
            item->data(0, packageRole).toString() == object.package) {
            TreeView_Obiekty->setCurrentItem(*it);
            // Also expands the collapsed parents of the item, which is needed because fillTree()
            // opens only the root.
            TreeView_Obiekty->scrollToItem(*it);
            return true;
        }
    }
    return false;
}

void TFormStruktura::TreeView_ObiektyChange() {
    const QTreeWidgetItem* item = TreeView_Obiekty->currentItem();
    // Happens when fillTree() clears the tree, which takes the current item away.
    if (item == nullptr) {
        return;
    }
    // Emptied first: a read that fails (a lost connection) leaves no other object's page behind.
    Browser_Opis->clear();
    showDdl(QString());
    // Must come before showDdlWhenVisible() at the end, which would otherwise return at once and
    // leave the editor empty.
    ddlShown_ = false;
    if (const std::optional<ObjectRef> object = chosenObject()) {
        completeSchema(database_, schema_);
        // A sequence's value is read each time the sequence is chosen and stored in schema_,
        // because objectPage() takes its data from there.
        if (object->kind == ObjectKind::Sequence) {
            for (Sequence& sequence : schema_.sequences) {
                if (sequence.name == object->name) {
                    sequence.currentValue = readSequenceValue(database_, sequence.name);
                }
            }
        }
        Browser_Opis->setHtml(objectPage(schema_, *object));
    } else if (item->parent() == nullptr) {
        // Only the root has no parent; a group gets past both branches with an empty page. The
        // texts are escaped so that a "<" in a description shows as a character, and a single
        // arg() call fills both markers, so a "%2" inside the first text isn't replaced.
        Browser_Opis->setHtml(
            QStringLiteral("<h2>Baza danych</h2><p><b>Domyślny zestaw "
                           "znaków:</b> %1</p><p>%2</p>")
                .arg(schema_.characterSet.toHtmlEscaped(), schema_.description.toHtmlEscaped()));
    }
    showDdlWhenVisible();
}

// The DDL is written and coloured only when its page is in view: the whole database's script
// runs to megabytes.
// The script is kept as written: the buttons take it from here, not back from the editor, whose
// plain text would turn a no-break space in a source into a blank.
void TFormStruktura::showDdl(const QString& script) {
    ddl_ = script;
    Memo_DDL->setPlainText(ddl_);
    // The script is empty for a group, and while the DDL tab is out of view, so there is nothing
    // to copy, save or open.
    for (QPushButton* button : {b_Kopiuj, b_Zapisz, b_OknoSQL}) {
        button->setEnabled(!ddl_.isEmpty());
    }
}

void TFormStruktura::showDdlWhenVisible() {
    if (ddlShown_ || PageControl->currentIndex() != ddlPage) {
        return;
    }
    // Needed here too: choosing the database item doesn't complete the schema, yet its script is
    // written from all of it.
    completeSchema(database_, schema_);
    const QTreeWidgetItem* item = TreeView_Obiekty->currentItem();
    if (const std::optional<ObjectRef> object = chosenObject()) {
        showDdl(objectScript(schema_, *object));
    } else if (item != nullptr && item->parent() == nullptr) {
        showDdl(databaseScript(schema_));
    } else {
        showDdl(QString());
    }
    // Set last, so if a call above throws, the flag stays false and the next switch to this tab
    // tries again.
    ddlShown_ = true;
}

// Other kinds of item are ignored, and so is a table when no opener has been set, since calling an
// empty std::function throws.
void TFormStruktura::TreeView_ObiektyDblClick(QTreeWidgetItem* item) {
    if (item != nullptr && item->data(0, kindRole).toInt() == static_cast<int>(ObjectKind::Table) &&
        tableEditorOpener_) {
        tableEditorOpener_(item->data(0, nameRole).toString());
    }
}

void TFormStruktura::CheckBox_SystemoweClick() {
    // Works from the schema_ already in memory; the box only filters what is shown and doesn't
    // cause the catalogue to be read again.
    fillTree();
}

void TFormStruktura::b_KopiujClick() {
    QApplication::clipboard()->setText(ddl_);
}

void TFormStruktura::b_ZapiszClick() {
    FileDialogRequest request;
    request.title = QStringLiteral("Zapisz DDL");
    request.filters = {QStringLiteral("SQL (*.sql)"), QStringLiteral("Wszystkie pliki (*)")};
    request.fileName = saveFileName_;
    request.defaultSuffix = QStringLiteral("sql");
    request.confirmOverwrite = true;
    const std::optional<QString> fileName = dialogs().saveFileName(request);
    if (!fileName) {
        return;
    }
    // Remembered before writing, so the name is offered next time even if this save fails.
    // FormStorage reads it from here as well.
    saveFileName_ = *fileName;
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed save
    // leaves an existing file as it was.
    QSaveFile file(*fileName);
    const QByteArray text = ddl_.toUtf8();
    // The tests run in order and stop at the first failure, so commit() is reached only after a
    // full write. The size compared is in bytes of UTF-8: "ż" is one character but counts as 2.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        showErrorMessage(QStringLiteral("Nie udało się zapisać pliku %1: %2")
                             .arg(*fileName, file.errorString()));
    }
}

void TFormStruktura::b_OknoSQLClick() {
    if (sqlWindowOpener_) {
        sqlWindowOpener_(ddl_);
    }
}

void TFormStruktura::b_OdswiezClick() {
    // Same path as the first read; fillTree() brings the chosen object back if it still exists.
    readStructure();
}
