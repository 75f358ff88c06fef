#pragma once

#include "text/TextFile.h"

#include <QDialog>

#include <functional>
#include <optional>

class Dataset;
class DatasetModel;
class Navigator;
class QPlainTextEdit;
class QPushButton;
class WindowSettings;

// The memo field editor: one blob column of the current row of a table editor window, shown and
// edited as text, loaded from and saved to text files. It works through that window's data
// source only, and edits the row the way the grid does: the row's edit state is the table's.
class TFormMemo : public QDialog {
    Q_OBJECT

public:
    // Filled with the table name, then the column name.
    static constexpr const char* captionTemplate = "memo: %1 [ %2 ]";

    explicit TFormMemo(QWidget* parent = nullptr);
    ~TFormMemo() override;

    // Hears the length of the blob the first read of bind() reads, on the same open blob, before
    // its content comes; it may stop the read (and the binding) by throwing.
    void setFirstLengthCheck(std::function<void(qint64 length)> check) {
        firstLengthCheck_ = std::move(check);
    }
    // Binds the editor to a table editor window's data source and one of its blob columns.
    void bind(DatasetModel* dataSource, int column);

    QWidget* const PanelSter;
    QPushButton* const bb_Load;
    Navigator* const DBNavigatorMemo;
    QPushButton* const bb_Save;
    QPushButton* const bb_zamknij;
    QWidget* const PanelMain;
    QPlainTextEdit* const DBMemo;
    WindowSettings* const FormStorage;

    // The file names last chosen in the two dialogs.
    QString openFileName;
    QString saveFileName;

public slots:
    void bb_LoadClick();
    void bb_SaveClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const TextCodec& codec() const;
    std::optional<QByteArray> columnValue() const;
    void followRow();
    void readColumn();
    void rereadColumn();
    void writeColumn();
    void showEditable(bool editable);
    bool startEditing();

    Dataset* dataset_ = nullptr;
    int column_ = -1;
    // The row and column value the memo shows, and the value its last write put into the row.
    int shownRow_ = -1;
    std::optional<QByteArray> shownValue_;
    std::optional<QByteArray> writtenValue_;
    bool posting_ = false;
    // The memo is reading or writing the column.
    bool working_ = false;
    bool stale_ = false;
    TextEncoding fileEncoding_ = TextEncoding::EightBit;
    std::function<void(qint64)> firstLengthCheck_;
};
