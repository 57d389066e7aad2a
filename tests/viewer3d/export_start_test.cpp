// The analysis program's side of the 3-D chain: a 3-D data set that cannot be written is
// named in a message before the program ends, and the viewer is not started on nothing.

#include "tests/kvt/app/suite_fixture.h"
#include "tests/kvt/horizontal/horz_fixture.h"

#include "kvt/app/select_dialogs.h"
#include "kvt/appcore/strings.h"
#include "kvt/horizontal/ui/new_horz_dlg.h"
#include "outside/qn_widgets.h"
#include "outside/qntools.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// The application with its 3-D export open to the test.
class ExportApp : public CKVTApp {
public:
    using CKVTApp::CKVTApp;
    using CKVTApp::Create3DData;
};

class ThreeDExport : public SuiteTest {
protected:
    void SetUp() override {
        SuiteTest::SetUp();
        AddPatient("19900412");
        const std::string folder = m_dbDir + "Mova/" + kPatient + "/";
        fs::create_directories(folder);
        JawMotion front;
        front.cycles = 3;
        JawMotion side = front;
        side.sagittal = true;
        WriteJawAnalysis(folder + "0000000001.kvt", front, 4, {1, 1, 1}, "20240105");
        WriteJawAnalysis(folder + "0000000002.kvt", side, 4, {1, 1, 1}, "20240105");
        AddAnalysisRecord("0000000001", "0", kPhoto, "20240105", "front");
        AddAnalysisRecord("0000000002", "1", kPhoto, "20240105", "side");
    }

    // Starts the program for the patient (the operation dialog closed), then runs the 3-D
    // export of the only frontal and sagittal analysis with `tmpDir` as temporary folder.
    void ExportWith(const std::string& tmpDir) {
        static int counter = 0;
        m_app.reset();
        Settle();
        auto app = std::make_unique<ExportApp>(CProfile(CQNTools::GetProfilePath()));
        app->SetListenerName(QStringLiteral("velvix-export-test-%1-%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(counter++));
        app->SetLauncher([this](const QString& program, const QStringList& args) {
            m_launched.emplace_back(program, args);
            return true;
        });
        OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) { dlg->reject(); });
        EXPECT_FALSE(app->InitInstance({QString::fromLatin1(kPatient)}));
        app->State().m_strTmpDir = tmpDir;
        OnModal<CNewHorzDlg>([](CNewHorzDlg* dlg) {
            dlg->FrontalList()->item(0, 0)->setCheckState(Qt::Checked);
            dlg->SagittalList()->item(0, 0)->setCheckState(Qt::Checked);
            dlg->accept();
        });
        EXPECT_FALSE(app->Create3DData()) << "the program ends after the export";
        m_app = std::move(app);
    }
};

TEST_F(ThreeDExport, DataSetThatCannotBeWrittenIsNamedAndTheViewerNotStarted) {
    // A temporary folder below a plain file cannot be made: the folder is named.
    const std::string blocker = m_root + "blocker";
    std::ofstream(blocker) << "a file, not a folder";
    const std::string uncreatable = blocker + "/tmp/";
    ExportWith(uncreatable);
    EXPECT_TRUE(m_launched.empty());
    EXPECT_EQ(m_asked, std::vector<QString>{QString::fromStdString(
                           FormatResourceString(kStrTmpFolderFailed, {uncreatable}))});

    // The folder is there but takes no file (/proc): the file is named with its
    // time-stamped name and the system's reason.
    m_asked.clear();
    ExportWith("/proc/");
    EXPECT_TRUE(m_launched.empty());
    ASSERT_EQ(m_asked.size(), 1u);
    const QString pattern =
        QRegularExpression::escape(
            QString::fromStdString(FormatResourceString(kStr3DDataNotWritten, {"XFILEX", "XWHYX"})))
            .replace(QStringLiteral("XFILEX"), QStringLiteral("/proc/\\d{14}\\.qnd"))
            .replace(QStringLiteral("XWHYX"), QStringLiteral(".+"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"))
                    .match(m_asked[0])
                    .hasMatch())
        << m_asked[0].toStdString();
}

} // namespace
