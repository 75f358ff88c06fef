/*
 * Lays out a stream of text on the pages of a paged paint device. write() cuts its input at
 * control characters, draw() breaks the resulting runs at the right edge, and newLine() and
 * newPage() move the position that draw() uses. PainterCanvas holds back text that may still grow,
 * so close() must follow the last write for the final piece to be painted.
 */
#include "sql/PrinterTextStream.h"

#include <QPagedPaintDevice>

#include <cmath>

PainterCanvas::PainterCanvas(QPagedPaintDevice& device, const QFont& font)
    : device_(device), metrics_(font, &device) {
    if (!painter_.begin(&device_)) {
        throw ListingError("The print document cannot be begun");
    }
    painter_.setFont(font);
}

QSizeF PainterCanvas::pageSize() const {
    return QSizeF(device_.width(), device_.height());
}

QFontMetricsF PainterCanvas::metrics() const {
    return metrics_;
}

void PainterCanvas::drawText(const QPointF& position, const QString& text) {
    // The tolerance absorbs rounding in the summed advances; y must match exactly, so text on
    // another line starts a new piece.
    const bool continues = !pending_.isEmpty() && position.y() == pendingAt_.y() &&
                           std::abs(position.x() - pendingEnd_) < 0.01;
    if (!continues) {
        flush();
        pendingAt_ = position;
        pendingEnd_ = position.x();
    }
    pending_ += text;
    pendingEnd_ += metrics_.horizontalAdvance(text);
}

void PainterCanvas::flush() {
    if (!pending_.isEmpty()) {
        // QPainter places text by its baseline, while positions here mean the top-left corner,
        // hence the added ascent.
        painter_.drawText(QPointF(pendingAt_.x(), pendingAt_.y() + metrics_.ascent()), pending_);
        pending_.clear();
    }
}

void PainterCanvas::newPage() {
    // The pending text belongs to the page being left, so it is painted before the device moves
    // on.
    flush();
    device_.newPage();
}

void PainterCanvas::finish() {
    flush();
    // A second call does nothing: the buffer is empty and the painter has ended.
    if (painter_.isActive()) {
        painter_.end();
    }
}

PrinterTextStream::PrinterTextStream(PrintCanvas& canvas, TextCodec codec)
    : canvas_(canvas), codec_(std::move(codec)), metrics_(canvas.metrics()),
      page_(canvas.pageSize()) {}

void PrinterTextStream::write(const QString& piece) {
    // The round trip comes before any measuring, so line breaks are worked out on the characters
    // that are drawn.
    const QString text = codec_.decode(codec_.encode(piece));
    QString run;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\r':
            draw(std::exchange(run, QString()));
            break;
        case '\n':
            draw(std::exchange(run, QString()));
            newLine();
            break;
        case '\f':
            draw(std::exchange(run, QString()));
            newPage();
            break;
        case '\t': {
            draw(std::exchange(run, QString()));
            const qreal stop = 8 * metrics_.averageCharWidth();
            // With an average width of 5 the stops are 40 apart: x 0 goes to 40, 39 to 40, and 40
            // to 80, so a tab moves at least a little.
            x_ = (std::floor(x_ / stop) + 1) * stop;
            if (x_ > page_.width()) {
                newLine();
            }
            break;
        }
        default:
            run += c;
        }
    }
    draw(run);
}

// Each line takes as many characters as fit, found by adding up their advances: the time is
// linear in the text, however long an unbroken piece is.
void PrinterTextStream::draw(const QString& text) {
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype fits = 0;
        qreal right = x_;
        while (start + fits < text.size()) {
            right += metrics_.horizontalAdvance(text.at(start + fits));
            if (right > page_.width()) {
                break;
            }
            ++fits;
        }
        // A line that cannot hold one character still takes one, so the stream moves on.
        if (fits == 0 && x_ == 0) {
            fits = 1;
        }
        // When nothing fits to the right of earlier text, nothing is drawn here and the same
        // character is tried again at the left edge.
        if (fits > 0) {
            const QString part = text.mid(start, fits);
            canvas_.drawText(QPointF(x_, y_), part);
            // The part is measured as a whole, since kerning can make it differ from the sum of
            // single advances.
            x_ += metrics_.horizontalAdvance(part);
            lineHeight_ = std::max(lineHeight_, metrics_.height());
            start += fits;
        }
        if (start < text.size()) {
            newLine();
        }
    }
}

void PrinterTextStream::newLine() {
    const bool empty = lineHeight_ == 0;
    // With a font height of 10 on a page 100 high, drawn lines start at 0, 12 and so on to 72; the
    // next top, 84, exceeds 100 - 24 and starts a page. An empty line advances by 10 and starts
    // one only beyond 100.
    const qreal ended = empty ? metrics_.height() : lineHeight_ + 2;
    y_ += ended;
    x_ = 0;
    lineHeight_ = 0;
    if (y_ > page_.height() - (empty ? 0 : 2 * ended)) {
        newPage();
    }
}

void PrinterTextStream::newPage() {
    canvas_.newPage();
    x_ = 0;
    y_ = 0;
    lineHeight_ = 0;
}

void PrinterTextStream::close() {
    canvas_.finish();
}
