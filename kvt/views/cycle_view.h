#pragma once
// The movement path list window ("運動経路一覧") and what it shares with the velocity cycle
// window: thumbnails of every cycle with their validity tick boxes and paging, the validity
// commands and the revalidation they start, printing with preview, and the cycle value list
// in the dialog bar on the right. The path list adds the enlarged paths on a millimetre grid
// (or the mean with standard-deviation crosses) and a measuring tool. Drawing is
// DrawCycleScreen / DrawCyclePage.

#include "framework/bars.h"
#include "framework/frame.h"
#include "framework/view.h"
#include "kvt/document/cycle_values.h"
#include "kvt/views/cycle_draw.h"

#include <QImage>

#include <functional>
#include <vector>

class CCyrcleValueDlg;
class CKVTDoc;
class IAnalysisViews;
class QToolBar;

namespace cycleid {
inline constexpr int kTemplate = 130;
inline constexpr int kToolBar = 147;
inline constexpr int kContextMenu = 148;
inline constexpr int kStrToolBar = 196;
inline constexpr int kStrTitle = 197;
inline constexpr int kCmdPrint = 32804;
inline constexpr int kCmdAllValid = 32795;
inline constexpr int kCmdAllInvalid = 32796;
inline constexpr int kCmdVelocity = 32828;
inline constexpr int kCmdPathList = 32786;
inline constexpr int kCmdSdMode = 32827;
inline constexpr int kCmdShowSelected = 32801;
inline constexpr int kCmdShowValid = 32802;
inline constexpr int kCmdShowMean = 32803;
} // namespace cycleid

// What every window with the cycle thumbnails shares (the analysis windows and the
// horizontal ones): the state, the screen layout, off-screen painting, the context menu of
// the thumbnail half, the show commands, the thumbnail hit test and printing with preview.
class CThumbViewBase : public fw::View {
    Q_OBJECT
public:
    explicit CThumbViewBase(fw::Document* doc);

    CycleViewState& State() { return m_state; }
    const CycleViewState& State() const { return m_state; }
    CycleScreenLayout Layout() const;
    // The client area as it is painted.
    QImage Render() const;
    void Print();
    void Preview();

    bool OnPreparePrinting(fw::PrintInfo& info) override;
    void OnPrint(QPainter& dc, fw::PrintInfo& info) override;
    // The measuring tool's length as shown ("" when none is shown).
    const QString& TipText() const { return m_strTip; }

protected:
    // The measuring tool of the path panel. A left press at `p` inside it starts a line
    // (true; the view takes the mouse); a move with the left button draws the line to the
    // pointer and shows its length at `pixelsPerMM` (none when 0); the left release ends it.
    bool StartMeasure(const QPoint& p);
    void MoveMeasure(QMouseEvent* event, double pixelsPerMM);
    void EndMeasure(QMouseEvent* event);

    // Whether the view has a document to draw (black otherwise).
    virtual bool HasData() const = 0;
    // The client area and the printed page of the window.
    virtual void DrawScreen(QPainter& dc) const = 0;
    virtual void DrawPage(QPainter& dc, const QSize& printable) const = 0;
    // The print job's document name.
    virtual QString JobName() const { return QStringLiteral("KVT Print"); }
    // The thumbnail of cycle i (of `count`) under `p` is selected and its index returned,
    // with `inBand` telling whether the press was in its label band (the validity box);
    // a press on a paging button pages. -1 when no thumbnail was hit.
    int HitThumbnail(const QPoint& p, int count, bool* inBand);
    // The show commands. `sdDisables`: the view has the SD mode (its command toggles it),
    // which disables the valid and selected ones.
    void BindCommonCommands(bool sdDisables);

    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    CycleViewState m_state;

private:
    QString m_strTip;
};

// What the path list and the velocity windows share. From the first update on the view
// follows every change of its document (OnDocumentChanged).
class CCycleViewBase : public CThumbViewBase {
    Q_OBJECT
public:
    explicit CCycleViewBase(fw::Document* doc);
    ~CCycleViewBase() override;

    CycleDrawData DrawData() const;
    // Every cycle valid or invalid; the document takes the means anew.
    void SetAllValid(bool valid);

protected:
    CKVTDoc* Core() const;
    IAnalysisViews* Views() const;
    bool HasData() const override { return Core() != nullptr; }
    // A left press in the thumbnail panel: select, flip validity in the label band, page.
    void ThumbnailClick(const QPoint& p);

    // Starts following the document's changes.
    void FollowDocument();
    // The document changed (DocChange bits): a selection or page beyond the cycles goes
    // back to the first, and the view is redrawn.
    virtual void OnDocumentChanged(unsigned what);
    CCyrcleValueDlg* FrameValueList() const;
    // The frame's value list after a change: made anew for new cycles, refreshed for a new
    // scale or frame rate and for validity changes.
    void RefreshValueList(unsigned what);

private:
    QMetaObject::Connection m_coreConnection;
};

class CCycleView : public CCycleViewBase {
    Q_OBJECT
public:
    explicit CCycleView(fw::Document* doc);

    // Analyses a document without cycles, titles the frame and fills its value list.
    void OnInitialUpdate() override;

    double DrawScale() const { return m_dDrawScale; }
    // The value list's row selection.
    void SetSdRow(int row);

protected:
    // The value list follows too; new cycles drop the old standard deviations.
    void OnDocumentChanged(unsigned what) override;
    void DrawScreen(QPainter& dc) const override;
    void DrawPage(QPainter& dc, const QSize& printable) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    mutable double m_dDrawScale = 0;
};

// A frame with the window's toolbar and the cycle value list in a dialog bar on the right.
class CCycleFrameBase : public fw::ChildFrame {
    Q_OBJECT
public:
    CCycleFrameBase(fw::MainFrame* main, fw::Document* doc, int templateId, CycleValueMode mode);

    bool OnCreate() override;
    CCyrcleValueDlg* ValueList() const { return m_pValues; }

    // How the program decorates toolbars (pictures); none by default.
    static void SetToolBarDecorator(std::function<void(QToolBar*)> decorate);
    static void DecorateToolBar(QToolBar* bar);
    // The toolbar `barId` of `frame`: `buttons`, a separator and print preview, captioned
    // with string `captions` and "印刷プレビュー", with tips and the program's decoration.
    // Null when it cannot be made (also without a main window).
    static QToolBar* AddWindowToolBar(fw::ChildFrame* frame, int barId, int captions,
                                      std::vector<fw::ToolButton> buttons);

protected:
    virtual int ToolBarId() const = 0;
    virtual int ToolBarCaptions() const = 0;
    virtual std::vector<fw::ToolButton> ToolBarButtons() const = 0;

private:
    CycleValueMode m_mode;
    CCyrcleValueDlg* m_pValues = nullptr;
};

class CCycleFrame : public CCycleFrameBase {
    Q_OBJECT
public:
    CCycleFrame(fw::MainFrame* main, fw::Document* doc);
    CCycleView* CycleView() const;

protected:
    int ToolBarId() const override { return cycleid::kToolBar; }
    int ToolBarCaptions() const override { return cycleid::kStrToolBar; }
    std::vector<fw::ToolButton> ToolBarButtons() const override;
};
