#pragma once

#include "sql/PrinterTextStream.h"

#include <QStringList>

// A canvas that records what the printer stream draws, as "page:x,y:text", in a font whose
// metrics are known. The page is 100 units wide and 60 high unless a test sets another size.
class RecordingCanvas : public PrintCanvas {
public:
    explicit RecordingCanvas(QFont used = font()) : used_(std::move(used)) {}

    QSizeF pageSize() const override { return size; }
    QFontMetricsF metrics() const override { return QFontMetricsF(used_); }
    void drawText(const QPointF& position, const QString& text) override {
        drawn << QString("%1:%2,%3:%4").arg(page).arg(position.x()).arg(position.y()).arg(text);
    }
    void newPage() override { ++page; }
    void finish() override { finished = true; }

    const QFont& usedFont() const { return used_; }

    static QFont font() {
        QFont mono("DejaVu Sans Mono");
        mono.setPixelSize(10);
        return mono;
    }

    QSizeF size{100, 60};
    QStringList drawn;
    int page = 1;
    bool finished = false;

private:
    QFont used_;
};
