#pragma once
// Further windows on an analysis (path list 130, velocity 155, path graph 157) and the
// horizontal velocity window: a plain child frame with a view that names the window.
// They stand in until the cycle, velocity and graph views exist.

#include "framework/frame.h"
#include "framework/view.h"

class CStandInView : public fw::View {
    Q_OBJECT
public:
    CStandInView(fw::Document* doc, QString caption);
    const QString& Caption() const { return m_strCaption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strCaption;
};

class CStandInFrame : public fw::ChildFrame {
    Q_OBJECT
public:
    CStandInFrame(fw::MainFrame* main, fw::Document* doc, int templateId);
    int TemplateId() const { return m_nTemplateId; }

private:
    int m_nTemplateId;
};
