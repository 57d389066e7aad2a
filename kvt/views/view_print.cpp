/*
 * Sets up the printer shared by the application for one analysis page and sends the page to it or
 * to a preview. Both ways apply SetUpAnalysisPrinter first, because page drawers lay out in pixels
 * at that resolution.
 */
#include "kvt/views/view_print.h"

#include "framework/print_job.h"
#include "framework/view.h"
#include "framework/wait_cursor.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

// One runner for the whole program, created on first use; while it is empty, previews run as
// ordinary modal dialogs.
PreviewRunner& Runner() {
    static PreviewRunner runner;
    return runner;
}

} // namespace

QPageLayout AnalysisPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

void SetUpAnalysisPrinter(QPrinter& printer) {
    // The pages are laid out in device pixels of a 600 dpi printer (an A4 page's long side
    // is about 6754 of them), so every printer and PDF draws them at that resolution.
    printer.setResolution(kAnalysisPageDpi);
    printer.setPageLayout(AnalysisPageLayout());
    printer.setDocName(QStringLiteral("KVT Print"));
}

bool PrintPageTo(QPrinter& printer, const PageDrawer& draw) {
    QPainter dc;
    if (!dc.begin(&printer))
        return false;
    dc.setBackgroundMode(Qt::TransparentMode);
    // The size is read from the printer, so resolution and page layout must be set before this
    // call.
    draw(dc, QSize(printer.width(), printer.height()));
    return dc.end();
}

bool PrintAnalysisPage(fw::View& view, const QString& jobName) {
    fw::WaitCursor wait;
    SetUpAnalysisPrinter(fw::AppPrinter());
    return fw::PrintView(view, jobName);
}

void ShowAnalysisPreview(QWidget* parent, PageDrawer draw) {
    QPrinter& printer = fw::AppPrinter();
    SetUpAnalysisPrinter(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("印刷プレビュー"));
    // The dialog can request the page again, for instance after a layout change, so the lambda
    // keeps its own copy of draw and repaints from the start.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [draw](QPrinter* p) { PrintPageTo(*p, draw); });
    if (Runner())
        Runner()(dialog);
    else
        dialog.exec();
}

// Returns the former runner so that a test can put it back; passing an empty one restores the
// normal dialog.
PreviewRunner SetPreviewRunner(PreviewRunner runner) {
    PreviewRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}
