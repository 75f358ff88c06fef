/*
 * Puts a row of line edits into the lower part of a table header and keeps each one aligned with
 * its column. A box's position in boxes_ is the column's logical index, and its "column" property
 * holds the title it was made for. makeBoxes() rebuilds the row when the titles change,
 * placeBoxes() follows geometry changes and scrolling, and paintBoxes() derives the colours from
 * refused_ and inForce_. Enter and Esc in a box leave as signals; no filtering is done here.
 */
#include "ui/FilterHeader.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <map>

namespace {

// A pale red for a refused box, on any style.
const QColor refusedColour(255, 208, 208);

QString titleOf(const QAbstractItemModel* model, int column) {
    return model != nullptr ? model->headerData(column, Qt::Horizontal).toString() : QString();
}

} // namespace

FilterHeader::FilterHeader(QTableView& grid)
    : QHeaderView(Qt::Horizontal, &grid), grid_(grid),
      titleHeight_(grid.horizontalHeader()->height()) {
    // Everything wanted from the old header has to be read before setHorizontalHeader() below,
    // which replaces and deletes it.
    const QHeaderView* old = grid.horizontalHeader();
    setFont(old->font());
    setSectionsMovable(old->sectionsMovable());
    setSectionResizeMode(QHeaderView::Interactive);
    setHighlightSections(old->highlightSections());
    setDefaultSectionSize(old->defaultSectionSize());
    setMinimumSectionSize(old->minimumSectionSize());
    {
        QLineEdit probe;
        probe.setFont(font());
        // The box is at least three pixels taller than the title row, and taller still if the
        // style's line edit needs it: a title of 22 and a hint of 20 give 25, a hint of 28 gives
        // 28.
        boxHeight_ = std::max(titleHeight_ + 3, probe.sizeHint().height());
    }
    // The titles keep their own height above the boxes.
    setViewportMargins(0, 0, 0, boxHeight_);
    setFixedHeight(titleHeight_ + boxHeight_);
    grid.setHorizontalHeader(this);

    connect(this, &QHeaderView::sectionResized, this, &FilterHeader::placeBoxes);
    connect(this, &QHeaderView::sectionMoved, this, &FilterHeader::placeBoxes);
    connect(this, &QHeaderView::sectionCountChanged, this, &FilterHeader::makeBoxes);
    connect(this, &QHeaderView::geometriesChanged, this, &FilterHeader::placeBoxes);
    // The grid moves the titles with its scroll bar before this connection is reached.
    connect(grid.horizontalScrollBar(), &QScrollBar::valueChanged, this, &FilterHeader::placeBoxes);
}

// A pale yellow, on any style.
QColor FilterHeader::inForceColour() {
    return {255, 244, 192};
}

QLineEdit* FilterHeader::box(int column) const {
    return column >= 0 && column < static_cast<int>(boxes_.size()) ? boxes_[column] : nullptr;
}

QSize FilterHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(titleHeight_ + boxHeight_);
    return size;
}

// A reset may bring other columns: the boxes follow them, and a text typed under a column that
// stays stays with it.
void FilterHeader::reset() {
    // The count may be the same after a reset while the titles differ, in which case
    // sectionCountChanged would not fire; so the boxes are checked here too.
    QHeaderView::reset();
    makeBoxes();
}

void FilterHeader::makeBoxes() {
    // The count is compared first, and the loop stops at the first mismatch, so boxes_ is never
    // read past its end. When all titles agree in order, the boxes are kept with their text, focus
    // and marks.
    bool same = static_cast<int>(boxes_.size()) == count();
    for (int column = 0; same && column < count(); ++column) {
        same = boxes_[column]->property("column").toString() == titleOf(model(), column);
    }
    if (same) {
        placeBoxes();
        return;
    }
    // Texts are carried over by title and not by position, so a column that moves from index 1 to
    // index 3 in the new model keeps its text.
    std::map<QString, QString> typed;
    for (QLineEdit* box : boxes_) {
        typed[box->property("column").toString()] = box->text();
        // The box may be the one whose Enter ran the select that changed the columns.
        box->hide();
        box->deleteLater();
    }
    boxes_.clear();
    // The mark was an index into the old columns. inForce_ is kept, and paintBoxes() below colours
    // the new boxes by it.
    refused_ = -1;
    for (int column = 0; column < count(); ++column) {
        auto* box = new QLineEdit(this);
        const QString title = titleOf(model(), column);
        box->setProperty("column", title);
        box->setAccessibleName(QStringLiteral("Filtr: ") + title);
        box->setFrame(false);
        box->setFont(font());
        if (const auto kept = typed.find(title); kept != typed.end()) {
            box->setText(kept->second);
        }
        box->installEventFilter(this);
        connect(box, &QLineEdit::returnPressed, this, &FilterHeader::applyRequested);
        boxes_.push_back(box);
        box->show();
    }
    paintBoxes();
    placeBoxes();
}

void FilterHeader::setBoxText(const QString& title, const QString& text) {
    for (QLineEdit* box : boxes_) {
        if (box->property("column").toString() == title) {
            box->setText(text);
        }
    }
}

void FilterHeader::clearBoxes() {
    for (QLineEdit* box : boxes_) {
        box->clear();
    }
}

void FilterHeader::setInForce(bool inForce) {
    inForce_ = inForce;
    paintBoxes();
}

void FilterHeader::markRefused(int column, const QString& reason) {
    refused_ = column;
    // Each box is visited, so marking one column also clears an earlier mark; with -1 no index
    // matches and all marks go.
    for (int i = 0; i < static_cast<int>(boxes_.size()); ++i) {
        const bool refused = i == column;
        boxes_[i]->setProperty("refused", refused);
        boxes_[i]->setToolTip(refused ? reason : QString());
        boxes_[i]->setAccessibleDescription(refused ? reason : QString());
    }
    paintBoxes();
}

void FilterHeader::paintBoxes() {
    for (int i = 0; i < static_cast<int>(boxes_.size()); ++i) {
        // Starting from the grid's palette drops any colour set before. A refused box keeps its
        // own colour even while a filter is in force.
        QPalette palette = grid_.palette();
        if (i == refused_) {
            palette.setColor(QPalette::Base, refusedColour);
        } else if (inForce_) {
            palette.setColor(QPalette::Base, inForceColour());
        }
        boxes_[i]->setPalette(palette);
    }
}

void FilterHeader::updateGeometries() {
    QHeaderView::updateGeometries();
    placeBoxes();
}

void FilterHeader::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    placeBoxes();
}

void FilterHeader::placeBoxes() {
    for (int column = 0; column < static_cast<int>(boxes_.size()); ++column) {
        QLineEdit* box = boxes_[column];
        // The index is logical, so moved columns need no special care: the section functions turn
        // it into the position on screen, scrolling included.
        if (isSectionHidden(column)) {
            box->hide();
            continue;
        }
        // The boxes are children of the header itself, so their top is the title height: with
        // titles of 22 and boxes of 25 they fill 22 to 47, the strip the viewport margin leaves
        // free.
        box->setGeometry(sectionViewportPosition(column), titleHeight_, sectionSize(column),
                         boxHeight_);
        box->show();
    }
}

bool FilterHeader::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        const auto found = std::find(boxes_.begin(), boxes_.end(), watched);
        if (found != boxes_.end()) {
            (*found)->clear();
            // The box is already empty when the signal goes out, so a slot that reads the boxes
            // sees the new state. Returning true then ends the key press here, so Esc does not go
            // on to close a surrounding dialog.
            emit boxCleared(static_cast<int>(found - boxes_.begin()));
            return true;
        }
    }
    return QHeaderView::eventFilter(watched, event);
}
