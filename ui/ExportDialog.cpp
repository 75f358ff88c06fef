/*
 * Builds the export form, restores its choices through FormStorage, and turns the controls into an
 * ExportOptions value. The constructor lays out the controls, registers most of them for storage
 * and connects the signals; changing the format then swaps the visible option group.
 * Button_ExportClick() checks the input, saves the settings and accepts the dialog, after which a
 * caller can read fileName() and options(). Several lists are read back by position, so the order
 * in which their items are added is tied to the indexes and casts used further down.
 */
#include "ui/ExportDialog.h"

#include "settings/WindowSettings.h"
#include "text/SystemCodePage.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"
#include "ui/FileNameEdit.h"
#include "ui/StoredControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The order of the first two entries matters: options() takes index 1 to mean UTF-8 with a byte
// order mark. The system's code page comes third, ahead of the fixed list.
QStringList encodings() {
    QStringList names{QStringLiteral("UTF-8"), QStringLiteral("UTF-8 z BOM"), systemCodePageName()};
    for (const char* name :
         {"WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1254",
          "WINDOWS-1255", "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258", "ISO-8859-1",
          "ISO-8859-2", "ISO-8859-15", "CP437", "CP850", "CP852", "CP866", "KOI8-R", "KOI8-U"}) {
        // Keeps the system's code page from appearing twice. If systemCodePageName() gives
        // "WINDOWS-1250", that name stays at index 2 and the loop adds the others after it.
        if (!names.contains(QLatin1String(name))) {
            names << QString::fromLatin1(name);
        }
    }
    return names;
}

// A table or column name typed as in SQL: a quoted one as it stands, any other in capitals.
QString nameAsSqlReadsIt(QString name) {
    // Blanks around the name go first, so the quote test sees the real ends. Typed as client it
    // becomes CLIENT; typed as "My ""old"" table" it loses the outer quotes, each doubled quote
    // becomes one, and the case is kept.
    name = name.trimmed();
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one, which would ask sliced() for a negative length.
    const bool quoted =
        name.size() > 1 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'));
    return quoted ? name.sliced(1, name.size() - 2)
                        .replace(QStringLiteral("\"\""), QStringLiteral("\""))
                  : name.toUpper();
}

// A stored name as it is typed in SQL: a plain one as it stands, any other between quotes.
QString nameAsTyped(const QString& name) {
    // Static, so the pattern is built once. Lower-case letters are left out on purpose of the
    // round trip: nameAsSqlReadsIt() would turn an unquoted Clients into CLIENTS, so such a name
    // has to be shown in quotes to come back unchanged.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    // An empty name stays empty instead of becoming a pair of quotes, so Button_ExportClick() can
    // still notice that no table was given.
    if (name.isEmpty() || plain.match(name).hasMatch()) {
        return name;
    }
    // replace() changes the string it is called on, hence the copy of the constant argument. A
    // name such as A"b is shown as "A""b".
    return QLatin1Char('"') + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

} // namespace

// Members are initialised in the order the header declares them. Each group box must stay declared
// before the controls inside it, because they take it as their parent.
ExportDialog::ExportDialog(SettingsStore* store, const QString& tableName, QWidget* parent)
    : QDialog(parent), ComboBox_Format(new QComboBox(this)),
      FileName_Export(new FileNameEdit(this)),
      Group_Csv(new QGroupBox(QStringLiteral("CSV"), this)),
      ComboBox_Separator(new QComboBox(Group_Csv)), ComboBox_Quoting(new QComboBox(Group_Csv)),
      CheckBox_Header(new QCheckBox(QStringLiteral("Nagłówek z nazwami kolumn"), Group_Csv)),
      Edit_NullText(new QLineEdit(Group_Csv)), ComboBox_DecimalPoint(new QComboBox(Group_Csv)),
      ComboBox_LineEnd(new QComboBox(Group_Csv)), ComboBox_DateForm(new QComboBox(Group_Csv)),
      ComboBox_Encoding(new QComboBox(this)),
      Group_Sql(new QGroupBox(QStringLiteral("SQL INSERT"), this)),
      Edit_Table(new QLineEdit(nameAsTyped(tableName), Group_Sql)),
      CheckBox_UpdateOrInsert(
          new QCheckBox(QStringLiteral("UPDATE OR INSERT … MATCHING"), Group_Sql)),
      Edit_Matching(new QLineEdit(Group_Sql)), SpinBox_CommitEvery(new QSpinBox(Group_Sql)),
      Button_Export(new QPushButton(QStringLiteral("Eksportuj"), this)),
      Button_Cancel(new QPushButton(QStringLiteral("Anuluj"), this)),
      FormStorage(new WindowSettings(this, QStringLiteral("EksportDanych\\"),
                                     WindowSettings::KeepsLocation)) {
    setWindowTitle(QStringLiteral("Eksport danych"));
    ComboBox_Format->setObjectName(QStringLiteral("ComboBox_Format"));
    // The positions must agree with ExportOptions::Format, to which options() casts the index.
    // showFormatOptions() and Button_ExportClick() also count on CSV being 0 and SQL INSERT being
    // 1.
    ComboBox_Format->addItems(
        {QStringLiteral("CSV"), QStringLiteral("SQL INSERT"), QStringLiteral("JSON")});
    FileName_Export->setObjectName(QStringLiteral("FileName_Export"));
    FileName_Export->setDialogTitle(QStringLiteral("Eksport danych"));
    FileName_Export->setSaving(true);
    FileName_Export->lineEdit()->setAccessibleName(QStringLiteral("Plik"));
    ComboBox_Separator->setObjectName(QStringLiteral("ComboBox_Separator"));
    // These texts are themselves the separators, except the word "Tab", which options() replaces
    // with the tab character.
    ComboBox_Separator->addItems(
        {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("Tab"), QStringLiteral("|")});
    ComboBox_Quoting->setObjectName(QStringLiteral("ComboBox_Quoting"));
    // The index is cast to CsvOptions::Quoting, so a change of order here needs the same change in
    // that enumeration.
    ComboBox_Quoting->addItems({QStringLiteral("Gdy potrzebny"), QStringLiteral("Zawsze"),
                                QStringLiteral("Nigdy (znaki poprzedzone \\)")});
    CheckBox_Header->setObjectName(QStringLiteral("CheckBox_Header"));
    CheckBox_Header->setChecked(true);
    Edit_NullText->setObjectName(QStringLiteral("Edit_NullText"));
    ComboBox_DecimalPoint->setObjectName(QStringLiteral("ComboBox_DecimalPoint"));
    ComboBox_DecimalPoint->addItems({QStringLiteral("."), QStringLiteral(",")});
    ComboBox_LineEnd->setObjectName(QStringLiteral("ComboBox_LineEnd"));
    // options() reads index 0 as CR LF and any other index as LF.
    ComboBox_LineEnd->addItems({QStringLiteral("CR LF"), QStringLiteral("LF")});
    ComboBox_DateForm->setObjectName(QStringLiteral("ComboBox_DateForm"));
    // Index 1 makes options() fill in the system's value format; the first item leaves localDates
    // as ExportOptions creates it.
    ComboBox_DateForm->addItems(
        {QStringLiteral("ISO (1988-12-28 10:00:00.0000)"), QStringLiteral("Regionalne")});
    ComboBox_Encoding->setObjectName(QStringLiteral("ComboBox_Encoding"));
    ComboBox_Encoding->addItems(encodings());
    Edit_Table->setObjectName(QStringLiteral("Edit_Table"));
    CheckBox_UpdateOrInsert->setObjectName(QStringLiteral("CheckBox_UpdateOrInsert"));
    Edit_Matching->setObjectName(QStringLiteral("Edit_Matching"));
    SpinBox_CommitEvery->setObjectName(QStringLiteral("SpinBox_CommitEvery"));
    SpinBox_CommitEvery->setRange(0, 1000000);
    Button_Export->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(buddyLabel(QStringLiteral("Format"), ComboBox_Format, this), ComboBox_Format);
    form->addRow(buddyLabel(QStringLiteral("Plik"), FileName_Export->lineEdit(), this),
                 FileName_Export);
    form->addRow(buddyLabel(QStringLiteral("Kodowanie"), ComboBox_Encoding, this),
                 ComboBox_Encoding);
    auto* csv = new QFormLayout(Group_Csv);
    csv->addRow(buddyLabel(QStringLiteral("Separator"), ComboBox_Separator, Group_Csv),
                ComboBox_Separator);
    csv->addRow(buddyLabel(QStringLiteral("Cudzysłowy"), ComboBox_Quoting, Group_Csv),
                ComboBox_Quoting);
    csv->addRow(CheckBox_Header);
    CheckBox_Header->setAccessibleName(CheckBox_Header->text());
    csv->addRow(buddyLabel(QStringLiteral("Tekst NULL"), Edit_NullText, Group_Csv), Edit_NullText);
    csv->addRow(
        buddyLabel(QStringLiteral("Separator dziesiętny"), ComboBox_DecimalPoint, Group_Csv),
        ComboBox_DecimalPoint);
    csv->addRow(buddyLabel(QStringLiteral("Końce wierszy"), ComboBox_LineEnd, Group_Csv),
                ComboBox_LineEnd);
    csv->addRow(buddyLabel(QStringLiteral("Daty"), ComboBox_DateForm, Group_Csv),
                ComboBox_DateForm);
    auto* sql = new QFormLayout(Group_Sql);
    sql->addRow(buddyLabel(QStringLiteral("Tablica"), Edit_Table, Group_Sql), Edit_Table);
    sql->addRow(CheckBox_UpdateOrInsert);
    CheckBox_UpdateOrInsert->setAccessibleName(CheckBox_UpdateOrInsert->text());
    sql->addRow(buddyLabel(QStringLiteral("Kolumny klucza"), Edit_Matching, Group_Sql),
                Edit_Matching);
    sql->addRow(buddyLabel(QStringLiteral("COMMIT co tyle wierszy (0: bez)"), SpinBox_CommitEvery,
                           Group_Sql),
                SpinBox_CommitEvery);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_Export);
    buttons->addWidget(Button_Cancel);
    Button_Export->setAccessibleName(Button_Export->text());
    Button_Cancel->setAccessibleName(Button_Cancel->text());
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(Group_Csv);
    all->addWidget(Group_Sql);
    all->addLayout(buttons);

    FormStorage->setStore(store);
    connect(FormStorage, &WindowSettings::restoreFailed, this, &showDefaultError);
    // Edit_Table and Edit_Matching are not among the controls registered here and below. The table
    // name starts from the constructor's argument each time, and the key columns start empty.
    for (QComboBox* box :
         {ComboBox_Format, ComboBox_Separator, ComboBox_Quoting, ComboBox_DecimalPoint,
          ComboBox_LineEnd, ComboBox_DateForm, ComboBox_Encoding}) {
        keepChoice(*FormStorage, box);
    }
    keepFileName(*FormStorage, FileName_Export);
    keepChecked(*FormStorage, CheckBox_Header);
    keepText(*FormStorage, Edit_NullText);
    keepChecked(*FormStorage, CheckBox_UpdateOrInsert);
    keepValue(*FormStorage, SpinBox_CommitEvery);

    connect(ComboBox_Format, &QComboBox::currentIndexChanged, this,
            &ExportDialog::showFormatOptions);
    connect(Button_Export, &QPushButton::clicked, this, &ExportDialog::Button_ExportClick);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal fires only when the index changes after the connection is made, so the first
    // state has to be set by hand. Without this call both option groups would show until the user
    // picked another format.
    showFormatOptions();
}

ExportDialog::~ExportDialog() = default;

QStringList ExportDialog::encodingNames() {
    return encodings();
}

void ExportDialog::showFormatOptions() {
    // With JSON chosen, index 2, neither test holds and both groups are hidden.
    Group_Csv->setVisible(ComboBox_Format->currentIndex() == 0);
    Group_Sql->setVisible(ComboBox_Format->currentIndex() == 1);
}

void ExportDialog::Button_ExportClick() {
    // Trimming serves the test alone: a name made of blanks is refused, but fileName() returns an
    // accepted one exactly as typed.
    if (fileName().trimmed().isEmpty()) {
        showPlainMessage(QStringLiteral("Podaj nazwę pliku."));
        FileName_Export->lineEdit()->setFocus();
        return;
    }
    // The table name is demanded for SQL INSERT only. For the other formats its box is hidden, and
    // the user could not correct it there.
    if (ComboBox_Format->currentIndex() == 1 && Edit_Table->text().trimmed().isEmpty()) {
        showPlainMessage(QStringLiteral("Podaj nazwę tablicy poleceń INSERT."));
        Edit_Table->setFocus();
        return;
    }
    // A refused form has returned by now, so this method stores the choices only when the checks
    // pass, and does so before the dialog closes.
    FormStorage->SaveFormPlacement();
    accept();
}

QString ExportDialog::fileName() const {
    return FileName_Export->text();
}

ExportOptions ExportDialog::options() const {
    // Every group is read whatever the format, so the CSV and INSERT parts are filled in even when
    // their controls are hidden; format tells which part applies.
    ExportOptions options;
    options.format = static_cast<ExportOptions::Format>(ComboBox_Format->currentIndex());
    const QString separator = ComboBox_Separator->currentText();
    options.csv.separator = separator == QStringLiteral("Tab") ? QStringLiteral("\t") : separator;
    options.csv.quoting = static_cast<CsvOptions::Quoting>(ComboBox_Quoting->currentIndex());
    options.csv.header = CheckBox_Header->isChecked();
    options.csv.nullText = Edit_NullText->text();
    options.csv.lineEnd =
        ComboBox_LineEnd->currentIndex() == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    options.decimalPoint = ComboBox_DecimalPoint->currentText();
    if (ComboBox_DateForm->currentIndex() == 1) {
        options.localDates = ValueFormat::system();
    }
    // "UTF-8 z BOM" is a label and not an encoding name, so it is split into the name "UTF-8" and
    // this flag. Every other entry is passed on under its own text.
    options.byteOrderMark = ComboBox_Encoding->currentIndex() == 1;
    options.encoding =
        options.byteOrderMark ? QStringLiteral("UTF-8") : ComboBox_Encoding->currentText();
    options.insert.table = nameAsSqlReadsIt(Edit_Table->text());
    options.insert.updateOrInsert = CheckBox_UpdateOrInsert->isChecked();
    // Empty parts are dropped and each key follows the same quoting rule as the table name:
    // id,,"Kod" gives ID and Kod.
    for (const QString& key : Edit_Matching->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        options.insert.matching << nameAsSqlReadsIt(key);
    }
    options.insert.commitEvery = SpinBox_CommitEvery->value();
    return options;
}
