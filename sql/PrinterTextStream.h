#pragma once

#include "sql/ListingOutput.h"
#include "text/TextCodec.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

class QPagedPaintDevice;

// Where the printer stream draws: a page of a given size in device units, text at a position,
// and the start of a new page. The program draws with a QPainter on a paged device (a printer or
// a PDF writer); tests record what would be drawn.
class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;
    virtual QSizeF pageSize() const = 0;
    virtual QFontMetricsF metrics() const = 0;
    // Draws text with its top-left corner at `position`.
    virtual void drawText(const QPointF& position, const QString& text) = 0;
    virtual void newPage() = 0;
    virtual void finish() = 0;
};

// A QPainter on a paged paint device, in the printer font. Pieces that continue one another on a
// line are drawn as one text: a listing's cells and separators would otherwise cost a drawing
// call each, which dominates printing to a PDF file.
class PainterCanvas : public PrintCanvas {
public:
    // Throws ListingError when the document cannot be begun.
    PainterCanvas(QPagedPaintDevice& device, const QFont& font);

    QSizeF pageSize() const override;
    QFontMetricsF metrics() const override;
    void drawText(const QPointF& position, const QString& text) override;
    void newPage() override;
    void finish() override;

private:
    void flush();

    QPagedPaintDevice& device_;
    QPainter painter_;
    QFontMetricsF metrics_;
    QPointF pendingAt_;
    qreal pendingEnd_ = 0;
    QString pending_;
};

// Plain text drawn as a printer takes a text stream: from the top-left corner of the printable
// area, each piece at the current position, cut at the right edge and continued on the next
// line; a line is as high as its tallest piece plus 2 device units (the font's height when
// empty); a new page begins when the next line's top lies below the page height less twice the
// height of the line just ended. CR draws and does not move, LF starts a line, FF a page, TAB
// moves to the next multiple of eight average character widths. Text goes through the system's
// 8-bit code page first, as a printer driver would receive it.
class PrinterTextStream : public ListingOutput {
public:
    PrinterTextStream(PrintCanvas& canvas, TextCodec codec);

    void write(const QString& piece) override;
    void close() override;

private:
    void draw(const QString& text);
    void newLine();
    void newPage();

    PrintCanvas& canvas_;
    TextCodec codec_;
    QFontMetricsF metrics_;
    QSizeF page_;
    qreal x_ = 0;
    qreal y_ = 0;
    qreal lineHeight_ = 0;
};
