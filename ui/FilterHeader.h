#pragma once

#include <QColor>
#include <QHeaderView>

#include <vector>

class QLineEdit;
class QTableView;

// A grid's column titles with a row of filter boxes beneath them: one box under each column, as
// wide as it, following the columns as they are resized, moved, hidden and scrolled. A box's
// reading-aid name is "Filtr: <column title>". What the boxes mean is the window's: the header
// tells when Enter was pressed in a box and when Esc cleared one.
class FilterHeader : public QHeaderView {
    Q_OBJECT

public:
    // Takes the place of the grid's own header, with its settings; before the grid has a model.
    explicit FilterHeader(QTableView& grid);

    // The box under a column, by the column's logical index; null past the columns.
    QLineEdit* box(int column) const;
    // Puts a text into the box of the column titled `title`; a column without a box ignores it.
    void setBoxText(const QString& title, const QString& text);
    // Empties every box.
    void clearBoxes();
    // Colours the boxes, so that rows a filter keeps are never taken for the whole table.
    void setInForce(bool inForce);
    bool isInForce() const { return inForce_; }
    // The boxes' colour while a filter is in force, for the window's other filter inputs.
    static QColor inForceColour();
    // Marks a box whose text was refused, with the reason as its tool tip and description;
    // -1 clears the marks.
    void markRefused(int column, const QString& reason = QString());

    QSize sizeHint() const override;
    void reset() override;

signals:
    void applyRequested();
    // Esc emptied the box under this column.
    void boxCleared(int column);

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeBoxes();
    void placeBoxes();
    void paintBoxes();

    QTableView& grid_;
    std::vector<QLineEdit*> boxes_;
    int titleHeight_;
    int boxHeight_;
    bool inForce_ = false;
    int refused_ = -1;
};
