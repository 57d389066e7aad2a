#pragma once
// The two windows of a horizontal-plane document: the path window (thumbnails with
// validity boxes, the enlarged paths or the mean with standard-deviation crosses, a
// measuring tool, the date and comment bar and the horizontal value list) and the velocity
// window (velocity curves beside dot thumbnails, its value list in velocity mode); both
// print one landscape page with a preview. Drawing is horz_draw.h. The windows change the
// document only through its operations and follow every change it announces, whichever
// window made it.

#include "framework/frame.h"
#include "framework/view.h"
#include "kvt/horizontal/views/horz_draw.h"
#include "kvt/views/cycle_value_dlg.h"
#include "kvt/views/cycle_view.h"

#include <QImage>
#include <QWidget>

#include <functional>

class CEditEx;
class QDateEdit;
class QToolBar;

namespace horzviewid {
inline constexpr int kTemplate = 176;
inline constexpr int kVelocityTemplate = 155;
inline constexpr int kToolBar = 175;
inline constexpr int kVelocityToolBar = 167;
inline constexpr int kStrToolBar = 221;
inline constexpr int kStrVelocityToolBar = 247;
inline constexpr int kStrNewTitle = 220; // "水平面:新規解析"
inline constexpr int kDateBar = 103;     // the dialog bar at the top
inline constexpr int kDateDialog = 175;
inline constexpr int kDatePicker = 1050;
inline constexpr int kComment = 1045;
inline constexpr int kCmdSave = 32799;
inline constexpr int kCmdPrint = 32804;
inline constexpr int kCmdAllValid = 32795;
inline constexpr int kCmdAllInvalid = 32796;
inline constexpr int kCmdVelocity = 32828;
inline constexpr int kCmdPathList = 32786;
inline constexpr int kCmdSdMode = 32827;
inline constexpr int kCmdShowSelected = 32801;
inline constexpr int kCmdShowValid = 32802;
inline constexpr int kCmdShowMean = 32803;
} // namespace horzviewid

// What the windows need of the program's horizontal document.
class IHorizontalViews {
public:
    virtual ~IHorizontalViews() = default;
    virtual CHorzDoc& Horz() = 0;
    // Calls `changed` with the DocChange bits of every change of the document from now on,
    // as long as `receiver` lives.
    virtual void ListenToChanges(QObject* receiver, std::function<void(unsigned)> changed) = 0;
};

// The horizontal value list: the cycle value list's dialog with the horizontal numbers.
class CHorzValueDlg : public CCyrcleValueDlg {
    Q_OBJECT
public:
    CHorzValueDlg(CycleValueMode mode, CHorzDoc* doc, QWidget* parent = nullptr);
    // Other data in the document: the lists start again with their rows for it and are
    // filled.
    void Reset();

private:
    // Fresh lists whose refresh reads the document.
    void UseDocument();

    CycleValueMode m_mode;
    CHorzDoc* m_pDoc;
};

// "撮影日" and "コメント" of the path window; every edit goes into the document at once.
class CHorzDateBarDlg : public QWidget {
    Q_OBJECT
public:
    explicit CHorzDateBarDlg(QWidget* parent = nullptr);
    // The document the bar edits (none: changes go nowhere).
    void SetOwner(fw::Document* doc) { m_pOwner = doc; }
    // Shows `date` ("%Y%m%d", at least 8 characters) and `comment` without editing; a
    // control already showing its value is left alone (the comment keeps its cursor).
    void SetData(const std::string& date, const std::string& comment);
    QDateEdit* DatePicker() const { return m_pDate; }
    CEditEx* CommentEdit() const { return m_pComment; }

private:
    void DateChanged();
    void CommentChanged();
    CHorzDoc* Doc() const;

    fw::Document* m_pOwner = nullptr;
    QDateEdit* m_pDate;
    CEditEx* m_pComment;
    bool m_bFilling = false;
};

// What both views share: the document, its page data and listening to its changes.
class CHorzViewBase : public CThumbViewBase {
    Q_OBJECT
public:
    explicit CHorzViewBase(fw::Document* doc);

    // Every cycle valid or invalid (全有効 / 全無効); the document tells both windows.
    void SetAllValid(bool valid);

protected:
    CHorzDoc* Horz() const;
    ViewColours Colours() const;
    CyclePageHeader PageHeader() const;
    bool HasData() const override { return Horz() != nullptr; }
    // The hit thumbnail (selected; its validity flipped in the document when the press was
    // in its label band), or a paging button; returns whether a thumbnail was hit.
    bool ThumbnailClick(const QPoint& p);
    // From now on (once) the view hears of every change of the document.
    void Listen();
    // The document changed (DocChange bits): the view refreshes what depends on it.
    virtual void OnDocumentChanged(unsigned what) = 0;
    // After other data: a selected cycle or a first thumbnail beyond the cycles goes back
    // to the first.
    void KeepSelectionInRange();

private:
    bool m_bListening = false;
};

class CHorzView : public CHorzViewBase {
    Q_OBJECT
public:
    explicit CHorzView(fw::Document* doc);
    ~CHorzView() override;

    // Title, value list; no analysis is run. From then on the view follows the document.
    void OnInitialUpdate() override;
    // The document changed (saved, settings): title again, repaint.
    void OnUpdate(fw::View* sender) override;
    // The title of a new or saved document (the age at the shooting date), with the date
    // bar showing the document's date and comment.
    void UpdateTitle();

    void SetSdRow(int row);
    double DrawScale() const;

protected:
    void DrawPage(QPainter& dc, const QSize& printable) const override;
    void DrawScreen(QPainter& dc) const override;
    // Flags: the value list; identity: title and date bar; other data: all of it.
    void OnDocumentChanged(unsigned what) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class CHorzTimeView : public CHorzViewBase {
    Q_OBJECT
public:
    explicit CHorzTimeView(fw::Document* doc);
    ~CHorzTimeView() override;

    // Axis ranges and the value list; from then on the view follows the document.
    void OnInitialUpdate() override;
    const VelocityRanges& Ranges() const { return m_ranges; }

protected:
    void DrawPage(QPainter& dc, const QSize& printable) const override;
    void DrawScreen(QPainter& dc) const override;
    // Flags: the value list; other data: the axis ranges and the value list's rows too.
    void OnDocumentChanged(unsigned what) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    VelocityRanges m_ranges;
};

// The path window's frame: toolbar 175, the date bar at the top, the value list on the right.
class CHorzFrame : public fw::ChildFrame {
    Q_OBJECT
public:
    CHorzFrame(fw::MainFrame* main, fw::Document* doc);
    bool OnCreate() override;
    CHorzView* PathView() const;
    CHorzValueDlg* ValueList() const { return m_pValues; }
    CHorzDateBarDlg* DateBar() const { return m_pDateBar; }

protected:
    // The velocity window goes first.
    void OnClosing() override;

private:
    CHorzValueDlg* m_pValues = nullptr;
    CHorzDateBarDlg* m_pDateBar = nullptr;
};

// The velocity window's frame: toolbar 167 and the value list in velocity mode.
class CHorzTimeFrame : public fw::ChildFrame {
    Q_OBJECT
public:
    CHorzTimeFrame(fw::MainFrame* main, fw::Document* doc);
    bool OnCreate() override;
    CHorzTimeView* VelocityView() const;
    CHorzValueDlg* ValueList() const { return m_pValues; }

private:
    CHorzValueDlg* m_pValues = nullptr;
};
