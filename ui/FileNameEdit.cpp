/*
 * Joins a line edit and a browse button into one file name box. Typing, the dialog and a dropped
 * file all end in the line edit, which holds the only copy of the path, so textChanged() reports
 * each of these changes by one route. The widget filters the line edit's events to catch file
 * drops before the edit handles them.
 */
#include "ui/FileNameEdit.h"

#include "ui/DialogService.h"

#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>

namespace {

// The local file named by a drag, if it carries exactly one.
QString droppedFile(const QMimeData* data) {
    // An empty result stands for "not a single local file", and both drag branches of
    // eventFilter() rely on that.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) {
        return {};
    }
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
}

} // namespace

FileNameEdit::FileNameEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), browse_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_);
    layout->addWidget(browse_);
    browse_->setText(QStringLiteral("..."));
    browse_->setAccessibleName(QStringLiteral("Browse"));
    // Clicking the button leaves the keyboard focus where it was, and the proxy below passes focus
    // given to the whole widget on to the line edit.
    browse_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);

    auto* files = new QFileSystemModel(this);
    files->setRootPath(QString());
    auto* completer = new QCompleter(files, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit_->setCompleter(completer);

    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, &FileNameEdit::textChanged);
    connect(browse_, &QToolButton::clicked, this, &FileNameEdit::browse);
}

QString FileNameEdit::text() const {
    return edit_->text();
}

void FileNameEdit::setText(const QString& text) {
    edit_->setText(text);
}

void FileNameEdit::browse() {
    const QFileInfo current(text());
    FileDialogRequest request;
    request.title = dialogTitle_;
    request.filters = filters_;
    // If the box is empty or its folder is gone, directory and file name both stay unset in the
    // request, so a stale path is not offered in part.
    if (!text().isEmpty() && current.absoluteDir().exists()) {
        request.directory = current.absolutePath();
        request.fileName = current.fileName();
    }
    request.confirmOverwrite = saving_;
    const std::optional<QString> chosen =
        saving_ ? dialogs().saveFileName(request) : dialogs().openFileName(request);
    if (chosen) {
        setText(QDir::toNativeSeparators(*chosen));
    }
}

bool FileNameEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (!droppedFile(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                // Returning true keeps the line edit from treating the file as dropped text. Drags
                // that name no single local file fall through and get the edit's usual handling.
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString file = droppedFile(drop->mimeData());
            if (!file.isEmpty()) {
                setText(file);
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
