#pragma once

#include <QString>

class FileNameEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;
class WindowSettings;

// A dialog's label for one of its controls: the label's buddy, its text also the control's
// accessible name.
QLabel* buddyLabel(const QString& text, QWidget* control, QWidget* parent);

// A dialog's inputs kept in the settings file under "<objectName>.Text" or ".Checked": a combo box
// by the text of its choice (a text it no longer offers is ignored), a check box, a line edit, a
// spin box and a file-name box.
void keepChoice(WindowSettings& storage, QComboBox* box);
void keepChecked(WindowSettings& storage, QCheckBox* box);
void keepText(WindowSettings& storage, QLineEdit* edit);
void keepValue(WindowSettings& storage, QSpinBox* box);
void keepFileName(WindowSettings& storage, FileNameEdit* box);
