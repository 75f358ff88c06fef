#pragma once

#include "db/Progress.h"

#include <QString>
#include <QTextCursor>

#include <functional>
#include <vector>

class QPlainTextEdit;
class QTextDocument;
class TextCodec;

// Text as it leaves and enters the plain-text editors, character for character.
// QPlainTextEdit::toPlainText() turns every no-break space into a blank; these read the raw
// document instead.

// Shift+Enter in the editor breaks the line as Enter does. Qt would put a line separator
// (U+2028) into the text instead: a character nobody meant to type, sent on as it stands.
void typeLineBreaksAsParagraphs(QPlainTextEdit& editor);

// The editor's text with its paragraphs joined by LF.
QString editorText(const QTextDocument& document);

// The memo's text with the line breaks it was given kept: a break read as CR LF, LF or CR is
// written back the same way, and a break the user types is CR LF. Each paragraph remembers
// the break that precedes it, so splitting and joining lines keeps the other breaks in place.
void setTextKeepingBreaks(QPlainTextEdit& editor, QString text);
QString textWithBreaks(const QTextDocument& document);

// Fills a document with text that arrives in pieces (a blob read a segment at a time), keeping
// its line breaks as setTextKeepingBreaks() does; a CR LF cut between two pieces stays one
// break. Each piece is laid into the document as it comes and no whole copy of the text is made.
class PiecewiseText {
public:
    // Appends to the end of `document`.
    explicit PiecewiseText(QTextDocument& document);
    void append(QString piece);
    // After the last piece.
    void finish();

private:
    QTextDocument& document_;
    QTextCursor cursor_;
    bool pendingCr_ = false;
};

// The document's text with its line breaks (textWithBreaks()), encoded paragraph by paragraph
// without a copy of the whole text. `check` sees each paragraph before it is encoded and may
// refuse it by throwing; `progress` hears the bytes encoded so far.
QByteArray encodedTextWithBreaks(const QTextDocument& document, const TextCodec& codec,
                                 const std::function<void(QStringView)>& check,
                                 const ProgressCallback& progress);
