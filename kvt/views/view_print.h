#pragma once
// Printing of the analysis views: one A4 landscape page under the job name "KVT Print",
// through the framework's print job, and its preview. A view hands in the routine that
// draws its page on a printable area of a given size in device pixels; the window, the
// preview and the headless printing all draw with it.

#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QPageLayout;
class QPrinter;
class QWidget;

namespace fw {
class View;
}

using PageDrawer = std::function<void(QPainter& dc, const QSize& printable)>;

// Resolution the pages are drawn at.
inline constexpr int kAnalysisPageDpi = 600;

// The page set-up every analysis view prints with: A4, landscape.
QPageLayout AnalysisPageLayout();
// Applies it to `printer` (the printer's own copies and collation stay as chosen).
void SetUpAnalysisPrinter(QPrinter& printer);

// The print command of `view`: wait cursor, the page set-up, the print dialog for page 1
// only, then the view's OnPrint draws the page. Returns whether the page was printed.
bool PrintAnalysisPage(fw::View& view, const QString& jobName = QStringLiteral("KVT Print"));

// The print preview of the page, modal over `parent`. Tests may replace how the preview
// dialog is shown (they get it before it runs and return instead of running it).
void ShowAnalysisPreview(QWidget* parent, PageDrawer draw);
using PreviewRunner = std::function<void(class QPrintPreviewDialog& dialog)>;
PreviewRunner SetPreviewRunner(PreviewRunner runner);

// Draws the page into `printer` already set up (a PDF file, say); false when it cannot start.
bool PrintPageTo(QPrinter& printer, const PageDrawer& draw);
