#pragma once
// The analysis program's application object: settings copies and application state, the
// seven document templates, the main frame, the two owner popups, and the start-up that
// branches on the host's command line.

#include "framework/command.h"
#include "framework/doc_template.h"
#include "kvt/appcore/app_state.h"
#include "kvt/video/frame_source.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class CAnalysisDocument;
class CKVTView;
class CMainFrame;
class CSplashDlg;

class CKVTApp : public QObject, public fw::CommandTarget {
    Q_OBJECT
public:
    // Starts a program detached with an argument list; false when it could not start.
    using Launcher = std::function<bool(const QString& program, const QStringList& args)>;
    using MovieFactory = std::function<std::unique_ptr<IFrameSource>()>;
    // Runs the marker setting and tracking screen modally on the view's analysis and
    // returns fw::kIdOk or fw::kIdCancel (0 when no screen was shown). The program shows
    // CHisDlg; tests may answer in its place.
    using TrackingScreen = std::function<int(CKVTView& view)>;

    // Settings come from `profile` (the program uses CQNTools::GetProfilePath()).
    explicit CKVTApp(CProfile profile, QObject* parent = nullptr);
    ~CKVTApp() override;

    // Replaces how the viewer is started (tests record the call instead).
    void SetLauncher(Launcher launch) { m_launch = std::move(launch); }
    // Replaces the movie source of new documents (tests hand in a fake).
    void SetMovieFactory(MovieFactory make) { m_makeMovie = std::move(make); }
    // Replaces the marker setting and tracking screen (tests answer it); an empty function
    // restores the screen.
    void SetTrackingScreen(TrackingScreen screen) { m_trackingScreen = std::move(screen); }
    int RunTrackingScreen(CKVTView& view);
    // Name of the local socket that carries message 10001 (a per-user default when empty).
    void SetListenerName(const QString& name) { m_strListenerName = name; }

    // Start-up with the program's arguments (without the program name). False ends the
    // program: a wrong command line, a cancelled selection dialog, or the viewer took over.
    bool InitInstance(const QStringList& args);

    CKvtAppState& State() { return m_state; }
    CMainFrame* MainFrame() const { return m_pMainFrame; }
    fw::DocManager& Docs() { return m_docs; }
    // Template `id`; for 155 the analysis velocity template (the horizontal one is
    // HorizontalVelocityTemplate()).
    fw::DocTemplate* Template(int id) const;
    fw::DocTemplate* HorizontalVelocityTemplate() const { return m_pHorzVelocity.get(); }
    std::unique_ptr<IFrameSource> MakeMovie() const;

    // Open analysis documents (template 128).
    std::vector<CAnalysisDocument*> AnalysisDocuments() const;
    // The open analysis or horizontal document of `path`, null when none.
    fw::Document* FindOpenDocument(const QString& path) const;

    // Creates a new analysis of the current photo through template 128.
    CAnalysisDocument* NewAnalysis();
    // Opens the analysis of m_strAnalysisId by its file; false when nothing was opened.
    bool OpenExistingAnalysis();
    // Re-reads the settings after the settings window changed them and repaints every view.
    void ReReadSettings();

    // The analyses chosen for a new horizontal synthesis; the new document empties them.
    std::string m_strHorzFrontalPath;
    std::string m_strHorzSagittalPath;

    // The two owner popups of the start-up dialogs.
    CSplashDlg* Popup(int index) const;

protected:
    // Combined operations of the start-up dialog; each later part fills in its target. The
    // return value tells whether the program goes on (false ends it).
    // The selection dialog (mode 1), then the 3-D data set written to the temporary folder
    // and the 3-D viewer started on it; the program ends either way.
    virtual bool Create3DData();
    // The selection dialog (mode 0), then a new horizontal document through template 176
    // that synthesises from the chosen pair; false when the dialog is cancelled.
    virtual bool NewHorizontalAnalysis();
    virtual bool NewComparison();

private:
    void CreateTemplates();
    bool StartUpBranch();
    bool StartViewerForRecord();
    void OnSettings();
    void OnAbout();

    CKvtAppState m_state;
    fw::DocManager m_docs;
    std::map<int, std::unique_ptr<fw::DocTemplate>> m_ownTemplates;
    std::unique_ptr<fw::DocTemplate> m_pHorzVelocity;
    CMainFrame* m_pMainFrame = nullptr; // owned
    CSplashDlg* m_pPopups[2] = {};      // owned
    Launcher m_launch;
    MovieFactory m_makeMovie;
    TrackingScreen m_trackingScreen;
    QString m_strListenerName;
};
