// kvtbatch print FILE.kvt --view cycle|velocity|graph [--movie M | --frame-rate F]
// [--cycle-type 0|1] [--sd] --pdf OUT.pdf [--png OUT.png --dpi N]: the page an analysis
// window prints (A4 landscape), drawn by the window's own routine on the offscreen
// platform, as PDF and optionally as a PNG image.
// kvtbatch print FILE.kvt --view horizontal|horizontal-velocity [--sd] --pdf …: the pages of
// the two horizontal-plane windows of a horizontal data (JHD) file.
// kvtbatch print A.kvc|A.kvt [B …] (up to four) --view compare [--panels 2|4] --pdf …: the
// path comparison page; an analysis file given instead of its comparison data file has
// that data made in memory, nothing is written beside it.
// The patient header comes from the database when the (first) file lies in a registered
// patient's data folder. Prints what was drawn as JSON; a failure leaves no file and exits
// with 1.

#include "command_failure.h"
#include "command_registry.h"
#include "cycle_command_support.h"
#include "distinct_files.h"
#include "image_output.h"

#include "common/archive.h"
#include "kvt/appcore/analysis_lookup.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/ensure_comparison.h"
#ifdef KVTBATCH_HORIZONTAL_VIEWS
#include "kvt/horizontal/jhd_file.h"
#include "kvt/horizontal/views/horz_draw.h"
#endif
#include "kvt/views/compare_draw.h"
#include "kvt/views/cycle_draw.h"
#include "kvt/views/graph_draw.h"
#include "kvt/views/velocity_draw.h"
#include "kvt/views/view_print.h"
#include "outside/tools_draw.h"

#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Turns a loaded analysis into one printed page and writes it as a PDF and, on request, a PNG. The
// command's callback fills one PrintOptions and picks a runner by view. The runner creates the
// application object, loads its data and wraps one page routine in a PageDrawer closure. WritePdf
// and WritePng each call that closure with their own painter and page size, so both outputs come
// from the same drawing code. The application object must exist before anything is drawn and stay
// alive until the outputs are written. Problems travel as Failure exceptions to the callback,
// which prints them and returns 1.
struct PrintOptions {
    // Its file member is filled from files just before RunPrint; the compare and horizontal
    // runners do not read this struct.
    kvtbatch_cycle::AnalyseOptions analyse;
    std::vector<std::string> files;
    // Read only by the compare view; unset means the number of files decides.
    std::optional<int> panels;
    std::string view = "cycle";
    bool sd = false;
    std::string pdf;
    std::string png;
    // Affects the PNG alone; the PDF is laid out at kAnalysisPageDpi whatever is given here.
    int dpi = 150;
};



// A file in the target's folder that is renamed over the target once complete.
fs::path TempBeside(const fs::path& target) {
    // Staying in the target's folder keeps the rename within one file system. For example,
    // /x/page.pdf is first written as /x/.~page.pdf.part.
    return target.parent_path() / (".~" + target.filename().string() + ".part");
}

// Draws into a temporary file and reaches the target's name only through the final rename, so a
// reader of the target does not see a half-written page. Throws Failure when the target is
// refused, the painter cannot start or finish, or the rename fails.
void WritePdf(const std::string& out, const PageDrawer& draw) {
    std::string refusal;
    // The path is made absolute before the check, so a bare name such as page.pdf is taken from
    // the current folder. An empty result means refused, with the reason in refusal.
    const std::optional<fs::path> file = regularOutputTarget(fs::absolute(out), &refusal);
    if (!file)
        throw Failure(refusal);
    const fs::path target = *file;
    const fs::path temp = TempBeside(target);
    {
        // The enclosing block ends the writer's life before the rename, so the file is complete
        // and closed by then.
        QPdfWriter pdf(QString::fromStdString(temp.string()));
        // The resolution also sets the unit of width() and height() below. WritePng draws at the
        // same resolution, so the page routine works to the same scale for both outputs.
        pdf.setResolution(kAnalysisPageDpi);
        pdf.setPageLayout(AnalysisPageLayout());
        pdf.setTitle(QStringLiteral("KVT Print"));
        pdf.setCreator(QStringLiteral("kvtbatch"));
        QPainter dc;
        if (!dc.begin(&pdf))
            throw Failure("cannot write " + out);
        dc.setBackgroundMode(Qt::TransparentMode);
        draw(dc, QSize(pdf.width(), pdf.height()));
        // Ending the painter explicitly finishes the document and gives a result to check; leaving
        // it to the destructor would lose that result.
        if (!dc.end())
            throw Failure("cannot write " + out);
    }
    std::error_code ec;
    // The error_code form does not throw on failure. A filesystem_error would pass the callback's
    // handler, which catches only Failure.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw Failure("cannot write " + out);
    }
}

// Draws the page at kAnalysisPageDpi and resamples the finished picture, so line widths and text
// keep the proportions of the full-resolution page at any dpi.
void WritePng(const std::string& out, int dpi, const PageDrawer& draw) {
    // Drawn as the printer draws it, then scaled to the resolution asked for.
    const QRect area = AnalysisPageLayout().paintRectPixels(kAnalysisPageDpi);
    // Only the size of the paint rectangle is used, not its offset, so drawing starts at 0,0 and
    // the page margins are not part of the PNG.
    QImage page(area.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; the fill stands in for the white paper.
    page.fill(Qt::white);
    // Must be set before the painter starts: Qt converts font sizes in points to pixels from the
    // image's dots per metre. One inch is 0.0254 m.
    page.setDotsPerMeterX(static_cast<int>(kAnalysisPageDpi / 0.0254));
    page.setDotsPerMeterY(static_cast<int>(kAnalysisPageDpi / 0.0254));
    {
        QPainter dc(&page);
        dc.setBackgroundMode(Qt::TransparentMode);
        // The painter's block closes after this call, so drawing has ended before the page is read
        // for scaling.
        draw(dc, page.size());
    }
    const QSize target = AnalysisPageLayout().paintRectPixels(dpi).size();
    // The two rectangles are rounded to whole pixels separately, so their aspect ratios can differ
    // slightly. Ignoring the ratio gives exactly the target size.
    QImage image = page.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Records the final resolution in the image: 150 dpi gives 150 / 0.0254 = 5905.5, stored as
    // 5905 dots per metre.
    image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    std::string error;
    if (!WritePngFile(image, out, &error))
        throw Failure(error);
}

// The application object drawing needs, on the offscreen platform unless told otherwise.
std::unique_ptr<QGuiApplication> MakeGui() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to argc and argv for its whole life. They are static because
    // the object outlives this function.
    static int argc = 1;
    static char name[] = "kvtbatch";
    static char* argv[] = {name, nullptr};
    auto gui = std::make_unique<QGuiApplication>(argc, argv);
    InstallJapaneseFontSubstitutes();
    return gui;
}

// Prints the cycle, velocity or graph page of one analysis file. Expects o.analyse.file to be set
// already, returns 0 on success and reports problems by throwing Failure.
int RunPrint(const PrintOptions& o) {
    kvtbatch_files::RequireDistinct(
        {{"analysis file", o.analyse.file}, {"movie", o.analyse.movie}},
        {{"--pdf", o.pdf}, {"--png", o.png}});
    // Held to the end of the function because both output routines need it while they draw.
    const std::unique_ptr<QGuiApplication> gui = MakeGui();

    kvtbatch_cycle::AnalysedFile a;
    // A runtime_error from loading becomes a Failure that names the file, so the callback can
    // report it.
    try {
        a = kvtbatch_cycle::LoadAndAnalyse(o.analyse);
    } catch (const std::runtime_error& e) {
        throw Failure(o.analyse.file + " is not an analysis that can be printed: " + e.what());
    }
    // Both references point to objects reached through a, which is declared outside the try block
    // so that they stay valid while the page is drawn.
    CKVTDoc& doc = *a.doc;
    CKvtAppState& app = *a.app;

    // The patient of the analysis's data folder, when the database knows it.
    app.m_strPatientKey = fs::absolute(o.analyse.file).parent_path().filename().string();
    // Looks up the key just set, which is the name of the file's folder: /data/P012/a.kvt gives
    // P012. It must run before the header is built from app.m_patient.
    app.LookUpPatientAndPhoto();
    const CyclePageHeader header =
        CyclePageHeader::Of(app.m_patient, doc.Date(), doc.Comment(), doc.Direction());

    CycleViewState state;
    state.m_bSDMode = o.sd ? 1 : 0;
    CycleValueTables tables = MakeCycleValueTables(CycleValueMode::Path);
    // Fills both the tables and state.sd. Nothing below reads the tables; the page routines get
    // the deviations through state.
    RefreshPathValues({doc.Results(), doc.PixelsPerMM(), doc.FrameRate()}, tables, state.sd);
    CycleDrawData data;
    // A pointer, not a copy: the document must outlive every use of data.
    data.results = &doc.Results();
    data.pixelsPerMM = doc.PixelsPerMM();
    data.colours = ViewColours::From(app.m_settings);
    VelocityDrawData velocity;
    // Copies data, so its results, scale and colours have to be set before this line.
    velocity.cycle = data;
    velocity.ranges = ComputeVelocityRanges(doc.Results());
    // Without a frame rate the velocity page carries this text as the reason for its missing
    // curves; it is not treated as an error.
    if (doc.FrameRate() <= 0)
        velocity.noVelocityReason = QString::fromStdString(LoadResourceString(kStrNoVelocity));
    MGraphStyle graphStyle;
    graphStyle.colours = data.colours;
    graphStyle.pixelsPerMM = doc.PixelsPerMM();
    // The last argument is the fallback, so points are shown when the profile has no entry.
    graphStyle.showPoints = app.m_profile.GetProfileInt(kvtkey::kMGraph, kvtkey::kShowPoint, 1) != 0;
    const MGraphData graph = ComputeMGraph(doc.Track(), doc.StartFrame(), doc.EndFrame());
    // Captures locals by reference, so it may be called only inside this function. The final
    // branch is the cycle page, as the other views are sent to their own runners.
    const PageDrawer draw = [&](QPainter& dc, const QSize& printable) {
        if (o.view == "velocity")
            DrawVelocityPage(dc, printable.width(), printable.height(), state, velocity, header);
        else if (o.view == "graph")
            DrawMGraphPage(dc, printable.width(), printable.height(), graph, graphStyle, header);
        else
            DrawCyclePage(dc, printable.width(), printable.height(), state, data, header);
    };

    // A warning only: the page is still written and the exit code stays 0.
    if (o.view == "velocity" && doc.FrameRate() <= 0)
        std::cerr << "kvtbatch print: no frame rate (give --movie or --frame-rate); the page "
                     "shows no velocity curves\n";
    // The graph page is built from the track records rather than from cycles, so it is left out of
    // this warning.
    if (o.view != "graph" && doc.CycleCount() == 0)
        std::cerr << "kvtbatch print: " << o.analyse.file
                  << " has no cycles; the page shows an empty path panel\n";
    WritePdf(o.pdf, draw);
    if (!o.png.empty())
        WritePng(o.png, o.dpi, draw);

    Json j;
    j["file"] = o.analyse.file;
    j["view"] = o.view;
    j["sd"] = o.sd;
    j["cycles"] = doc.CycleCount();
    j["validCycles"] = doc.Results().m_nEnabledCycles;
    j["patientId"] = header.patientId;
    j["pdf"] = o.pdf;
    // Null tells a reader of the JSON that no PNG was asked for, as distinct from a path.
    j["png"] = o.png.empty() ? Json() : Json(o.png);
    // The replace handler substitutes bytes that are not valid UTF-8, for instance in a file name;
    // the default handler would throw instead.
    std::cout << j.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

#ifdef KVTBATCH_HORIZONTAL_VIEWS
// Works like RunPrint but builds its own application state and loads the file through LoadJhdFile
// instead of the cycle analysis.
int RunHorizontalPrint(const PrintOptions& o) {
    kvtbatch_files::RequireDistinct({{"horizontal data file", o.files.front()}},
                                    {{"--pdf", o.pdf}, {"--png", o.png}});
    const std::unique_ptr<QGuiApplication> gui = MakeGui();
    CKvtAppState app{CProfile(CQNTools::GetProfilePath())};
    app.ReadSettings();
    app.DeriveDataFolders();
    const std::string& file = o.files.front();
    CHorzDoc doc(app);
    // The loader's own message is used when there is one, with a general text when it is empty.
    if (const JhdLoadResult loaded = LoadJhdFile(doc, file); !loaded.ok())
        throw Failure(file + " is not a horizontal data file that can be printed: " +
                      (loaded.message.empty() ? std::string("cannot be read") : loaded.message));

    app.m_strPatientKey = fs::absolute(file).parent_path().filename().string();
    app.LookUpPatientAndPhoto();
    // Refers to the document's own data, so doc must live until both outputs are written.
    const HorzData& data = doc.Data();
    const CyclePageHeader header =
        CyclePageHeader::Of(app.m_patient, data.date, data.comment, data.planeType);
    const ViewColours colours = ViewColours::From(app.m_settings);
    CycleViewState state;
    state.m_bSDMode = o.sd ? 1 : 0;
    const VelocityRanges ranges = ComputeHorzVelocityRanges(data);
    const PageDrawer draw = [&](QPainter& dc, const QSize& printable) {
        if (o.view == "horizontal-velocity")
            DrawHorzTimePage(dc, printable.width(), printable.height(), state, data, colours,
                             ranges, header);
        else
            DrawHorzPage(dc, printable.width(), printable.height(), state, data, colours, header);
    };
    if (data.cycleCount <= 0)
        std::cerr << "kvtbatch print: " << file
                  << " has no cycles; the page shows the empty plane\n";
    WritePdf(o.pdf, draw);
    if (!o.png.empty())
        WritePng(o.png, o.dpi, draw);

    Json j;
    j["file"] = file;
    j["view"] = o.view;
    j["sd"] = o.sd;
    j["cycles"] = data.cycleCount;
    j["validCycles"] = data.validCycleCount;
    j["patientId"] = header.patientId;
    j["pdf"] = o.pdf;
    j["png"] = o.png.empty() ? Json() : Json(o.png);
    std::cout << j.dump(2) << "\n";
    return 0;
}
#endif

// The comparison data of one file given on the command line: a comparison data file as it
// is, an analysis file's mean cycle made in memory.
std::optional<ComparisonData> ComparisonOf(CKvtAppState& app, const std::string& file) {
    const std::string lead = ReadLeadingString(file).value_or("");
    // The leading string decides, not the extension, so a renamed comparison file is still
    // recognised.
    if (IsComparisonMagic(lead)) {
        try {
            return ReadComparisonFile(file);
        } catch (const ArchiveError& e) {
            throw Failure(file + " cannot be read: " + e.what());
        }
    }
    // Other kinds, such as horizontal data files, are refused here by name.
    if (ReadFileKind(file) != FileKind::Analysis)
        throw Failure(file + " is neither a comparison data file nor a frontal or sagittal "
                             "analysis");
    // An empty result passes through to RunComparePrint, which reports it as a file without
    // cycles.
    return ComparisonDataFromAnalysis(app, file);
}

// Draws up to four files on one comparison page. File k belongs to slot k throughout, both for
// drawing and in the JSON list.
int RunComparePrint(const PrintOptions& o) {
    // One or two files give 2 panels, three or four give 4, unless --panels says otherwise.
    const int panels = o.panels.value_or(o.files.size() > 2 ? 4 : 2);
    // Reached only with an explicit --panels 2 and three or four files, since the default always
    // has room.
    if (static_cast<int>(o.files.size()) > panels)
        throw Failure(std::to_string(o.files.size()) + " files need --panels 4");
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const std::string& file : o.files)
        inputs.emplace_back("input file", file);
    kvtbatch_files::RequireDistinct(inputs, {{"--pdf", o.pdf}, {"--png", o.png}});
    const std::unique_ptr<QGuiApplication> gui = MakeGui();

    CKvtAppState app{CProfile(CQNTools::GetProfilePath())};
    app.ReadSettings();
    app.DeriveDataFolders();
    CompareSlots slotList;
    // A file without data leaves its slot unfilled and later files keep their places, so the
    // panels follow the command line's order.
    for (size_t k = 0; k < o.files.size(); ++k) {
        const std::string& file = o.files[k];
        const std::optional<ComparisonData> data = ComparisonOf(app, file);
        if (!data) {
            std::cerr << "kvtbatch print: " << file
                      << " has no cycles; its panel shows only its frame\n";
            continue;
        }
        FillSlot(slotList[k], *data, fs::path(file).stem().string());
    }

    // The page has one patient header, taken from the first file's folder even when the others lie
    // elsewhere.
    app.m_strPatientKey = fs::absolute(o.files.front()).parent_path().filename().string();
    app.LookUpPatientAndPhoto();
    CompareStyle style;
    style.colours = ViewColours::From(app.m_settings);
    style.birthDate = app.m_patient.m_strBirthDate;
    style.patientId = app.m_patient.m_strPatientId;
    style.patientName = app.m_patient.m_strName;
    CompareViewState state;
    state.m_nScreens = static_cast<int16_t>(panels);
    const PageDrawer draw = [&](QPainter& dc, const QSize& printable) {
        DrawComparePage(dc, printable.width(), printable.height(), state, slotList, style);
    };
    WritePdf(o.pdf, draw);
    if (!o.png.empty())
        WritePng(o.png, o.dpi, draw);

    Json j;
    j["view"] = o.view;
    j["panels"] = panels;
    j["patientId"] = style.patientId;
    Json list = Json::array();
    for (size_t k = 0; k < o.files.size(); ++k) {
        const CompareSlot& slot = slotList[k];
        Json e;
        e["file"] = o.files[k];
        e["loaded"] = slot.m_bSlotLoaded != 0;
        // An unfilled slot is still listed, with loaded false and none of the descriptive fields.
        if (slot.m_bSlotLoaded) {
            e["plane"] = PlaneName(slot.m_nSlotPlane);
            e["date"] = slot.m_strSlotDate;
            e["header"] = CompareHeaderText(slot, style.birthDate);
            e["amplitude"] = CompareAmplitudeText(slot);
            e["range"] = CompareRangeText(slot);
        }
        list.push_back(e);
    }
    j["slots"] = list;
    j["pdf"] = o.pdf;
    j["png"] = o.png.empty() ? Json() : Json(o.png);
    std::cout << j.dump(2) << "\n";
    return 0;
}

// The outer lambda declares the options and returns the action to run after parsing.
const KvtbatchCommand printCommand(
    "print", "print an analysis window's page (A4 landscape) to PDF and PNG",
    [](CLI::App& sub) -> std::function<int()> {
        // CLI11 writes into these options after this lambda has returned, so they live on the heap
        // and the returned action shares ownership.
        auto o = std::make_shared<PrintOptions>();
        sub.add_option("FILES", o->files,
                       "analysis file (.kvt); for --view compare up to four comparison data "
                       "(.kvc) or analysis files")
            ->required()
            ->expected(1, 4)
            ->check(CLI::ExistingFile);
        kvtbatch_cycle::AddAnalyseOptions(sub, o->analyse, false);
        sub.add_option("--view", o->view, "the window whose page is printed")
            ->check(CLI::IsMember({"cycle", "velocity", "graph", "compare", "horizontal",
                                   "horizontal-velocity"}));
        sub.add_option("--panels", o->panels, "compare: two panels side by side or four")
            ->check(CLI::IsMember({2, 4}));
        sub.add_flag("--sd", o->sd, "the path panel in SD mode (mean with standard deviations)");
        sub.add_option("--pdf", o->pdf, "PDF file to write")->required();
        sub.add_option("--png", o->png, "also a PNG image of the page");
        sub.add_option("--dpi", o->dpi, "resolution of the PNG image (default 150)")
            ->check(CLI::Range(30, 600));
        return [o] {
            try {
                if (o->view == "compare")
                    return RunComparePrint(*o);
                // FILES accepts up to four paths for every view, so the limit of one for the views
                // other than compare is enforced here.
                if (o->files.size() != 1)
                    throw Failure("--view " + o->view + " prints one analysis file");
                // True when the name starts with "horizontal", which covers both horizontal and
                // horizontal-velocity.
                if (o->view.rfind("horizontal", 0) == 0) {
#ifdef KVTBATCH_HORIZONTAL_VIEWS
                    return RunHorizontalPrint(*o);
#else
                    throw Failure("this build has no horizontal-plane views");
#endif
                }
                o->analyse.file = o->files.front();
                return RunPrint(*o);
            } catch (const Failure& e) {
                std::cerr << "kvtbatch print: " << e.what() << "\n";
                return 1;
            }
        };
    });

} // namespace
