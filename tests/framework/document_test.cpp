// Documents, templates and child frames: the save question on closing the last frame,
// its three answers, and creation failures that leave nothing open.
#include "framework/ask.h"
#include "framework/doc_template.h"
#include "framework/document.h"
#include "framework/frame.h"
#include "framework/view.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A document whose creation and saving succeed or fail on demand, with a count of the save
// attempts.
class TestDoc : public fw::Document {
public:
    bool newOk = true;
    bool saveOk = true;
    int saves = 0;
    bool OnNewDocument() override { return newOk; }
    bool DoFileSave() override {
        ++saves;
        // Only a successful save clears the modified flag, so a failed one leaves the document
        // modified, as a real one would be.
        if (saveOk)
            SetModifiedFlag(false);
        return saveOk;
    }

protected:
    QString SaveQuestion() const override { return QStringLiteral("save?"); }
};

// Gives each test a main frame, a template that builds TestDoc documents, and a scripted answer to
// questions, whose texts collect in asked. The template holds a pointer to main and is declared
// after it, so it is destroyed first.
struct DocFrames : ::testing::Test {
    fw::MainFrame main;
    TestDoc* lastDoc = nullptr;
    bool nextNewOk = true;
    std::vector<QString> asked;
    int answer = fw::kIdCancel;
    fw::DocTemplate tmpl{128,
                         QStringLiteral("T"),
                         &main,
                         [this] {
                             lastDoc = new TestDoc;
                             // Set inside the factory because OpenDocumentFile returns only after
                             // OnNewDocument has given its result; a test could not change it in
                             // time.
                             lastDoc->newOk = nextNewOk;
                             return lastDoc;
                         },
                         [](fw::MainFrame* m, fw::Document* d) { return new fw::ChildFrame(m, d); },
                         [](fw::Document* d) { return new fw::View(d); }};

    void SetUp() override {
        fw::SetAnswerer([this](const QString& text, int) {
            asked.push_back(text);
            return answer;
        });
    }
    // The installed answerer captures this fixture, so it must be cleared before the fixture goes
    // away.
    void TearDown() override { fw::SetAnswerer({}); }

    // Brings pending closes and deletions to an end before a test counts windows. Deferred deletes
    // are sent explicitly because processEvents alone does not deliver them when called outside a
    // running event loop.
    static void Settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int SubWindows() const { return static_cast<int>(main.MdiArea()->subWindowList().size()); }
};

TEST_F(DocFrames, NewDocumentOpensOneActiveFrame) {
    fw::Document* doc = tmpl.OpenDocumentFile({});
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Template(), &tmpl);
    ASSERT_EQ(doc->Frames().size(), 1u);
    EXPECT_EQ(doc->Views().size(), 1u);
    EXPECT_EQ(SubWindows(), 1);
    EXPECT_EQ(main.ActiveChild(), doc->Frames().front());
    EXPECT_EQ(tmpl.Documents().size(), 1u);
}

TEST_F(DocFrames, FailedNewDocumentLeavesNothingOpen) {
    nextNewOk = false;
    EXPECT_EQ(tmpl.OpenDocumentFile({}), nullptr);
    Settle();
    EXPECT_EQ(SubWindows(), 0);
    EXPECT_TRUE(tmpl.Documents().empty());
}

TEST_F(DocFrames, ClosingTheLastFrameOfAModifiedDocumentAsksOnce) {
    struct Case {
        int answer;
        bool saveOk;
        bool closes;
        int saves;
    };
    // Cancel keeps the document open, No closes it without saving, and Yes closes it only if the
    // save succeeds: the last row tries once, fails and stays open.
    const Case cases[] = {
        {fw::kIdCancel, true, false, 0},
        {fw::kIdNo, true, true, 0},
        {fw::kIdYes, true, true, 1},
        {fw::kIdYes, false, false, 1},
    };
    for (const Case& c : cases) {
        // Adding saveOk gives the two Yes rows different trace numbers.
        SCOPED_TRACE(c.answer * 10 + c.saveOk);
        asked.clear();
        answer = c.answer;
        TestDoc* doc = static_cast<TestDoc*>(tmpl.OpenDocumentFile({}));
        ASSERT_NE(doc, nullptr);
        doc->saveOk = c.saveOk;
        doc->SetModifiedFlag();
        // Becomes null when the document is destroyed, which is how the test tells a real close
        // from a refused one.
        QPointer<fw::Document> alive(doc);
        doc->Frames().front()->SubWindow()->close();
        // Read before Settle, which may delete the document; if it is already gone, the expected
        // count is used so that doc is not dereferenced.
        const int saves = alive ? doc->saves : c.saves;
        Settle();
        EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("save?")});
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(alive.isNull(), c.closes);
        EXPECT_EQ(SubWindows(), c.closes ? 0 : 1);
        // A refused close leaves the document open, so it is marked unmodified and closed here;
        // otherwise its sub-window would be counted in the next row.
        if (alive) {
            doc->SetModifiedFlag(false);
            doc->CloseAllFrames();
            Settle();
        }
        EXPECT_EQ(SubWindows(), 0);
    }
}

TEST_F(DocFrames, OnlyTheLastFrameAsksAndAnUnmodifiedDocumentClosesSilently) {
    fw::Document* doc = tmpl.OpenDocumentFile({});
    ASSERT_NE(doc, nullptr);
    // With two frames on one document, closing the first must not ask even though the document is
    // modified, since the other frame still shows it.
    fw::ChildFrame* second = tmpl.CreateNewFrame(doc);
    ASSERT_NE(second, nullptr);
    tmpl.InitialUpdateFrame(second, doc);
    doc->SetModifiedFlag();
    answer = fw::kIdNo;

    // Closing the frame itself (not its sub-window) takes the sub-window along.
    second->close();
    Settle();
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(doc->Frames().size(), 1u);
    EXPECT_EQ(SubWindows(), 1);

    // Now the last frame goes, and with the flag cleared it must close and destroy the document
    // without a question.
    doc->SetModifiedFlag(false);
    QPointer<fw::Document> alive(doc);
    doc->Frames().front()->SubWindow()->close();
    Settle();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(alive.isNull());
}

TEST_F(DocFrames, DocManagerStopsAtTheFirstCancel) {
    fw::DocManager manager;
    // The manager takes ownership of this template, which is separate from the fixture's tmpl, so
    // registered is valid only as long as manager lives.
    fw::DocTemplate* registered = manager.AddTemplate(std::make_unique<fw::DocTemplate>(
        128, QStringLiteral("T"), &main, [] { return new TestDoc; },
        [](fw::MainFrame* m, fw::Document* d) { return new fw::ChildFrame(m, d); },
        [](fw::Document* d) { return new fw::View(d); }));
    fw::Document* a = registered->OpenDocumentFile({});
    fw::Document* b = registered->OpenDocumentFile({});
    a->SetModifiedFlag();
    b->SetModifiedFlag();
    answer = fw::kIdCancel;
    EXPECT_FALSE(manager.SaveAllModified());
    // Both documents are modified, but the first Cancel ends the round, so the second is not asked
    // about.
    EXPECT_EQ(asked.size(), 1u);

    answer = fw::kIdNo;
    asked.clear();
    EXPECT_TRUE(manager.SaveAllModified());
    // No lets the round go on, so this time both documents are asked about and the result is true.
    EXPECT_EQ(asked.size(), 2u);
    manager.CloseAllDocuments();
    Settle();
    EXPECT_TRUE(manager.Documents().empty());
    EXPECT_EQ(SubWindows(), 0);
}

} // namespace
