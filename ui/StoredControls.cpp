/*
 * Links dialog inputs to a settings store by registering a key with one function that reads the
 * control and one that writes it. Nothing is loaded or saved here. The functions hold the bare
 * control pointer, so the control must live as long as the storage may call them.
 */
#include "ui/StoredControls.h"

#include "settings/WindowSettings.h"
#include "ui/FileNameEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

QString key(const QWidget* control, const char* property) {
    // The object name is read now, so it must be set before the control is registered.
    return control->objectName() + QLatin1Char('.') + QLatin1String(property);
}

} // namespace

QLabel* buddyLabel(const QString& text, QWidget* control, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    control->setAccessibleName(text);
    return label;
}

void keepChoice(WindowSettings& storage, QComboBox* box) {
    storage.addString(
        key(box, "Text"), [box] { return box->currentText(); },
        [box](const QString& text) {
            if (const int index = box->findText(text); index >= 0) {
                box->setCurrentIndex(index);
            }
        });
}

void keepChecked(WindowSettings& storage, QCheckBox* box) {
    storage.addBoolean(
        key(box, "Checked"), [box] { return box->isChecked(); },
        [box](bool checked) { box->setChecked(checked); });
}

void keepText(WindowSettings& storage, QLineEdit* edit) {
    storage.addString(
        key(edit, "Text"), [edit] { return edit->text(); },
        [edit](const QString& text) { edit->setText(text); });
}

void keepValue(WindowSettings& storage, QSpinBox* box) {
    // On reading, toInt() makes 0 of unreadable text and the spin box clamps to its range: with 1
    // to 10, "50" becomes 10 and "abc" becomes 1.
    storage.addString(
        key(box, "Text"), [box] { return QString::number(box->value()); },
        [box](const QString& text) { box->setValue(text.toInt()); });
}

void keepFileName(WindowSettings& storage, FileNameEdit* box) {
    storage.addString(
        key(box, "Text"), [box] { return box->text(); },
        [box](const QString& text) { box->setText(text); });
}
