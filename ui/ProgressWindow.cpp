/*
 * Builds a small dialog that passes stop requests to the callback given to it. The button and
 * reject() both end in onStop_(). Nothing here closes the window; destroying it does.
 */
#include "ui/ProgressWindow.h"

#include "ui/ErrorDisplay.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ProgressWindow::ProgressWindow(const QString& what, std::function<void()> stop)
    : QDialog(QApplication::activeWindow()), onStop_(std::move(stop)) {
    setWindowTitle(applicationTitle());
    setWindowModality(Qt::ApplicationModal);
    setAccessibleName(what);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(what, this));
    count_ = new QLabel(this);
    layout->addWidget(count_);
    stop_ = new QPushButton(QStringLiteral("Przerwij"), this);
    // Hidden until the first setCount(), so work without a count shows no empty line.
    count_->hide();
    stop_->setAccessibleName(stop_->text());
    stop_->setAutoDefault(false);
    layout->addWidget(stop_, 0, Qt::AlignHCenter);
    connect(stop_, &QPushButton::clicked, this, [this] { onStop_(); });
}

void ProgressWindow::setCount(const QString& text) {
    count_->setText(text);
    count_->show();
}

// The frame's close box stops the work like the button; the window stays until the work ends.
void ProgressWindow::reject() {
    // QDialog::reject() is not called, as it would hide the window; Escape lands here too.
    onStop_();
}
