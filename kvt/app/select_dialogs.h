#pragma once
// The start-up selection dialogs: the plane of a new analysis (dialog 186) and the
// combined operation for a start without a movie (dialog 187). Both check their first
// choice, raise their owner when they open, and end with status 2 on OK and 0 on Cancel
// or the close box; the caller goes on only after OK with status 2.

#include <QDialog>

#include <cstdint>
#include <vector>

class QButtonGroup;

class CSelectDlgBase : public QDialog {
    Q_OBJECT
public:
    int Selection() const { return m_nSelection; }
    int Status() const { return m_nStatus; }
    // Chooses the radio button of `value` as a click would.
    void Choose(int value);

    void accept() override;
    void reject() override;

protected:
    struct Choice {
        int controlId;
        const char* text;
        bool visible;
    };
    CSelectDlgBase(int dialogId, const QString& title, const QString& group,
                   const std::vector<Choice>& choices, QWidget* owner);
    // Stores the confirmed selection where the caller keeps it.
    virtual void Commit(int selection) = 0;

    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* m_pGroup;
    int m_nSelection = 0;
    int m_nStatus = 2;
};

// "顎運動解析": 前頭面 (0), 矢状面 (1), 水平面 (2); OK stores the plane in `direction`.
class CNewOperationSelect : public CSelectDlgBase {
    Q_OBJECT
public:
    CNewOperationSelect(uint8_t& direction, QWidget* owner);

protected:
    void Commit(int selection) override;

private:
    uint8_t& m_direction;
};

// "処理選択": ３Ｄデータ作成 (0), 水平面データ作成 (1), 解析データの比較 (2), and the hidden
// 組み合わせ (3); OK stores the choice in `choice`.
class CNewCombinationSelectDlg : public CSelectDlgBase {
    Q_OBJECT
public:
    CNewCombinationSelectDlg(int32_t& choice, QWidget* owner);

protected:
    void Commit(int selection) override;

private:
    int32_t& m_choice;
};
