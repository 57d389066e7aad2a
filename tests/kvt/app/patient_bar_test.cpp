// The patient bar: filling from the patient record and the first step of saving.
#include "suite_fixture.h"

#include "framework/controls.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/patient_bar.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/appcore/strings.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>
#include <fstream>

namespace {

using namespace kvtid;
using PatientBar = SuiteTest;

QString Text(const QWidget* root, int id) {
    auto* edit = fw::FindControl<QLineEdit>(root, id);
    return edit ? edit->text() : QStringLiteral("<none>");
}

TEST_F(PatientBar, ShowsThePatientAndLeavesAMissingBirthDateEmpty) {
    for (const char* birth : {"19900412", ""}) {
        SCOPED_TRACE(birth);
        AddPatient(birth);
        OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) {
            dlg->Choose(3);
            dlg->accept();
        });
        ASSERT_TRUE(Start(kPatient));
        const CPatientInfoDlg* bar = m_app->MainFrame()->PatientBar();
        EXPECT_EQ(Text(bar, kCtlRegNo), QString::fromLatin1(kPatient));
        EXPECT_EQ(Text(bar, kCtlName), QStringLiteral("見本 花子"));
        EXPECT_EQ(Text(bar, kCtlKana), QStringLiteral("ミホン ハナコ"));
        EXPECT_EQ(Text(bar, kCtlPatientId), QStringLiteral("DEMO-1"));
        EXPECT_TRUE(fw::FindControl<QRadioButton>(bar, kCtlFemale)->isChecked());
        EXPECT_FALSE(fw::FindControl<QRadioButton>(bar, kCtlFemale)->isEnabled());
        EXPECT_EQ(fw::FindControl<QPlainTextEdit>(bar, kCtlPatientComment)->toPlainText(),
                  QStringLiteral("test patient"));
        const bool hasDate = *birth != '\0';
        EXPECT_EQ(Text(bar, kCtlBirthYear), hasDate ? QStringLiteral("1990") : QString());
        EXPECT_EQ(Text(bar, kCtlBirthMonth), hasDate ? QStringLiteral("04") : QString());
        EXPECT_EQ(Text(bar, kCtlBirthDay), hasDate ? QStringLiteral("12") : QString());
        EXPECT_TRUE(fw::FindControl<QLineEdit>(bar, kCtlName)->isReadOnly());
        EXPECT_EQ(bar->Fields().m_strBirthDate, hasDate ? "19900412" : "");
    }
}

// However tall the bar, its fields stay one under the other: the name, the birth date and
// the comment keep the spacing they have at the bar's own height.
TEST_F(PatientBar, FieldsStayTogetherWhenTheBarGrowsTall) {
    CKvtAppState state{CProfile(m_root + "settings/kvt.ini")};
    CPatientInfoDlg bar(state);
    auto gaps = [&](int height) {
        bar.resize(260, height);
        bar.show();
        Settle();
        const auto top = [&](int id) {
            const QWidget* w = fw::FindControl<QWidget>(&bar, id);
            return w ? w->mapTo(&bar, QPoint(0, 0)).y() : -1;
        };
        return std::vector<int>{top(kCtlBirthYear) - top(kCtlName),
                                top(kCtlPatientComment) - top(kCtlBirthYear)};
    };
    const std::vector<int> compact = gaps(bar.sizeHint().height());
    EXPECT_EQ(gaps(1000), compact);
}

TEST_F(PatientBar, SavingWithoutADataRootShowsMessage233OnceAndKeepsTheFields) {
    AddPatient("19900412");
    AddMovie();
    // "Mova" is a file, so the analysis root cannot be created; the database still opens.
    std::ofstream(m_dbDir + "Mova") << "not a folder";
    OnModal<CNewOperationSelect>([](CNewOperationSelect* dlg) { dlg->accept(); });
    ASSERT_TRUE(Start(std::string(kPatient) + kPhoto));
    ASSERT_EQ(m_app->AnalysisDocuments().size(), 1u);

    // The bar shows other values than the application holds.
    const PatientFields before = m_app->State().m_patient;
    fw::FindControl<QLineEdit>(m_app->MainFrame()->PatientBar(), kCtlName)->setText("changed");

    m_app->MainFrame()->Commands().Trigger(kCmdSave);
    const QString message = QString::fromStdString(LoadResourceString(kStrDataFolderFailed));
    EXPECT_EQ(std::count(m_asked.begin(), m_asked.end(), message), 1);
    EXPECT_EQ(m_app->State().m_patient, before);
    EXPECT_TRUE(m_app->AnalysisDocuments()[0]->IsModified());

    // The bar's own apply step behaves the same way.
    m_asked.clear();
    EXPECT_FALSE(m_app->MainFrame()->PatientBar()->ApplyToApp());
    EXPECT_EQ(m_asked, std::vector<QString>{message});
    EXPECT_EQ(m_app->State().m_patient, before);
    m_app->AnalysisDocuments()[0]->SetModifiedFlag(false);
}

} // namespace
