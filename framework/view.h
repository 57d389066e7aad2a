#pragma once
// View base: a widget showing one document inside a child frame.

#include "framework/command.h"
#include "framework/document.h"

#include <QPointer>
#include <QWidget>

class QPainter;

namespace fw {

class ChildFrame;
class Document;
struct PrintInfo;

class View : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    // Registers the view with `doc` (which may be null for a view without document).
    explicit View(Document* doc, QWidget* parent = nullptr);
    ~View() override;

    // Null once the document is gone.
    Document* GetDocument() const { return m_pDocument.data(); }
    // The child frame around the view, null before it is placed in one.
    ChildFrame* Frame() const;

    // Called once after the document was created or read; the default calls OnUpdate.
    virtual void OnInitialUpdate() { OnUpdate(nullptr); }
    // The document changed; the default repaints.
    virtual void OnUpdate(View* sender);

    // Printing (print_job.h). Preparing shows the print dialog by default; false cancels
    // the job. OnPrint draws page `info.currentPage` into `info.pageRect`.
    virtual bool OnPreparePrinting(PrintInfo& info);
    virtual void OnBeginPrinting(QPainter& /*painter*/, PrintInfo& /*info*/) {}
    virtual void OnPrint(QPainter& /*painter*/, PrintInfo& /*info*/) {}
    virtual void OnEndPrinting(QPainter& /*painter*/, PrintInfo& /*info*/) {}

private:
    QPointer<Document> m_pDocument;
};

} // namespace fw
