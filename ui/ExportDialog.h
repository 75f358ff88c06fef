#pragma once

#include "exchange/Exporter.h"

#include <QDialog>

class FileNameEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class SettingsStore;
class WindowSettings;

// "Eksport danych": the format, the file and the format's options of an export, kept in the
// settings file between runs. "Eksportuj" closes it accepted when a file is named.
class ExportDialog : public QDialog {
    Q_OBJECT

public:
    // `tableName` names the table of SQL statements until the user names another.
    ExportDialog(SettingsStore* store, const QString& tableName, QWidget* parent = nullptr);
    ~ExportDialog() override;

    // The text encodings offered: UTF-8 with and without its mark, the system's code page, and
    // the 8-bit code pages of Firebird's character sets.
    static QStringList encodingNames();

    // What the controls say now.
    ExportOptions options() const;
    QString fileName() const;

    QComboBox* const ComboBox_Format;
    FileNameEdit* const FileName_Export;
    QGroupBox* const Group_Csv;
    QComboBox* const ComboBox_Separator;
    QComboBox* const ComboBox_Quoting;
    QCheckBox* const CheckBox_Header;
    QLineEdit* const Edit_NullText;
    QComboBox* const ComboBox_DecimalPoint;
    QComboBox* const ComboBox_LineEnd;
    QComboBox* const ComboBox_DateForm;
    QComboBox* const ComboBox_Encoding;
    QGroupBox* const Group_Sql;
    QLineEdit* const Edit_Table;
    QCheckBox* const CheckBox_UpdateOrInsert;
    QLineEdit* const Edit_Matching;
    QSpinBox* const SpinBox_CommitEvery;
    QPushButton* const Button_Export;
    QPushButton* const Button_Cancel;
    WindowSettings* const FormStorage;

public slots:
    void Button_ExportClick();

private:
    void showFormatOptions();
};
