#include "framework/view.h"

#include "framework/document.h"
#include "framework/frame.h"
#include "framework/print_job.h"

namespace fw {

View::View(Document* doc, QWidget* parent) : QWidget(parent), m_pDocument(doc) {
    // A click in the view takes the keyboard focus, so a field of a bar (a date, say) never
    // keeps it and changes with a key pressed for something else.
    setFocusPolicy(Qt::ClickFocus);
    if (doc)
        doc->AddView(this);
}

View::~View() {
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

ChildFrame* View::Frame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<ChildFrame*>(w))
            return frame;
    }
    return nullptr;
}

void View::OnUpdate(View* /*sender*/) {
    update();
}

bool View::OnPreparePrinting(PrintInfo& info) {
    return DoPreparePrinting(info);
}

} // namespace fw
