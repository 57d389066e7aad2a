/*
 * Runs the application from start-up to its end. InitInstance fills m_state, builds the main frame
 * and the document templates, checks the host's argument and looks up the patient, and
 * StartUpBranch then picks what to open; its result tells whether the program goes on. Documents
 * are opened through the templates, which reach back into this object for settings, movies and
 * chosen files. The order matters: the templates keep a pointer to the main frame, and the ids
 * from the command line decide the branch. Dialog choices travel to a new document through m_state
 * and the two horizontal path members.
 */
#include "kvt/app/kvt_app.h"

#include "framework/ask.h"
#include "framework/wait_cursor.h"
#include "kvt/app/about_dlg.h"
#include "kvt/app/analysis_document.h"
#include "kvt/app/app_strings.h"
#include "kvt/app/child_frame.h"
#include "kvt/app/horz_document.h"
#include "kvt/app/kvt_view.h"
#include "kvt/app/toolbar_icons.h"
#include "kvt/appcore/qt_strings.h"
#include "kvt/tracking/his_dlg.h"
#include "kvt/horizontal/views/horz_view.h"
#include "kvt/views/compare_view.h"
#include "kvt/views/cycle_view.h"
#include "kvt/views/graph_view.h"
#include "kvt/views/velocity_view.h"
#include "kvt/app/main_frame.h"
#include "kvt/app/patient_bar.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/app/splash_dlg.h"
#include "kvt/app/viewer_listener.h"
#include "kvt/appcore/analysis_lookup.h"
#include "kvt/document/record_check.h"
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/qn3d_export.h"
#include "kvt/horizontal/ui/new_horz_dlg.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/xmovie.h"
#include "outside/qn_setting_wnd.h"
#include "outside/recordlink.h"

#include <QApplication>
#include <QDir>
#include <QProcess>

#include <ctime>

using namespace kvtid;

namespace {

// Compared with the photo id of a stored analysis. A match sends StartUpBranch to the record's
// type instead of straight to the file.
constexpr const char* kNoPhoto = "0000000000";

} // namespace

// Sets the working defaults for starting the viewer and for making movies; the setters can replace
// both later. No window is made here, so MainFrame() and Popup() give null until InitInstance has
// run.
CKVTApp::CKVTApp(CProfile profile, QObject* parent)
    : QObject(parent), m_state(std::move(profile)),
      m_launch([](const QString& program, const QStringList& args) {
          // Detached, because this program ends after handing over to the viewer and the viewer
          // must outlive it.
          return QProcess::startDetached(program, args);
      }),
      m_makeMovie([] { return std::make_unique<CXMovie>(); }) {
    OnCommand(kCmdSettings, [this] { OnSettings(); });
    OnCommand(kCmdAbout, [this] { OnAbout(); });
    CCycleFrameBase::SetToolBarDecorator(SetToolbarIcons);
}

// Windows and documents have to go inside this body. They still use m_state and the templates,
// which are members and are destroyed only after the body ends.
CKVTApp::~CKVTApp() {
    delete m_pMainFrame;
    // The entries are still null when the command line was refused, and deleting null does
    // nothing.
    for (CSplashDlg* popup : m_pPopups)
        delete popup;
    // Documents go with their last frame, from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives the caller a fresh source of its own, or null when the factory is empty. A source that is
// not a CXMovie is handed on unchanged, without the database folder.
std::unique_ptr<IFrameSource> CKVTApp::MakeMovie() const {
    std::unique_ptr<IFrameSource> movie = m_makeMovie ? m_makeMovie() : nullptr;
    if (auto* xmovie = dynamic_cast<CXMovie*>(movie.get()))
        xmovie->SetDatabaseDir(m_state.m_strDbDir);
    return movie;
}

// A replacement screen answers before the document is looked at, so it also runs for a view
// without one. The built-in screen is also told whether the view has a picture.
int CKVTApp::RunTrackingScreen(CKVTView& view) {
    if (m_trackingScreen)
        return m_trackingScreen(view);
    CAnalysisDocument* doc = view.Analysis();
    if (!doc)
        return 0;
    CHisDlg screen(doc->Doc(), !view.CurrentImage().isNull(), &view);
    return screen.DoModal();
}

// Templates live in two places. Those in m_docs can create documents; those in m_ownTemplates and
// m_pHorzVelocity have an empty document factory and add further windows to a document that
// already exists. It must run after the main frame is made, because the frame pointer is copied
// into each template here.
void CKVTApp::CreateTemplates() {
    fw::MainFrame* main = m_pMainFrame;
    // Registered, in this order: analysis 128, comparison 131, horizontal 176. The last
    // opens nothing until its document exists.
    m_docs.AddTemplate(std::make_unique<fw::DocTemplate>(
        kTplAnalysis, Res(kStrAppTitle), main, [this] { return new CAnalysisDocument(*this); },
        [](fw::MainFrame* m, fw::Document* d) { return new CChildFrame(m, d); },
        [](fw::Document* d) { return new CKVTView(qobject_cast<CAnalysisDocument*>(d)); }));
    m_ownTemplates[kTplCycle] = std::make_unique<fw::DocTemplate>(
        kTplCycle, Res(kTplCycle), main, fw::DocTemplate::DocFactory{},
        [](fw::MainFrame* m, fw::Document* d) { return new CCycleFrame(m, d); },
        [](fw::Document* d) { return new CCycleView(d); });
    m_ownTemplates[kTplVelocity] = std::make_unique<fw::DocTemplate>(
        kTplVelocity, Res(kTplVelocity), main, fw::DocTemplate::DocFactory{},
        [](fw::MainFrame* m, fw::Document* d) { return new CTimeCycleFrame(m, d); },
        [](fw::Document* d) { return new CTimeCycleView(d); });
    m_docs.AddTemplate(std::make_unique<fw::DocTemplate>(
        kTplCompare, Res(compareid::kStrTitle), main,
        [this] {
            auto* doc = new CCompareCycleDoc(m_state);
            // Horizontal data files get their comparison data from the horizontal document.
            ComparisonProducers producers;
            // Captures the application rather than a copy of the state, so the producer works with
            // the settings and folders as they are when it runs.
            producers.fromHorizontal = [this](const std::string& jhd, const std::string& kvc) {
                return ProduceComparisonFromHorizontal(m_state, jhd, kvc);
            };
            doc->SetProducers(std::move(producers));
            return doc;
        },
        [](fw::MainFrame* m, fw::Document* d) { return new CCompareCycleFrame(m, d); },
        [](fw::Document* d) { return new CCompareCycleView(d); }));
    m_docs.AddTemplate(std::make_unique<fw::DocTemplate>(
        kTplHorizontal, Res(kStrTplHorizontal), main,
        [this] { return new CHorzDocument(*this); },
        [](fw::MainFrame* m, fw::Document* d) { return new CHorzFrame(m, d); },
        [](fw::Document* d) { return new CHorzView(d); }));
    // The horizontal velocity window shares resource 155.
    m_pHorzVelocity = std::make_unique<fw::DocTemplate>(
        kTplVelocity, Res(kTplVelocity), main, fw::DocTemplate::DocFactory{},
        [](fw::MainFrame* m, fw::Document* d) { return new CHorzTimeFrame(m, d); },
        [](fw::Document* d) { return new CHorzTimeView(d); });
    m_ownTemplates[kTplGraph] = std::make_unique<fw::DocTemplate>(
        kTplGraph, Res(kTplGraph), main, fw::DocTemplate::DocFactory{},
        [](fw::MainFrame* m, fw::Document* d) { return new CMGraphFrame(m, d); },
        [](fw::Document* d) { return new CMGraphView(d); });
}

// Searches the registered templates first, then the window-only ones. Null before CreateTemplates
// and for an unknown id.
fw::DocTemplate* CKVTApp::Template(int id) const {
    for (const auto& tmpl : m_docs.Templates()) {
        if (tmpl->ResourceId() == id)
            return tmpl.get();
    }
    // The map holds one template per id. That is why the second velocity template has a member of
    // its own: stored here under the same id, it would replace and destroy the first.
    auto it = m_ownTemplates.find(id);
    return it == m_ownTemplates.end() ? nullptr : it->second.get();
}

// Null for an index other than 0 or 1, and also before InitInstance has made the popups.
CSplashDlg* CKVTApp::Popup(int index) const {
    return index >= 0 && index < 2 ? m_pPopups[index] : nullptr;
}

bool CKVTApp::InitInstance(const QStringList& args) {
    // FFmpeg serves both movie routes: the QuickTime route is available when it starts.
    m_state.m_bQuickTime = InitializeMovieLibrary();
    m_state.SetProgramDir(QCoreApplication::applicationDirPath().toStdString());
    // Only the 3-D export needs the folder; it makes sure of it and says when it cannot.
    m_state.CreateTmpDir();
    m_state.ReadSettings();

    m_pMainFrame = new CMainFrame(*this);
    CreateTemplates();
    m_pMainFrame->Listener()->Listen(m_strListenerName.isEmpty() ? ViewerListenerName()
                                                                 : m_strListenerName);

    // Exactly one argument of 10, 20 or 30 characters; anything else ends at once.
    if (args.size() != 1 || !m_state.ApplyCommandLine(args.front().toStdString()))
        return false;

    // Made only after the argument was accepted, so a refused start shows no popup. StartUpBranch
    // passes them to its dialogs.
    for (auto& popup : m_pPopups) {
        popup = new CSplashDlg;
        popup->show();
    }

    // Comes before the record check below, which reads the patient's data folder.
    m_state.DeriveDataFolders();
    const CKvtAppState::LookUpResult found = m_state.LookUpPatientAndPhoto();
    if (found.patientFound) {
        m_pMainFrame->PatientBar()->RefreshFromApp();
        // A save killed between its file and its record, or a file lost, shows here.
        std::vector<RecordMismatch> mismatches;
        // A check that cannot be carried out stays silent, just like one without mismatches. The
        // warning is answered before the main window is shown.
        if (CheckPatientAnalyses(m_state.m_strDbDir, m_state.m_strPatientKey,
                                 m_state.PatientDataFolder(), mismatches) &&
            !mismatches.empty())
            fw::Ask(Q(RecordCheckReport(mismatches)), fw::kOk | fw::kIconWarning);
    }

    m_pMainFrame->ShowAtSavedPlacement();
    return StartUpBranch();
}

// Tests the ids from the most specific to the least: an analysis id opens stored data, a photo id
// alone starts a new analysis, and neither leads to the choice of combined operations. The result
// of OpenExistingAnalysis is not passed on, so the main window stays even when no file was opened.
bool CKVTApp::StartUpBranch() {
    if (!m_state.m_strAnalysisId.empty()) {
        if (m_state.m_strPhotoId != kNoPhoto) {
            OpenExistingAnalysis();
            return true;
        }
        // An analysis without a movie: horizontal data or a 3-D data set.
        CMovaDB table(m_state.m_strDbDir);
        if (table.Open(0) != kRlOk)
            return true;
        const int found = table.GetMovaData(m_state.m_strPatientKey, m_state.m_strAnalysisId);
        // A record that is not found leaves the type empty. It then matches neither case below,
        // and the program goes on with an empty main window.
        const std::string type = found == kRlOk ? table.Record().m_strType : std::string();
        // Closed before a document is opened or the viewer is started, so that the table is not
        // held open behind them.
        table.Close();
        if (type == "2") {
            OpenExistingAnalysis();
            return true;
        }
        if (type == "3") {
            StartViewerForRecord();
            return false;
        }
        return true;
    }

    if (!m_state.m_strPhotoId.empty()) {
        CNewOperationSelect dlg(m_state.m_nDirection, Popup(0));
        if (dlg.exec() != QDialog::Accepted || dlg.Status() != 2)
            return false;
        NewAnalysis();
        return true;
    }

    CNewCombinationSelectDlg dlg(m_state.m_nCombineChoice, Popup(1));
    if (dlg.exec() != QDialog::Accepted || dlg.Status() != 2)
        return false;
    // Choice 0 ends the program because the viewer takes over. Choices 1 and 2 go on only when a
    // document was opened, and another value leaves the empty main window.
    switch (m_state.m_nCombineChoice) {
    case 0:
        Create3DData();
        return false;
    case 1:
        return NewHorizontalAnalysis();
    case 2:
        return NewComparison();
    default:
        return true;
    }
}

// Builds the path from the data folder, the patient key and the analysis id: key K1 and id A7 give
// K1/A7.qnd below that folder. Whether the file exists is not checked here.
bool CKVTApp::StartViewerForRecord() {
    const QString program = Q(m_state.m_strProgramDir) + QStringLiteral("QN3DViewer");
    const QString data =
        Q(m_state.m_strMovaDir + m_state.m_strPatientKey + "/" + m_state.m_strAnalysisId + ".qnd");
    bool started = false;
    {
        fw::WaitCursor wait;
        // An empty launcher counts as a start that failed, so the user gets the message instead of
        // a program that ends silently.
        started = m_launch && m_launch(program, {data});
    }
    // The program ends either way; say so when nothing takes its place.
    if (!started) {
        fw::Ask(QString::fromStdString(
                    FormatResourceString(kStrViewerNotStarted, {program.toStdString()})),
                fw::kOk | fw::kIconWarning);
    }
    return started;
}

// Returns false on every path. An empty failure text means that the file was written, and messages
// wait until the wait cursor's block has ended.
bool CKVTApp::Create3DData() {
    CNewHorzDlg dlg(1, m_state, Popup(1));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const std::time_t now = std::time(nullptr);
    // The dialog's choice is turned round for the file: its 0 becomes 1, and another choice
    // becomes 0.
    const uint8_t method = dlg.Method() == 0 ? 1 : 0;
    QString data;
    std::string failure;
    {
        fw::WaitCursor wait;
        const Qn3dFile file =
            MakeQn3dData(m_state, dlg.ChosenFrontal(), dlg.ChosenSagittal(), method,
                         DatabaseMovieMeasure(m_state, [this] { return MakeMovie(); }));
        // The folder made at start-up may be gone, or may never have been made.
        const std::string path = Qn3dTempPath(m_state.m_strTmpDir, now);
        std::string error;
        // The folder is made sure of before the write. The chain fills either the failure text or
        // the data path, never both.
        if (!m_state.CreateTmpDir())
            failure = FormatResourceString(kStrTmpFolderFailed, {m_state.m_strTmpDir});
        else if (!WriteQn3dFile(path, file, &error))
            failure = FormatResourceString(kStr3DDataNotWritten, {path, error});
        else
            data = Q(path);
    }
    // Without the file there is nothing to show: the viewer is not started, and the
    // program ends only after saying why.
    if (!failure.empty()) {
        fw::Ask(Q(failure), fw::kOk | fw::kIconStop);
        return false;
    }
    const QString program = Q(m_state.m_strProgramDir) + QStringLiteral("QN3DViewer");
    bool started = false;
    {
        fw::WaitCursor wait;
        // Here the path carries a leading question mark; StartViewerForRecord passes its path
        // without one.
        started = m_launch && m_launch(program, {QStringLiteral("?") + data});
    }
    if (!started)
        fw::Ask(QString::fromStdString(
                    FormatResourceString(kStrViewerNotStarted, {program.toStdString()})),
                fw::kOk | fw::kIconWarning);
    return false;
}

// The empty path asks the template for a new document. False when the template is missing or no
// document came of it, which ends the program.
bool CKVTApp::NewComparison() {
    fw::DocTemplate* tmpl = Template(kTplCompare);
    return tmpl && tmpl->OpenDocumentFile({}) != nullptr;
}

bool CKVTApp::NewHorizontalAnalysis() {
    CNewHorzDlg dlg(0, m_state, Popup(1));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Both paths must be in place before the template is called, because the new document reads
    // them while it is being created.
    m_strHorzFrontalPath = dlg.ChosenFrontal();
    m_strHorzSagittalPath = dlg.ChosenSagittal();
    fw::DocTemplate* tmpl = Template(kTplHorizontal);
    return tmpl && tmpl->OpenDocumentFile({}) != nullptr;
}

CAnalysisDocument* CKVTApp::NewAnalysis() {
    fw::DocTemplate* tmpl = Template(kTplAnalysis);
    return tmpl ? qobject_cast<CAnalysisDocument*>(tmpl->OpenDocumentFile({})) : nullptr;
}

bool CKVTApp::OpenExistingAnalysis() {
    const std::optional<ExistingAnalysis> found = LocateExistingAnalysis(m_state);
    if (!found)
        return false;
    const QString path = QString::fromStdString(found->path.string());
    switch (found->kind) {
    case FileKind::Analysis:
        return m_docs.OpenDocumentFile(path) != nullptr;
    case FileKind::Horizontal:
        // The template is called directly below, so a document already open on this file is looked
        // for here and brought to the front instead.
        if (fw::Document* open = FindOpenDocument(path)) {
            if (!open->Frames().empty())
                open->Frames().front()->ActivateFrame();
            return true;
        }
        return Template(kTplHorizontal)->OpenDocumentFile(path) != nullptr;
    default:
        return false;
    }
}

// Documents that are just closing are included, unlike in FindOpenDocument.
std::vector<CAnalysisDocument*> CKVTApp::AnalysisDocuments() const {
    std::vector<CAnalysisDocument*> docs;
    if (fw::DocTemplate* tmpl = Template(kTplAnalysis)) {
        for (fw::Document* doc : tmpl->Documents()) {
            if (auto* analysis = qobject_cast<CAnalysisDocument*>(doc))
                docs.push_back(analysis);
        }
    }
    return docs;
}

fw::Document* CKVTApp::FindOpenDocument(const QString& path) const {
    for (int id : {kTplAnalysis, kTplHorizontal}) {
        fw::DocTemplate* tmpl = Template(id);
        if (!tmpl)
            continue;
        for (fw::Document* doc : tmpl->Documents()) {
            // A closing document is passed over, so its file can be opened again at once. Paths
            // are compared as plain text: the same file spelt differently counts as not open.
            if (!doc->IsClosing() && doc->PathName() == path)
                return doc;
        }
    }
    return nullptr;
}

// Going through m_docs is enough: the window-only templates create no documents, and their windows
// are views of the documents reached here.
void CKVTApp::ReReadSettings() {
    m_state.ReadSettings();
    for (const auto& tmpl : m_docs.Templates()) {
        for (fw::Document* doc : tmpl->Documents())
            doc->UpdateAllViews();
    }
}

void CKVTApp::OnSettings() {
    // Only the answer 1 leads to a reload; after another answer the old settings stay in use.
    if (OpenQNSettingWnd(0, m_pMainFrame) == 1)
        ReReadSettings();
}

void CKVTApp::OnAbout() {
    CAboutDlg dlg(m_pMainFrame);
    dlg.exec();
}
