/*
 * Captures the text a QPainter draws, so that tests can check wording and position without looking
 * at pixels. A painter opened on the device gets the engine embedded in it; the engine appends
 * each text item to the device's public list in drawing order and discards all shapes. Once
 * painting is done, the list goes to JoinLines, which sorts it and merges neighbouring pieces.
 */
#pragma once
// A paint device for drawing tests that records every text item and draws nothing, and the
// recorded items joined into lines.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <vector>

namespace drawtest {

// A paint device that keeps every text item with its baseline position and draws nothing.
class TextRecorder : public QPaintDevice {
public:
    struct Item {
        QPointF pos;
        qreal width = 0;
        QString text;
    };

    TextRecorder(int w, int h) : m_w(w), m_h(h), m_engine(this) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    std::vector<Item> items;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return m_w;
        case PdmHeight:
            return m_h;
        case PdmWidthMM:
            // Whole millimetres at the 300 dpi reported below, rounded down: 3508 pixels give 3508
            // * 254 / 3000 = 297.
            return m_w * 254 / 3000;
        case PdmHeightMM:
            return m_h * 254 / 3000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 300;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // Lines and rectangles reach the polygon and path calls through the base class, so these
        // empty bodies swallow them too.
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        // Positions stay in the painter's own coordinates: updateState ignores the transform, so
        // translation or scaling is not applied to them.
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            m_device->items.push_back({p, item.width(), item.text()});
        }
        Type type() const override { return User; }

    private:
        TextRecorder* m_device;
    };

    int m_w, m_h;
    // Mutable because paintEngine() is const but hands out a non-const pointer.
    mutable Engine m_engine;
};

// A text as drawn: pieces on one baseline that follow each other, joined.
struct Line {
    QString text;
    double left = 0, right = 0, baseline = 0;
};

inline std::vector<Line> JoinLines(std::vector<TextRecorder::Item> items) {
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.pos.y() != b.pos.y() ? a.pos.y() < b.pos.y() : a.pos.x() < b.pos.x();
    });
    std::vector<Line> lines;
    for (const auto& it : items) {
        // Baselines must be exactly equal, and a gap or overlap under 2 joins: after a piece
        // ending at 40, one at 41.5 extends the line, one at 43 starts a new one.
        if (!lines.empty() && lines.back().baseline == it.pos.y() &&
            std::abs(it.pos.x() - lines.back().right) < 2) {
            lines.back().text += it.text;
            lines.back().right = it.pos.x() + it.width;
            continue;
        }
        lines.push_back({it.text, it.pos.x(), it.pos.x() + it.width, it.pos.y()});
    }
    return lines;
}

} // namespace drawtest
