/*
 * Builds the one-line summary and the details beneath it from texts the SQL window hands over
 * after each run. The summary is joined from four stored parts, rows, time, editing and memory,
 * and the methods that set a part redraw the whole line through showSummary(). clear() empties all
 * of them and is meant to come before a new statement, as the editing and memory parts otherwise
 * stay on.
 */
#include "sql/StatementStatusLine.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>

namespace {

QString durationText(qint64 milliseconds) {
    const QLocale locale;
    // 999 is shown as 999 ms, while 1500 becomes 1.50 s with the locale's own decimal sign.
    if (milliseconds < 1000) {
        return QStringLiteral("Czas: %1 ms").arg(locale.toString(milliseconds));
    }
    return QStringLiteral("Czas: %1 s").arg(locale.toString(milliseconds / 1000.0, 'f', 2));
}

QString separator() {
    return QStringLiteral(" · ");
}

} // namespace

StatementStatusLine::StatementStatusLine(QWidget* parent)
    : QWidget(parent), summary_(new QLabel(this)), details_(new QLabel(this)),
      detailsBox_(new QCheckBox(QStringLiteral("Plan i statystyka"), this)) {
    for (QLabel* label : {summary_, details_}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFocusPolicy(Qt::NoFocus);
    }
    details_->setWordWrap(true);
    details_->hide();
    // A label's text is what reading aids read as its name; what the label is goes beside it.
    summary_->setAccessibleDescription(QStringLiteral("Wynik polecenia"));
    details_->setAccessibleDescription(QStringLiteral("Plan i statystyka polecenia"));
    detailsBox_->setAccessibleName(detailsBox_->text());
    detailsBox_->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(summary_, 0, 0);
    layout->addWidget(detailsBox_, 0, 1, Qt::AlignRight);
    layout->addWidget(details_, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    // Ticking the box only reveals text already set by showDetails(); it asks the server for
    // nothing, so with no text the label stays hidden.
    connect(detailsBox_, &QCheckBox::toggled, this,
            [this](bool on) { details_->setVisible(on && !details_->text().isEmpty()); });
}

bool StatementStatusLine::detailsWanted() const {
    return detailsBox_->isChecked();
}

void StatementStatusLine::showExecuted(std::optional<qint64> affectedRows, qint64 milliseconds) {
    // No count gives the plain "Wykonano"; a count of 0 is still shown as a number.
    rowsText_ = affectedRows
                    ? QStringLiteral("Zmienione wiersze: %1").arg(QLocale().toString(*affectedRows))
                    : QStringLiteral("Wykonano");
    timeText_ = durationText(milliseconds);
    showSummary();
}

void StatementStatusLine::showScript(int statements, qint64 affectedRows, qint64 milliseconds) {
    const QLocale locale;
    rowsText_ = QStringLiteral("Wykonane polecenia: %1").arg(locale.toString(statements)) +
                separator() +
                QStringLiteral("Zmienione wiersze: %1").arg(locale.toString(affectedRows));
    timeText_ = durationText(milliseconds);
    showSummary();
}

void StatementStatusLine::showOpened(int rows, qint64 milliseconds) {
    // Set before the rows, because setRowsFetched() redraws the summary. Later fetches call that
    // method alone and so keep the time of the opening.
    timeText_ = durationText(milliseconds);
    setRowsFetched(rows);
}

void StatementStatusLine::setRowsFetched(int rows) {
    rowsText_ = QStringLiteral("Pobrane wiersze: %1").arg(QLocale().toString(rows));
    showSummary();
}

void StatementStatusLine::showDetails(const QString& plan,
                                      const std::optional<ConnectionCounters>& cost) {
    QStringList lines;
    if (!plan.isEmpty()) {
        lines << plan;
    }
    if (cost) {
        const QLocale locale;
        lines << QStringLiteral("Odczyty: %1").arg(locale.toString(cost->reads)) + separator() +
                     QStringLiteral("Zapisy: %1").arg(locale.toString(cost->writes)) + separator() +
                     QStringLiteral("Pobrania: %1").arg(locale.toString(cost->fetches)) +
                     separator() +
                     QStringLiteral("Oznaczenia: %1").arg(locale.toString(cost->marks));
    }
    // With neither a plan nor a cost the text is empty, and the label hides even when the box is
    // ticked.
    details_->setText(lines.join(QLatin1Char('\n')));
    details_->setVisible(detailsWanted() && !details_->text().isEmpty());
}

void StatementStatusLine::clear() {
    rowsText_.clear();
    timeText_.clear();
    editingText_.clear();
    memoryText_.clear();
    summary_->clear();
    details_->clear();
    details_->hide();
}

void StatementStatusLine::showNotice(const QString& text) {
    // The editing and memory parts are left alone but not shown; the next call that redraws the
    // summary replaces the notice with the parts then set.
    rowsText_.clear();
    timeText_.clear();
    summary_->setText(text);
}

void StatementStatusLine::showEditing(const QString& text) {
    editingText_ = text;
    showSummary();
}

void StatementStatusLine::showRowsNotKept(const QString& text) {
    memoryText_ = text;
    showSummary();
}

void StatementStatusLine::showSummary() {
    QStringList parts;
    // The order here is the order on screen, and empty parts take no separator: 50 rows in 120 ms
    // with nothing else set gives "Pobrane wiersze: 50 · Czas: 120 ms".
    for (const QString* part : {&rowsText_, &timeText_, &editingText_, &memoryText_}) {
        if (!part->isEmpty()) {
            parts << *part;
        }
    }
    summary_->setText(parts.join(separator()));
}

QString StatementStatusLine::summaryText() const {
    return summary_->text();
}

QString StatementStatusLine::detailsText() const {
    return details_->text();
}
