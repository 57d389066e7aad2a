// The step viewer's page with many red arrows, drawn as the snapshot draws it into an
// 820 x 700 picture and into one three times as wide and high: 5,000 diagonal arrows that run
// far off the page (a 140 KB step list), 5,000 short arrows on the page, 20,000 page-wide
// diagonals, and 100,000 arrows beyond the page. Prints the median milliseconds of a page
// per list. Target: the 5,000-arrow list well under 2 s. Run with --small for the
// window-sized picture only.
#include "stepview/page_draw.h"
#include "stepview/stepview_data.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool WriteList(const QString& path, const QStringList& lines) {
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString& line : lines) {
        const QString text = line + QStringLiteral("\r\n");
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A step line with `count` red arrows, arrow i from `arrow(i)` (x1, y1, x2, y2 in tenths).
QString ArrowStep(const QString& caption, int count,
                  const std::function<std::array<int, 4>(int)>& arrow) {
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        for (int v : arrow(i))
            numbers.append(QString::number(v));
    return caption + QStringLiteral(",#$") + numbers.join(QLatin1Char(',')) + QLatin1Char('@');
}

// Median of up to `runs` pages of step `step` in milliseconds (one page only when that
// takes more than a second).
double TimePage(const QString& folder, int step, int runs, const QSize& size) {
    stepview::CStepviewData data;
    data.SetProgramFolder(folder);
    data.SetRequest(QStringLiteral("01%1").arg(step, 2, 10, QLatin1Char('0')));
    if (!data.StartUp().isEmpty() || data.CurrentStep() != step)
        return -1;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const QImage page = stepview::RenderPage(data, {}, size);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (page.isNull())
            return -1;
        if (ms.back() > 1000)
            break;
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    stepview::InstallStepviewFont();
    QTemporaryDir dir;
    QDir folder(dir.path());
    QRandomGenerator random(20240601);
    auto onPage = [&](int) {
        const int x = random.bounded(820), y = random.bounded(700);
        return std::array<int, 4>{x, y, x + random.bounded(-100, 100),
                                  y + random.bounded(-100, 100)};
    };
    struct Case {
        const char* name;
        QString line;
    };
    const std::vector<Case> cases = {
        {"5,000 diagonal arrows running far off the page (140 KB)",
         ArrowStep("far", 5000,
                   [](int) {
                       return std::array<int, 4>{0, 0, 9999, 9999};
                   })},
        {"5,000 short arrows on the page", ArrowStep("on", 5000, onPage)},
        {"20,000 page-wide diagonal arrows",
         ArrowStep("wide", 20000,
                   [](int) {
                       return std::array<int, 4>{10, 10, 810, 690};
                   })},
        {"100,000 arrows beyond the page",
         ArrowStep("off", 100000,
                   [](int i) {
                       return std::array<int, 4>{900 + i % 50, 0, 9999, 9999};
                   })},
    };
    QStringList steps;
    for (const Case& c : cases)
        steps.append(c.line);
    if (!folder.mkpath(QStringLiteral("amrel_img/top")) ||
        !folder.mkpath(QStringLiteral("amrel_img/arrows")) ||
        !WriteList(folder.filePath(QStringLiteral("Stepview.csv")),
                   {QStringLiteral("00 top,top"), QStringLiteral("01 arrows,arrows")}) ||
        !WriteList(folder.filePath(QStringLiteral("amrel_img/top/index.csv")),
                   {QStringLiteral("top,")}) ||
        !WriteList(folder.filePath(QStringLiteral("amrel_img/arrows/index.csv")), steps)) {
        std::fprintf(stderr, "the benchmark folder could not be prepared\n");
        return 1;
    }
    // --small: the window-sized picture only.
    std::vector<QSize> sizes = {QSize(820, 700), QSize(2460, 2100)};
    if (argc > 1 && QByteArray(argv[1]) == "--small")
        sizes.resize(1);
    for (int i = 0; i < static_cast<int>(cases.size()); ++i) {
        for (const QSize size : sizes) {
            const double ms = TimePage(dir.path(), i, 5, size);
            if (ms < 0) {
                std::fprintf(stderr, "step %d could not be drawn\n", i);
                return 1;
            }
            std::printf("%-55s %4d x %4d: %9.1f ms per page\n", cases[i].name, size.width(),
                        size.height(), ms);
        }
    }
    return 0;
}
