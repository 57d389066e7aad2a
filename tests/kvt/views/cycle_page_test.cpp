// The cycle view's printed page: header texts and their places (recorded from the painter),
// thumbnails and path panel on an A4 landscape page at 300 dpi, and the same page as PDF.

#include "kvt/views/cycle_draw.h"
#include "outside/tools_draw.h"

#include "draw_fixture.h"
#include "text_recorder.h"

#include <QFile>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextItem>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace drawtest;

constexpr int kHp = 3508, kVp = 2480; // A4 landscape at 300 dpi
const double kU = kHp / 6754.0;

int U(double v) {
    return static_cast<int>(v * kU);
}

CyclePageHeader Header() {
    CyclePageHeader h;
    h.patientId = "0000000001";
    h.patientName = "山田 花子";
    h.birthDate = "19900412";
    h.date = "20240501";
    h.comment = "右側で咀嚼";
    h.direction = 0;
    return h;
}

struct PageFixture {
    CAnalysisResults results = MakeLoops(13);
    CycleViewState state;
    CycleDrawData data;
    PageFixture() {
        SetFlags(results, {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        state.m_nSelCycle = 0;
        data.results = &results;
        data.pixelsPerMM = kPixelsPerMM;
    }
};

enum class Align { Left, Centre, Right };

struct PlacedText {
    QString text;
    RectI rect;
    Align align;
};

TEST(CyclePage, HeaderTextsInTheirPlaces) {
    PageFixture f;
    TextRecorder device(kHp, kVp);
    QPainter dc(&device);
    const double u = DrawCyclePage(dc, kHp, kVp, f.state, f.data, Header());
    dc.end();
    EXPECT_DOUBLE_EQ(u, kU);
    const std::vector<Line> lines = JoinLines(device.items);

    const int d = U(350);
    const RectI g(U(10), U(410) + d, kHp - U(20), kVp - U(200));
    const PlacedText expected[] = {
        {"患者ＩＤ : 0000000001 患者氏名 : 山田 花子",
         {U(50), U(100) + d, kHp, U(200) + d},
         Align::Left},
        {"撮影日: 2024/05/01 (年齢: 34y0m)", {U(50), U(200) + d, kHp, U(300) + d}, Align::Left},
        {"コメント: 右側で咀嚼", {U(50), U(300) + d, kHp, U(400) + d}, Align::Left},
        {"選択サイクル", {kHp - U(850), U(100) + d, kHp, U(100) + U(100) + d}, Align::Left},
        {"有効サイクル", {kHp - U(850), U(200) + d, kHp, U(200) + U(100) + d}, Align::Left},
        {"平均サイクル", {kHp - U(850), U(300) + d, kHp, U(300) + U(100) + d}, Align::Left},
        {"前頭面 顎運動経路", {0, 0, kHp, U(400)}, Align::Centre},
        {"(単位: mm)", {g.left, g.bottom - U(100), g.right - U(50), g.bottom}, Align::Right},
    };
    for (const PlacedText& want : expected) {
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const Line& l) { return l.text == want.text; });
        ASSERT_NE(it, lines.end()) << want.text.toStdString();
        const RectI& r = want.rect;
        EXPECT_GT(it->baseline, r.top) << want.text.toStdString();
        EXPECT_LE(it->baseline, r.bottom) << want.text.toStdString();
        // Centred texts may be wider than their rectangle, as in the legend's heads.
        switch (want.align) {
        case Align::Left:
            EXPECT_NEAR(it->left, r.left, 2) << want.text.toStdString();
            EXPECT_LE(it->right, r.right) << want.text.toStdString();
            break;
        case Align::Centre:
            EXPECT_NEAR((it->left + it->right) / 2, (r.left + r.right) / 2.0, 2)
                << want.text.toStdString();
            break;
        case Align::Right:
            EXPECT_NEAR(it->right, r.right, 2) << want.text.toStdString();
            EXPECT_GE(it->left, r.left) << want.text.toStdString();
            break;
        }
    }
    // The legend's heads: each centred over its column of swatches (the open swatches at
    // hp - 1100u … hp - 1000u), in the head band, with a quarter of their height between them.
    const auto head = [&](const char* text) {
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const Line& l) { return l.text == text; });
        EXPECT_NE(it, lines.end()) << text;
        return it == lines.end() ? Line{} : *it;
    };
    const Line close = head("Close");
    const Line open = head("Open");
    EXPECT_NEAR((open.left + open.right) / 2, kHp - U(1050), 2);
    EXPECT_LE((close.left + close.right) / 2, kHp - U(1200) + 2);
    EXPECT_GE(open.left - close.right, U(80) / 4);
    for (const Line& l : {close, open}) {
        EXPECT_GT(l.baseline, U(20) + d);
        EXPECT_LE(l.baseline, U(100) + d);
    }
    // The cycle numbers 1 … 12 centred in the bands below the cells.
    const CyclePageLayout lay = CyclePageLayoutFor(kHp, kVp);
    for (int c = 0; c < kThumbsPerPage; ++c) {
        const RectI& cell = lay.thumbs.cells[c];
        const QString number = QString::number(c + 1);
        const auto it = std::find_if(lines.begin(), lines.end(), [&](const Line& l) {
            return l.text == number && l.left > cell.left && l.right < cell.right;
        });
        ASSERT_NE(it, lines.end()) << c;
        EXPECT_NEAR((it->left + it->right) / 2, (cell.left + cell.right) / 2.0, 2) << c;
        EXPECT_GT(it->baseline, cell.bottom) << c;
        EXPECT_LE(it->baseline, cell.bottom + lay.thumbs.bandHeight) << c;
    }
}

TEST(CyclePage, ThumbnailsAndPathPanelInTheirPlaces) {
    PageFixture f;
    QImage page = Canvas(kHp, kVp, Qt::white);
    {
        QPainter dc(&page);
        DrawCyclePage(dc, kHp, kVp, f.state, f.data, Header());
    }
    if (const char* dir = std::getenv("VELVIX_PICTURE_DIR"))
        page.save(QString::fromUtf8(dir) + "/cycle_page.png");
    const CyclePageLayout lay = CyclePageLayoutFor(kHp, kVp);
    const QColor green(0, 255, 0), red(255, 0, 0), yellow(255, 255, 0), grey(125, 125, 125);

    for (int c = 0; c < kThumbsPerPage; ++c) {
        const QRect cell = Q(lay.thumbs.cells[c]);
        EXPECT_GT(CountColour(page, cell, green), 500) << c;
        EXPECT_GT(CountColour(page, cell, Qt::black), 2000) << "dots " << c;
        // Cycle 3 is invalid: grey cell; the others white.
        EXPECT_EQ(QColor(page.pixel(cell.left() + 12, cell.top() + 12)),
                  c == 2 ? grey : QColor(Qt::white))
            << c;
    }
    // The selected cycle's frame inside cell and band, and its path: on paper the screen's
    // yellow is a dark gold that shows on white; no yellow is left on the page.
    const QColor gold(200, 150, 0);
    const RectI& first = lay.thumbs.cells[0];
    EXPECT_EQ(QColor(page.pixel(first.left + 3, first.top + 300)), gold);
    EXPECT_EQ(QColor(page.pixel(first.left + 3, first.bottom + 20)), gold);
    EXPECT_GT(CountColour(page, Q(lay.pathPanel), gold), 500);
    EXPECT_EQ(CountColour(page, QRect(0, 0, kHp, kVp), yellow), 0);
    EXPECT_EQ(QColor(page.pixel(lay.thumbs.cells[1].left + 1, first.top + 300)), QColor(Qt::black));
    // The paths only in the right half: the mean cycle is red, and the swatches of the legend
    // lie above the graph area.
    EXPECT_GT(CountColour(page, Q(lay.pathPanel), red), 1000);
    EXPECT_EQ(CountColour(page, Q(lay.thumbHalf), red), 0);
    EXPECT_GT(CountColour(page, Q(lay.pathPanel), QColor(0, 150, 0)), 1000);
    EXPECT_GT(CountColour(page, QRect(0, 0, kHp, lay.graph.top), red), 100);
    // Black frames around the graph area and the thumbnail half.
    const int mid = (lay.graph.top + lay.graph.bottom) / 2;
    EXPECT_EQ(QColor(page.pixel(lay.graph.left - 3, mid)), QColor(Qt::black));
    EXPECT_EQ(QColor(page.pixel(lay.graph.right + 3, mid)), QColor(Qt::black));
    EXPECT_EQ(QColor(page.pixel(lay.thumbHalf.right + 3, mid)), QColor(Qt::black));
    // Nothing drawn outside the frames except the header band above.
    EXPECT_EQ(CountIf(page, QRect(0, lay.graph.bottom + 10, kHp, kVp - lay.graph.bottom - 10),
                      [](QRgb p) { return (p | 0xFF000000u) != qRgb(255, 255, 255); }),
              0);
    // The paging buttons: next active (13 cycles), previous not.
    const RectI& next = lay.thumbs.next;
    EXPECT_EQ(QColor(page.pixel((next.left + next.right) / 2, (next.top + next.bottom) / 2)),
              QColor(Qt::black));
    const RectI& prev = lay.thumbs.previous;
    EXPECT_NE(QColor(page.pixel((prev.left + prev.right) / 2, (prev.top + prev.bottom) / 2)),
              QColor(Qt::black));
}

// A file outside a patient's folder has no birth date, one without a movie record may have
// no shooting date: the header then shows no age rather than "0y0m".
TEST(CyclePage, NoAgeWithoutABirthDateOrAShootingDate) {
    struct Case {
        const char* birth;
        const char* date;
        const char* line;
    };
    for (const Case& c : {Case{"", "20240501", "撮影日: 2024/05/01"}, Case{"19900412", "", "撮影日: "},
                          Case{"20250101", "20240501", "撮影日: 2024/05/01"}}) {
        PageFixture f;
        CyclePageHeader header = Header();
        header.birthDate = c.birth;
        header.date = c.date;
        TextRecorder device(kHp, kVp);
        QPainter dc(&device);
        DrawCyclePage(dc, kHp, kVp, f.state, f.data, header);
        dc.end();
        bool found = false;
        for (const Line& l : JoinLines(device.items)) {
            EXPECT_FALSE(l.text.contains(QStringLiteral("年齢"))) << l.text.toStdString();
            found = found || l.text.trimmed() == QString::fromUtf8(c.line).trimmed();
        }
        EXPECT_TRUE(found) << c.line;
    }
}

// The page printed to PDF on A4 landscape at 300 dpi; its text read back with pdftotext
// where poppler-utils is installed.
TEST(CyclePage, PdfHasTheHeaderTexts) {
    PageFixture f;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("page.pdf");
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter dc(&writer);
        EXPECT_NEAR(writer.width(), kHp, 1);
        EXPECT_NEAR(writer.height(), kVp, 1);
        DrawCyclePage(dc, writer.width(), writer.height(), f.state, f.data, Header());
    }
    if (const char* keep = std::getenv("VELVIX_PICTURE_DIR")) {
        QFile::remove(QString::fromUtf8(keep) + "/cycle_page.pdf");
        QFile::copy(path, QString::fromUtf8(keep) + "/cycle_page.pdf");
    }
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed; the texts are checked by TextRecorder";
    QProcess p;
    p.start(pdftotext, {path, "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* want : {"患者ＩＤ", "0000000001", "山田", "2024/05/01", "34y0m", "右側で咀嚼",
                             "顎運動経路", "選択サイクル", "有効サイクル", "平均サイクル", "単位"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want;
}

} // namespace
