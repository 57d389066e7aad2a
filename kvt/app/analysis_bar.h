#pragma once
// The analysis bar (dialog 152, in dialog bar 103 of an analysis window): plane, shooting
// date ("撮影日") and comment of the window's document. A user's change goes straight into
// the document, which marks itself modified; values the program shows do not. The frame
// shows the document's values again whenever they change. Enter and Escape end in the bar
// (it never closes).

#include <QWidget>

#include <cstdint>
#include <string>

class CChildFrame;
class CEditEx;
class QComboBox;
class QDateEdit;

class CChildDlgBar : public QWidget {
    Q_OBJECT
public:
    explicit CChildDlgBar(CChildFrame* frame, QWidget* parent = nullptr);

    CChildFrame* Frame() const { return m_pFrame; }

    // Shows values without marking anything modified.
    void ShowPlane(int direction);
    // `date` as "%Y%m%d" (year = characters 1-4, month 5-6, day the last two); ignored
    // when 7 characters or shorter, or not a date.
    void ShowDate(const std::string& date);
    void ShowComment(const std::string& comment);

    // The picked date as "%Y%m%d" and the comment text.
    std::string DateText() const;
    std::string CommentText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnPlaneChanged(int index);
    void OnDateChanged();
    void OnCommentEdited(const QString& text);

    CChildFrame* m_pFrame;
    QComboBox* m_pPlane;
    QDateEdit* m_pDate;
    CEditEx* m_pComment;
};
