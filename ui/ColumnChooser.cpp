/*
 * Lets the user tick which columns are visible, with one check item per column in the order of the
 * titles given. The constructor fills the list, sizes it to its entries and moves the dialog to
 * the requested point. Each later change of a tick passes through a check that refuses to leave
 * none. The caller reads the ticks back by column index.
 */
#include "ui/ColumnChooser.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

ColumnChooser::ColumnChooser(const ColumnChoice& choice, QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Wybierz kolumny"));
    setModal(true);
    list_->setAccessibleName(windowTitle());
    for (int i = 0; i < choice.titles.size(); ++i) {
        auto* item = new QListWidgetItem(choice.titles.at(i), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A title with no matching entry in `visible` starts unchecked.
        const bool shown = i < static_cast<int>(choice.visible.size()) && choice.visible[i];
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    // Connected only after the list is filled: setting the check states above emits itemChanged
    // too, and a first column that starts hidden would bring up the warning.
    connect(list_, &QListWidget::itemChanged, this, &ColumnChooser::keepOneChecked);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(ok, 0, Qt::AlignRight);

    // The list grows one entry at a time until it shows them all, up to 400 pixels.
    const int rowHeight = std::max(1, list_->sizeHintForRow(0));
    int height = 2 * list_->frameWidth();
    // With rows of 18 pixels and a frame of 1, 22 rows give 398; a 23rd would make 416, so the
    // height stays at 398.
    for (int i = 0; i < list_->count() && height + rowHeight <= maximumListHeight; ++i) {
        height += rowHeight;
    }
    list_->setMinimumHeight(std::min(height, maximumListHeight));
    list_->setMinimumWidth(std::max(160, list_->sizeHintForColumn(0) + 40));
    adjustSize();
    placeBelow(choice.position);
}

std::vector<bool> ColumnChooser::visibleColumns() const {
    std::vector<bool> visible;
    for (int i = 0; i < list_->count(); ++i) {
        visible.push_back(list_->item(i)->checkState() == Qt::Checked);
    }
    return visible;
}

void ColumnChooser::keepOneChecked(QListWidgetItem* item) {
    if (item->checkState() == Qt::Checked) {
        return;
    }
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->checkState() == Qt::Checked) {
            return;
        }
    }
    dialogs().message(QStringLiteral("Warning"),
                      QStringLiteral("Minimum jedna kolumna musi być widoczna!"),
                      MessageIcon::Warning);
    // This emits itemChanged again; the nested call sees a checked item and returns at once.
    item->setCheckState(Qt::Checked);
}

// Just below the grid's corner cell, but inside the screen's work area.
void ColumnChooser::placeBelow(const QPoint& position) {
    QRect frame(position, frameGeometry().size());
    if (const QScreen* screen = QGuiApplication::screenAt(position)) {
        const QRect area = screen->availableGeometry();
        frame.moveRight(std::min(frame.right(), area.right()));
        frame.moveBottom(std::min(frame.bottom(), area.bottom()));
        // Left and top are corrected last, so a dialog larger than the work area still shows its
        // top left corner.
        frame.moveLeft(std::max(frame.left(), area.left()));
        frame.moveTop(std::max(frame.top(), area.top()));
    }
    move(frame.topLeft());
}
