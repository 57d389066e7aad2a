#pragma once
// The framework's standard print command: the view prepares the job (normally the print
// dialog), then every page in the chosen range is drawn by the view's OnPrint on the
// printer, between OnBeginPrinting and OnEndPrinting. The print dialog goes through one
// replaceable function, so tests print to PDF without a screen.

#include <QRect>
#include <QString>

#include <functional>

class QPainter;
class QPrinter;

namespace fw {

class View;

struct PrintInfo {
    QPrinter* printer = nullptr;
    // Pages the dialog may offer, and the range chosen (1 to 1 unless the user picks one).
    int minPage = 1;
    int maxPage = 1;
    int fromPage = 1;
    int toPage = 1;
    int currentPage = 1;
    // Printable area of the current page in device pixels.
    QRect pageRect;
    // A view may end the job early from OnPrint.
    bool continuePrinting = true;
};

// The printer every job of the program uses, so choices made in one dialog are kept for
// the next.
QPrinter& AppPrinter();

// Shows the print dialog for `info` (printer, page limits) and fills in the chosen range;
// false when the user cancels.
using PrintDialogRunner = std::function<bool(PrintInfo& info)>;
// Replaces the dialog; an empty function restores the standard one. Returns the previous.
PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner);
// The dialog step of a job (what a view's OnPreparePrinting calls).
bool DoPreparePrinting(PrintInfo& info);

// Runs the standard print command for `view` under the job name `docName`. Returns false
// when nothing was printed (dialog cancelled, printer could not start, a page failed).
bool PrintView(View& view, const QString& docName);

} // namespace fw
