#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A one-line edit for a file name with a browse button at its right end. The text may be typed
// (with completion from the file system), chosen in an open dialog, or dropped from a file
// manager; a chosen or dropped path goes into the box exactly as it is, without quotes.
class FileNameEdit : public QWidget {
    Q_OBJECT

public:
    explicit FileNameEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setDialogTitle(const QString& title) { dialogTitle_ = title; }
    // Filters in Qt's form; the first is selected when the dialog opens.
    void setFilters(const QStringList& filters) { filters_ = filters; }
    // The browse button asks for a file to write (a save dialog that confirms an overwrite)
    // instead of one to open.
    void setSaving(bool saving) { saving_ = saving; }

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* browseButton() const { return browse_; }

    // Opens the dialog in the folder of the path in the box, when it exists, with the box's
    // file name preselected. OK puts the chosen path into the box; Cancel leaves it.
    void browse();

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    QToolButton* browse_;
    QString dialogTitle_;
    QStringList filters_;
    bool saving_ = false;
};
