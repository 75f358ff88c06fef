#pragma once

#include <QString>

class QPlainTextEdit;
class QTextDocument;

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
