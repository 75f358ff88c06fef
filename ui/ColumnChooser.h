#pragma once

#include "ui/DialogService.h"

#include <QDialog>

class QListWidget;
class QListWidgetItem;

// "Wybierz kolumny": a check list of the grid's columns. At least one column stays checked; OK
// gives the choice, Esc closes without one. Tall enough for every entry up to 400 pixels, then
// the list scrolls.
class ColumnChooser : public QDialog {
    Q_OBJECT

public:
    static constexpr int maximumListHeight = 400;

    explicit ColumnChooser(const ColumnChoice& choice, QWidget* parent = nullptr);

    std::vector<bool> visibleColumns() const;
    QListWidget* list() const { return list_; }

private:
    void keepOneChecked(QListWidgetItem* item);
    void placeBelow(const QPoint& position);

    QListWidget* list_;
};
