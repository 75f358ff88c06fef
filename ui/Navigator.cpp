/*
 * Builds a row of tool buttons and turns a click into a call on the attached dataset. A click goes
 * to press(), which runs the preparation and then the action inside runHandler(), and finally
 * brings the enabled states up to date. The dataset's own signals lead to updateButtons() too, so
 * changes made elsewhere show as well. The Button value is the shared index of the hints, the
 * buttons and the enabled flags, so their orders must stay the same.
 */
#include "ui/Navigator.h"

#include "db/Dataset.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"
#include "ui/LongWork.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

const char* const hints[Navigator::buttonCount] = {
    "First record",  "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};

// The buttons' pictures, drawn rather than shipped: arrows, a bar, plus, minus, a pencil's
// triangle, a tick, a cross and a circular arrow.
QIcon pictureFor(Navigator::Button button, const QColor& ink) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(ink);
    // The triangle is 5 wide and 10 high, with x as its left edge. For First, triangle(true, 6)
    // runs (11,3), (6,8), (11,13), so its tip points at the bar at x = 4.
    const auto triangle = [&](bool left, qreal x) {
        QPainterPath path;
        path.moveTo(left ? x + 5 : x, 3);
        path.lineTo(left ? x : x + 5, 8);
        path.lineTo(left ? x + 5 : x, 13);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (button) {
    case Navigator::First:
        p.drawLine(QPointF(4, 3), QPointF(4, 13));
        triangle(true, 6);
        break;
    case Navigator::Prior:
        triangle(true, 5);
        break;
    case Navigator::Next:
        triangle(false, 6);
        break;
    case Navigator::Last:
        triangle(false, 5);
        p.drawLine(QPointF(12, 3), QPointF(12, 13));
        break;
    case Navigator::Insert:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case Navigator::Delete:
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case Navigator::Edit:
        triangle(false, 6);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 2.5, 3, 11));
        break;
    case Navigator::Post:
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    case Navigator::Cancel:
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case Navigator::Refresh:
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree, counted anticlockwise from three o'clock: it
        // starts at 30 and spans 280 degrees, which leaves an 80 degree gap on the right. The
        // arrowhead below sits at the 30 degree end.
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 280 * 16);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(11, 1.5), QPointF(14, 5.5), QPointF(9.5, 6)}));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < buttonCount; ++i) {
        const auto which = static_cast<Button>(i);
        auto* button = new QToolButton(this);
        button->setIcon(pictureFor(which, palette().color(QPalette::ButtonText)));
        button->setToolTip(QString::fromLatin1(hints[i]));
        button->setAccessibleName(QString::fromLatin1(hints[i]));
        button->setAutoRaise(true);
        // A click leaves the keyboard focus where it was, for example in a cell editor still being
        // filled in.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(23, 23);
        connect(button, &QToolButton::clicked, this, [this, which] { press(which); });
        layout->addWidget(button);
        buttons_[i] = button;
    }
    updateButtons();
}

void Navigator::setDataset(Dataset* dataset) {
    if (dataset_ != nullptr) {
        // Without this, a dataset no longer attached would still trigger updates, and setting the
        // same one twice would double its connections.
        disconnect(dataset_, nullptr, this, nullptr);
    }
    dataset_ = dataset;
    if (dataset_ != nullptr) {
        for (auto signal : {&Dataset::stateChanged, &Dataset::rowsInserted, &Dataset::rowsRemoved,
                            &Dataset::wasReset}) {
            connect(dataset_, signal, this, &Navigator::updateButtons);
        }
        connect(dataset_, &Dataset::currentRowChanged, this, &Navigator::updateButtons);
    }
    updateButtons();
}

// Position comes from the layout, not from the argument: {Last, First} still puts First on the
// left. An empty list hides the whole row.
void Navigator::showOnly(std::initializer_list<Button> buttons) {
    for (QToolButton* button : buttons_) {
        button->hide();
    }
    for (Button which : buttons) {
        buttons_[which]->show();
    }
}

void Navigator::press(Button which) {
    if (dataset_ == nullptr) {
        return;
    }
    runHandler([&] {
        if (prepare_) {
            // If this throws, the switch below is not reached, so the button's own action does not
            // run.
            prepare_(which);
        }
        switch (which) {
        case First:
            dataset_->first();
            break;
        // The block ends the LongWork together with the call, by return or by exception, so the
        // dataset does not keep its callback for later work.
        case Prior: {
            // Above the first row held, the rows before it are read.
            const LongWork work(dataset_, QStringLiteral("Pobieranie wierszy"),
                                QStringLiteral("Wiersze"));
            dataset_->prior();
            break;
        }
        case Next:
            dataset_->next();
            break;
        case Last: {
            const LongWork work(dataset_, QStringLiteral("Pobieranie wierszy"),
                                QStringLiteral("Wiersze"));
            dataset_->last();
            break;
        }
        case Insert:
            dataset_->insert();
            break;
        case Delete:
            if (dialogs().confirm(QStringLiteral("Confirm"), QStringLiteral("Delete record?"))) {
                dataset_->deleteRow();
            }
            break;
        case Edit:
            dataset_->edit();
            break;
        case Post:
            dataset_->post();
            break;
        case Cancel:
            dataset_->cancel();
            break;
        case Refresh: {
            const LongWork work(dataset_, QStringLiteral("Odświeżanie"), QStringLiteral("Wiersze"));
            dataset_->refresh();
            break;
        }
        }
    });
    updateButtons();
}

void Navigator::updateButtons() {
    const bool open = dataset_ != nullptr && dataset_->isOpen();
    // Each flag starts with open, so a null or closed dataset is asked nothing more and all ten
    // buttons go off.
    const bool hasRows = open && !dataset_->isEmpty();
    const bool modifiable = open && dataset_->canModify();
    const bool editing = open && dataset_->isEditing();
    // A modifiable dataset on the first of several rows, not being edited, enables Next, Last,
    // Insert, Delete, Edit and Refresh; once editing starts, Edit goes off while Post and Cancel
    // come on.
    const bool enabled[buttonCount] = {hasRows && !dataset_->isFirst(),
                                       hasRows && !dataset_->isFirst(),
                                       hasRows && !dataset_->isLast(),
                                       hasRows && !dataset_->isLast(),
                                       modifiable,
                                       modifiable && hasRows,
                                       modifiable && !editing,
                                       modifiable && editing,
                                       modifiable && editing,
                                       modifiable};
    for (int i = 0; i < buttonCount; ++i) {
        buttons_[i]->setEnabled(enabled[i]);
    }
}
