/*
 * Runs a view's print job from the page choice to the last page. PrintView has the view prepare
 * the job, opens a painter on the printer, then calls the view for each page between its begin and
 * end hooks. DoPreparePrinting gets the page range from the installed runner, or from the standard
 * dialog when none is set, and clamps it.
 */
#include "framework/print_job.h"

#include "framework/view.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace fw {

namespace {

PrintDialogRunner& Runner() {
    static PrintDialogRunner runner;
    return runner;
}

bool StandardDialog(PrintInfo& info) {
    QPrinter& printer = *info.printer;
    // The default printer is shared between jobs, so a range left by an earlier one is cleared
    // first.
    printer.setFromTo(0, 0);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setMinMax(info.minPage, info.maxPage);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, info.maxPage > info.minPage);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        info.fromPage = printer.fromPage();
        info.toPage = printer.toPage();
    }
    return true;
}

// Owned by the application object, so the printer goes before the application does.
class PrinterHolder : public QObject {
public:
    using QObject::QObject;
    QPrinter printer{QPrinter::HighResolution};
};

} // namespace

QPrinter& AppPrinter() {
    static QPointer<PrinterHolder> holder;
    // The QPointer turns null when the application deletes the holder, so a later call makes a new
    // one.
    if (!holder)
        holder = new PrinterHolder(QCoreApplication::instance());
    return holder->printer;
}

PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner) {
    PrintDialogRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}

bool DoPreparePrinting(PrintInfo& info) {
    if (!info.printer)
        info.printer = &AppPrinter();
    const bool ok = Runner() ? Runner()(info) : StandardDialog(info);
    if (!ok)
        return false;
    // With pages 1 to 5, a request for 3 to 9 becomes 3 to 5; 7 to 9 becomes 7 to 5, which is
    // empty and returns false.
    info.fromPage = std::max(info.fromPage, info.minPage);
    info.toPage = std::min(std::max(info.toPage, info.fromPage), info.maxPage);
    return info.fromPage <= info.toPage;
}

bool PrintView(View& view, const QString& docName) {
    PrintInfo info;
    info.printer = &AppPrinter();
    if (!view.OnPreparePrinting(info))
        return false;
    QPrinter& printer = *info.printer;
    printer.setDocName(docName);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    view.OnBeginPrinting(painter, info);
    bool ok = true;
    for (int page = info.fromPage; page <= info.toPage && info.continuePrinting; ++page) {
        // Starting the painter already opened the first page, so only later ones need newPage().
        if (page > info.fromPage && !printer.newPage()) {
            ok = false;
            break;
        }
        info.currentPage = page;
        // The painter's origin is the top left of the printable area.
        info.pageRect = QRect(0, 0, printer.width(), printer.height());
        painter.save();
        view.OnPrint(painter, info);
        painter.restore();
    }
    // Also runs after a failed page, so it pairs with OnBeginPrinting.
    view.OnEndPrinting(painter, info);
    if (!ok)
        printer.abort();
    painter.end();
    return ok;
}

} // namespace fw
