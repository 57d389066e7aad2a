#pragma once
// The viewer's page window: draws the page the application selects, scaled into the
// client area from its top-left corner, and turns clicks, pointer moves, right-button
// swipes and the wheel into navigation. It holds the enlarged image and the highlight;
// every change of category or step (OnUpdate) ends the enlargement.

#include "framework/view.h"
#include "stepview/page_draw.h"

#include <QPoint>

class CStepviewApp;
class QPrinter;

class CStepviewView : public fw::View {
    Q_OBJECT
public:
    explicit CStepviewView(CStepviewApp& app, QWidget* parent = nullptr);

    // The category or step changed: the enlargement ends, the highlight follows the
    // pointer, the page is drawn again.
    void OnUpdate(fw::View* sender) override;

    const stepview::PageView& Page() const { return m_page; }
    // Page units → widget pixels.
    QTransform PageToWidget() const;

    // One page: the dialog (replaceable through fw::SetPrintDialogRunner), then the page
    // centred horizontally on the paper.
    bool OnPreparePrinting(fw::PrintInfo& info) override;
    void OnPrint(QPainter& painter, fw::PrintInfo& info) override;
    // The print preview of the page.
    void PrintPreview();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointF ToPage(const QPointF& widgetPoint) const;
    int HighlightAt(const QPointF& widgetPoint) const;
    void SetHighlight(int highlight);
    void RepaintHighlight(int highlight);

    CStepviewApp& m_app;
    stepview::PageView m_page;
    bool m_bSwiping = false;
    QPoint m_ptAnchor;
};
