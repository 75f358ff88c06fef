#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>

class Dataset;
class QToolButton;

// The navigator bar: ten buttons that move through a dataset and edit its rows, enabled as the
// dataset's state allows. The editing buttons work only on a dataset that can be modified.
class Navigator : public QWidget {
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int buttonCount = 10;

    explicit Navigator(QWidget* parent = nullptr);

    void setDataset(Dataset* dataset);
    // Shows only these buttons, in their usual order.
    void showOnly(std::initializer_list<Button> buttons);
    QToolButton* button(Button which) const { return buttons_[which]; }
    // Does what the button does; errors go to the default error display.
    void press(Button which);

    // Runs before every button acts, so that a view hands over input it has not passed to the
    // dataset yet (an open cell editor, the memo's text). An error it throws stops the action
    // and goes to the default error display.
    using Preparation = std::function<void(Button)>;
    void setPreparation(Preparation prepare) { prepare_ = std::move(prepare); }

private:
    void updateButtons();

    Dataset* dataset_ = nullptr;
    Preparation prepare_;
    std::array<QToolButton*, buttonCount> buttons_{};
};
