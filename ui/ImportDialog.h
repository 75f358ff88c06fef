#pragma once

#include "exchange/Importer.h"

#include <QDialog>

class FileNameEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class SettingsStore;
class Table;
class WindowSettings;

// "Import danych": a CSV file for a table, its first rows shown as they will be read, the
// reading options, which column of the table each column of the file fills (or none), and what a
// row the server refuses does. The options are kept in the settings file between runs.
class ImportDialog : public QDialog {
    Q_OBJECT

public:
    ImportDialog(SettingsStore* store, const Table& target, QWidget* parent = nullptr);
    ~ImportDialog() override;

    ImportOptions options() const;
    QString fileName() const;

    FileNameEdit* const FileName_Import;
    QComboBox* const ComboBox_Encoding;
    QComboBox* const ComboBox_Separator;
    QComboBox* const ComboBox_Quoting;
    QCheckBox* const CheckBox_Header;
    QLineEdit* const Edit_NullText;
    QComboBox* const ComboBox_DecimalPoint;
    QSpinBox* const SpinBox_SkipLines;
    QTableWidget* const Table_Preview;
    QLabel* const Label_Preview;
    QComboBox* const ComboBox_Mapping;
    QTableWidget* const Table_Mapping;
    QComboBox* const ComboBox_OnRefusal;
    QCheckBox* const CheckBox_UpdateOrInsert;
    QPushButton* const Button_Import;
    QPushButton* const Button_Cancel;
    WindowSettings* const FormStorage;

public slots:
    void Button_ImportClick();
    // Reads the file's first rows again with the options as they are.
    void showPreview();

private:
    CsvReadOptions readOptions() const;
    void mapColumns();

    QStringList targetColumns_;
    // The header's names, or the columns' numbers without a header.
    QStringList fileColumns_;
};
