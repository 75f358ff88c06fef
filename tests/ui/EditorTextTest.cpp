#include "ui/EditorText.h"
#include "text/TextCodec.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Mixed breaks (a lone CR, LF, CR LF, two in a row, one at each end) and characters of two and
// three bytes in UTF-8.
const QString text = QStringLiteral("\r\nzażółć\r\ngęślą\njaźń\r\r\nkoniec → ☃\n\rx\r");

QString piecewise(const TextCodec& codec, qsizetype pieceSize) {
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    PiecewiseText pieces(document);
    const QByteArray bytes = codec.encode(text);
    QByteArray pending;
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
        pending += bytes.mid(at, pieceSize);
        const qsizetype whole = codec.wholeCharacterLength(pending);
        pieces.append(codec.decode(QByteArrayView(pending).first(whole)));
        pending.remove(0, whole);
    }
    pieces.append(codec.decode(pending));
    pieces.finish();
    return textWithBreaks(document);
}

} // namespace

// Cut anywhere, a character or a CR LF split between two pieces comes out whole, as the text
// laid in at once does; the text encoded from the document is the text's own bytes.
TEST(EditorText, TextInPiecesIsTheTextLaidInAtOnce) {
    QPlainTextEdit whole;
    setTextKeepingBreaks(whole, text);
    ASSERT_EQ(textWithBreaks(*whole.document()), text);
    for (const TextCodec& codec : {TextCodec::utf8(), TextCodec::forName("WINDOWS-1250")}) {
        for (qsizetype size = 1; size <= 8; ++size) {
            SCOPED_TRACE(codec.name().toStdString() + " " + std::to_string(size));
            // Windows-1250 has no arrow nor snowman.
            EXPECT_EQ(piecewise(codec, size), codec.decode(codec.encode(text)));
        }
    }
    QStringList checked;
    qint64 reported = -1;
    const TextCodec utf8 = TextCodec::utf8();
    EXPECT_EQ(encodedTextWithBreaks(
                  *whole.document(), utf8,
                  [&](QStringView paragraph) { checked << paragraph.toString(); },
                  [&](qint64 done) { reported = done; }),
              utf8.encode(text));
    EXPECT_EQ(checked.size(), whole.document()->blockCount());
    EXPECT_EQ(reported, -1);
}
