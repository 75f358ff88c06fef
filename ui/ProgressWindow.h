#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

// The window long work shows: what is done, an optional count, and "Przerwij". It is modal for
// the whole program, so the rest waits; closing it by its frame counts as "Przerwij".
class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    ProgressWindow(const QString& what, std::function<void()> stop);

    void setCount(const QString& text);
    QPushButton* stopButton() const { return stop_; }

protected:
    void reject() override;

private:
    QLabel* count_;
    QPushButton* stop_;
    std::function<void()> onStop_;
};
