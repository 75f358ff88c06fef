/*
 * Builds the CSV import form, previews the chosen file and turns the controls into ImportOptions.
 * A change of the file name or of a connected option runs showPreview(), which reads the first
 * records again, fills fileColumns_ and ends in mapColumns(), which offers a table column for each
 * file column. options() later reads the mapping back from the combo boxes in Table_Mapping, so
 * that widget is the only place where the user's column choices live. Label_Preview carries the
 * last reading error, and Button_ImportClick() refuses to go on while it has text.
 */
#include "ui/ImportDialog.h"

#include "db/Table.h"
#include "settings/WindowSettings.h"
#include "ui/ErrorDisplay.h"
#include "ui/ExportDialog.h"
#include "ui/FileNameEdit.h"
#include "ui/StoredControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Data rows shown at most; showPreview() asks for one record more, to make up for a header.
constexpr int previewRecords = 10;

} // namespace

// Fills the controls and their defaults first, then registers them with FormStorage and connects
// the signals last, so that filling the lists does not start a preview. The preview stays empty
// until one of the connected controls changes. The positions of the list entries matter:
// readOptions(), mapColumns() and options() compare indexes with 0, so a new first entry would
// change their meaning.
ImportDialog::ImportDialog(SettingsStore* store, const Table& target, QWidget* parent)
    : QDialog(parent), FileName_Import(new FileNameEdit(this)),
      ComboBox_Encoding(new QComboBox(this)), ComboBox_Separator(new QComboBox(this)),
      ComboBox_Quoting(new QComboBox(this)),
      CheckBox_Header(new QCheckBox(QStringLiteral("Pierwszy wiersz to nazwy kolumn"), this)),
      Edit_NullText(new QLineEdit(this)), ComboBox_DecimalPoint(new QComboBox(this)),
      SpinBox_SkipLines(new QSpinBox(this)), Table_Preview(new QTableWidget(this)),
      Label_Preview(new QLabel(this)), ComboBox_Mapping(new QComboBox(this)),
      Table_Mapping(new QTableWidget(this)), ComboBox_OnRefusal(new QComboBox(this)),
      CheckBox_UpdateOrInsert(
          new QCheckBox(QStringLiteral("UPDATE OR INSERT według klucza głównego"), this)),
      Button_Import(new QPushButton(QStringLiteral("Importuj"), this)),
      Button_Cancel(new QPushButton(QStringLiteral("Anuluj"), this)),
      FormStorage(new WindowSettings(this, QStringLiteral("ImportDanych\\"),
                                     WindowSettings::KeepsLocation | WindowSettings::KeepsSize)) {
    setWindowTitle(QStringLiteral("Import danych"));
    // A computed column takes no value from outside, so it is not offered as a target. The order
    // kept here is the one used when columns are mapped by position.
    for (const Field& field : target.fields()) {
        if (!field.computed) {
            targetColumns_ << field.name();
        }
    }
    FileName_Import->setObjectName(QStringLiteral("FileName_Import"));
    FileName_Import->setDialogTitle(QStringLiteral("Import danych"));
    FileName_Import->setFilters(
        {QStringLiteral("Pliki CSV (*.csv *.txt)"), QStringLiteral("Wszystkie pliki (*)")});
    FileName_Import->lineEdit()->setAccessibleName(QStringLiteral("Plik"));
    ComboBox_Encoding->setObjectName(QStringLiteral("ComboBox_Encoding"));
    ComboBox_Encoding->addItem(QStringLiteral("Według znacznika BOM, inaczej UTF-8"));
    for (const QString& name : ExportDialog::encodingNames()) {
        // The first entry already covers a file with a byte order mark, so the separate name for
        // it is left out.
        if (name != QStringLiteral("UTF-8 z BOM")) {
            ComboBox_Encoding->addItem(name);
        }
    }
    ComboBox_Separator->setObjectName(QStringLiteral("ComboBox_Separator"));
    // "Tab" is a word for the user; readOptions() turns it into the tab character. The other
    // entries are used as separators just as they are written.
    ComboBox_Separator->addItems(
        {QStringLiteral(","), QStringLiteral(";"), QStringLiteral("Tab"), QStringLiteral("|")});
    ComboBox_Quoting->setObjectName(QStringLiteral("ComboBox_Quoting"));
    ComboBox_Quoting->addItems(
        {QStringLiteral("Cudzysłowy"), QStringLiteral("Bez cudzysłowów (znaki poprzedzone \\)")});
    CheckBox_Header->setObjectName(QStringLiteral("CheckBox_Header"));
    CheckBox_Header->setChecked(true);
    CheckBox_Header->setAccessibleName(CheckBox_Header->text());
    Edit_NullText->setObjectName(QStringLiteral("Edit_NullText"));
    ComboBox_DecimalPoint->setObjectName(QStringLiteral("ComboBox_DecimalPoint"));
    ComboBox_DecimalPoint->addItems({QStringLiteral("."), QStringLiteral(",")});
    SpinBox_SkipLines->setObjectName(QStringLiteral("SpinBox_SkipLines"));
    SpinBox_SkipLines->setRange(0, 1000000);
    Table_Preview->setObjectName(QStringLiteral("Table_Preview"));
    Table_Preview->setAccessibleName(QStringLiteral("Podgląd"));
    Table_Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Label_Preview->setObjectName(QStringLiteral("Label_Preview"));
    Label_Preview->setWordWrap(true);
    ComboBox_Mapping->setObjectName(QStringLiteral("ComboBox_Mapping"));
    ComboBox_Mapping->addItems(
        {QStringLiteral("Według nazw z nagłówka"), QStringLiteral("Według kolejności")});
    Table_Mapping->setObjectName(QStringLiteral("Table_Mapping"));
    Table_Mapping->setAccessibleName(QStringLiteral("Przypisanie kolumn"));
    Table_Mapping->setColumnCount(2);
    Table_Mapping->setHorizontalHeaderLabels(
        {QStringLiteral("Kolumna pliku"), QStringLiteral("Kolumna tablicy")});
    Table_Mapping->horizontalHeader()->setStretchLastSection(true);
    ComboBox_OnRefusal->setObjectName(QStringLiteral("ComboBox_OnRefusal"));
    ComboBox_OnRefusal->addItems({QStringLiteral("Zatrzymaj import i cofnij go"),
                                  QStringLiteral("Pomiń wiersz i wypisz powód")});
    CheckBox_UpdateOrInsert->setObjectName(QStringLiteral("CheckBox_UpdateOrInsert"));
    CheckBox_UpdateOrInsert->setAccessibleName(CheckBox_UpdateOrInsert->text());
    // Matching rows by primary key needs a key, so the choice is disabled for a table without one.
    CheckBox_UpdateOrInsert->setEnabled(!target.definition().primaryKey.isEmpty());
    Button_Import->setDefault(true);
    Button_Import->setAccessibleName(Button_Import->text());
    Button_Cancel->setAccessibleName(Button_Cancel->text());

    auto* form = new QFormLayout;
    form->addRow(buddyLabel(QStringLiteral("Plik"), FileName_Import->lineEdit(), this),
                 FileName_Import);
    form->addRow(buddyLabel(QStringLiteral("Kodowanie"), ComboBox_Encoding, this),
                 ComboBox_Encoding);
    form->addRow(buddyLabel(QStringLiteral("Separator"), ComboBox_Separator, this),
                 ComboBox_Separator);
    form->addRow(buddyLabel(QStringLiteral("Pola"), ComboBox_Quoting, this), ComboBox_Quoting);
    form->addRow(CheckBox_Header);
    form->addRow(buddyLabel(QStringLiteral("Tekst NULL"), Edit_NullText, this), Edit_NullText);
    form->addRow(buddyLabel(QStringLiteral("Separator dziesiętny"), ComboBox_DecimalPoint, this),
                 ComboBox_DecimalPoint);
    form->addRow(buddyLabel(QStringLiteral("Pominąć wierszy na początku"), SpinBox_SkipLines, this),
                 SpinBox_SkipLines);
    form->addRow(buddyLabel(QStringLiteral("Podgląd"), Table_Preview, this), Table_Preview);
    form->addRow(Label_Preview);
    form->addRow(buddyLabel(QStringLiteral("Kolumny"), ComboBox_Mapping, this), ComboBox_Mapping);
    form->addRow(buddyLabel(QStringLiteral("Przypisanie kolumn"), Table_Mapping, this),
                 Table_Mapping);
    form->addRow(buddyLabel(QStringLiteral("Odrzucony wiersz"), ComboBox_OnRefusal, this),
                 ComboBox_OnRefusal);
    form->addRow(CheckBox_UpdateOrInsert);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_Import);
    buttons->addWidget(Button_Cancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(buttons);

    FormStorage->setStore(store);
    connect(FormStorage, &WindowSettings::restoreFailed, this, &showDefaultError);
    // Only controls passed to these calls are registered with FormStorage. A new option needs its
    // own call here as well as a place in the form.
    for (QComboBox* box : {ComboBox_Encoding, ComboBox_Separator, ComboBox_Quoting,
                           ComboBox_DecimalPoint, ComboBox_Mapping, ComboBox_OnRefusal}) {
        keepChoice(*FormStorage, box);
    }
    keepFileName(*FormStorage, FileName_Import);
    keepChecked(*FormStorage, CheckBox_Header);
    keepText(*FormStorage, Edit_NullText);
    keepValue(*FormStorage, SpinBox_SkipLines);

    connect(FileName_Import, &FileNameEdit::textChanged, this, &ImportDialog::showPreview);
    for (QComboBox* box :
         {ComboBox_Encoding, ComboBox_Separator, ComboBox_Quoting, ComboBox_DecimalPoint}) {
        connect(box, &QComboBox::currentIndexChanged, this, &ImportDialog::showPreview);
    }
    connect(CheckBox_Header, &QCheckBox::toggled, this, &ImportDialog::showPreview);
    connect(Edit_NullText, &QLineEdit::textChanged, this, &ImportDialog::showPreview);
    connect(SpinBox_SkipLines, &QSpinBox::valueChanged, this, &ImportDialog::showPreview);
    // A change of the mapping mode does not touch the file, so it rebuilds only the mapping and
    // leaves the preview as it is.
    connect(ComboBox_Mapping, &QComboBox::currentIndexChanged, this, &ImportDialog::mapColumns);
    connect(Button_Import, &QPushButton::clicked, this, &ImportDialog::Button_ImportClick);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ImportDialog::~ImportDialog() = default;

// Shared by showPreview() and options(), so the preview is read with the same settings as the
// import.
CsvReadOptions ImportDialog::readOptions() const {
    CsvReadOptions options;
    // Index 0 is the entry for detection by byte order mark; options.encoding then keeps its
    // default instead of receiving the entry's descriptive text.
    if (ComboBox_Encoding->currentIndex() > 0) {
        options.encoding = ComboBox_Encoding->currentText();
    }
    const QString separator = ComboBox_Separator->currentText();
    options.csv.separator = separator == QStringLiteral("Tab") ? QStringLiteral("\t") : separator;
    options.csv.quoting = ComboBox_Quoting->currentIndex() == 0 ? CsvOptions::Quoting::WhenNeeded
                                                                : CsvOptions::Quoting::Never;
    options.csv.nullText = Edit_NullText->text();
    options.skipLines = SpinBox_SkipLines->value();
    return options;
}

// Starts from an empty state on each call, so that an old error or old columns cannot outlive a
// change of options. With no file name, or after a failed read, records stays empty, the width is
// 0, and both tables end up without rows.
void ImportDialog::showPreview() {
    Table_Preview->clear();
    Table_Preview->setRowCount(0);
    Label_Preview->clear();
    fileColumns_.clear();
    std::vector<CsvReader::Record> records;
    if (!fileName().trimmed().isEmpty()) {
        try {
            // Asks for 11 records: with a header, one is taken away and 10 data rows remain.
            records = Importer::preview(fileName(), readOptions(), previewRecords + 1);
        } catch (const std::exception& error) {
            // The message is not only shown: as long as it stands in the label,
            // Button_ImportClick() will not accept the dialog.
            Label_Preview->setText(QString::fromUtf8(error.what()));
        }
    }
    // Records may differ in length, so the widest one decides: lengths 3, 5 and 4 give five
    // preview columns. The header record counts too, as it is removed only afterwards.
    size_t width = 0;
    for (const CsvReader::Record& record : records) {
        width = std::max(width, record.size());
    }
    // The test for empty records guards front() and erase(). A NULL name becomes an empty one, and
    // names are trimmed so that spaces around them do not spoil the match in mapColumns(). If the
    // header is shorter than the widest record, the preview columns past its end keep Qt's default
    // numbers and get no mapping row.
    if (CheckBox_Header->isChecked() && !records.empty()) {
        for (const std::optional<QString>& name : records.front()) {
            fileColumns_ << name.value_or(QString()).trimmed();
        }
        records.erase(records.begin());
    } else {
        for (size_t i = 1; i <= width; ++i) {
            fileColumns_ << QString::number(i);
        }
    }
    // Without a header all 11 records may still be here, so the last is cut off. A shorter file
    // keeps its own count, as the smaller number is taken.
    records.resize(std::min<size_t>(records.size(), previewRecords));
    Table_Preview->setColumnCount(static_cast<int>(width));
    Table_Preview->setHorizontalHeaderLabels(fileColumns_);
    Table_Preview->setRowCount(static_cast<int>(records.size()));
    for (int row = 0; row < static_cast<int>(records.size()); ++row) {
        const CsvReader::Record& record = records[static_cast<size_t>(row)];
        for (int column = 0; column < static_cast<int>(record.size()); ++column) {
            const std::optional<QString>& value = record[static_cast<size_t>(column)];
            auto* item = new QTableWidgetItem(value.value_or(QStringLiteral("NULL")));
            // Grey sets a real NULL apart from a field whose text happens to read NULL.
            if (!value) {
                item->setForeground(Qt::gray);
            }
            Table_Preview->setItem(row, column, item);
        }
    }
    // Has to come last, since it works from the fileColumns_ filled above. It also means that each
    // new preview replaces the choices made by hand in the mapping table.
    mapColumns();
}

// By name: the table's column of the header's name, if any; by position: the table's columns in
// their order.
void ImportDialog::mapColumns() {
    // Without a header the file's columns are called 1, 2, 3, which are no names to match, so the
    // mapping goes by position whatever the combo box says.
    const bool byName = ComboBox_Mapping->currentIndex() == 0 && CheckBox_Header->isChecked();
    Table_Mapping->setRowCount(static_cast<int>(fileColumns_.size()));
    for (int row = 0; row < fileColumns_.size(); ++row) {
        Table_Mapping->setItem(row, 0, new QTableWidgetItem(fileColumns_[row]));
        // The table takes over the new box in setCellWidget() and disposes of the one that stood
        // there before.
        auto* choice = new QComboBox(Table_Mapping);
        choice->addItem(QStringLiteral("(pomiń)"));
        choice->addItems(targetColumns_);
        choice->setAccessibleName(QStringLiteral("Kolumna tablicy dla: ") + fileColumns_[row]);
        // Both ways give -1 for no match, and the + 1 below turns that into entry 0, "(pomiń)".
        // With the table columns ID and NAME, a header NAME has index 1 and selects entry 2, while
        // a third file column mapped by position gets -1 and is skipped. The name match is
        // case-sensitive, so id does not find ID.
        const int index = byName ? static_cast<int>(targetColumns_.indexOf(fileColumns_[row]))
                                 : (row < targetColumns_.size() ? row : -1);
        choice->setCurrentIndex(index + 1);
        Table_Mapping->setCellWidget(row, 1, choice);
    }
}

QString ImportDialog::fileName() const {
    return FileName_Import->text();
}

// Gives one entry in options.columns for each file column, in file order, and an empty string for
// a column to skip. Skipped columns must keep their entry, or the later ones would move to the
// wrong place.
ImportOptions ImportDialog::options() const {
    ImportOptions options;
    options.read = readOptions();
    options.header = CheckBox_Header->isChecked();
    for (int row = 0; row < Table_Mapping->rowCount(); ++row) {
        const auto* choice = qobject_cast<const QComboBox*>(Table_Mapping->cellWidget(row, 1));
        // Entry 0 is "(pomiń)", so its text must not be passed on as a column name. A cell without
        // a combo box counts as skipped as well.
        options.columns << (choice != nullptr && choice->currentIndex() > 0 ? choice->currentText()
                                                                            : QString());
    }
    options.decimalPoint = ComboBox_DecimalPoint->currentText();
    options.onRefusal = ComboBox_OnRefusal->currentIndex() == 0 ? ImportOptions::OnRefusal::Stop
                                                                : ImportOptions::OnRefusal::Skip;
    // Checks the enabled state too, so the option cannot be set for a table without a primary key,
    // even if the box is ticked.
    options.updateOrInsert =
        CheckBox_UpdateOrInsert->isEnabled() && CheckBox_UpdateOrInsert->isChecked();
    return options;
}

// Accepts the dialog only with a file name and a preview that was read without an error. In the
// other cases it shows a message and the dialog stays open with its settings.
void ImportDialog::Button_ImportClick() {
    if (fileName().trimmed().isEmpty()) {
        showPlainMessage(QStringLiteral("Podaj nazwę pliku."));
        FileName_Import->lineEdit()->setFocus();
        return;
    }
    if (!Label_Preview->text().isEmpty()) {
        showPlainMessage(Label_Preview->text());
        return;
    }
    // Called only once the checks have passed, and before accept() ends the dialog.
    FormStorage->SaveFormPlacement();
    accept();
}
