// kvtbatch track MOVIE: the tracking screen's work without windows. Samples are taken on
// one frame from one rectangle per slot, a tracking session tracks the markers over the
// frame range and is committed as the screen's OK commits it (cycle method 1, analysis),
// and the analysis file, its comparison data file and a JSON of the positions are written.
// Ctrl+C stops the run; what was tracked is still analysed and written (exit code 130).

#include "command_failure.h"
#include "command_registry.h"
#include "distinct_files.h"
#include "movie_reason.h"
#include "value_checks.h"

#include "common/archive.h"
#include "kvt/appcore/app_state.h"
#include "kvt/appcore/settings.h"
#include "kvt/document/kvt_doc.h"
#include "kvt/document/register_analysis.h"
#include "kvt/document/slots.h"
#include "kvt/tracking/track_point_sample.h"
#include "kvt/tracking/tracking_session.h"
#include "kvt/video/movie_library.h"
#include "kvt/video/xmovie.h"
#include "outside/qntools.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>

namespace {

// Set by SIGINT; read by the run before every frame and slot.
std::atomic<bool> g_stopRequest{false};
// A signal handler may touch only lock-free atomics, so a platform where this flag would need a
// lock fails to compile instead of risking a deadlock in the handler.
static_assert(std::atomic<bool>::is_always_lock_free);

// Only raises the flag; the tracking run sees it, ends early, and runTrack goes on to commit and
// write. C linkage matches what std::signal expects of a handler.
extern "C" void onInterrupt(int) {
    g_stopRequest = true;
}

// Filled by the option bindings of trackCommand. An empty optional means the option was not given,
// so the value the session or the movie supplies stays in force.
struct TrackOptions {
    std::string movie;
    // Counts from 0, whereas start and end below count from 1.
    int32_t sampleFrame = 0;
    std::vector<std::string> rects;
    std::vector<std::string> ranges;
    std::string mode = "A";
    std::optional<int32_t> tolerance;
    std::optional<double> rate;
    int32_t start = 1;
    std::optional<int32_t> end;
    int32_t rotation = 0;
    double calibration = 0;
    int plane = 0;
    int lowerMarkers = 1;
    bool chaseHorz = false;
    bool subpixel = false;
    std::string out;
    std::string positions;
    // Registration as one of a patient's analyses.
    RegisterRequest registration;
};


// The trailing %c catches text after the fourth number: "10,20,30,40" converts 4 items and passes,
// "10,20,30,40x" converts 5 and "10,20,30" only 3, and both are refused. The order of the edges is
// not checked here.
RectI parseRect(const std::string& text, const char* what) {
    RectI r;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &r.left, &r.top, &r.right, &r.bottom, &extra) !=
        4)
        throw Failure(std::string(what) + " \"" + text + "\" is not L,T,R,B");
    return r;
}

// Opens the movie into a new analysis document with the requested slot configuration.
std::unique_ptr<CKVTDoc> openDocument(CKvtAppState& app, const TrackOptions& o) {
    app.m_strMoviePath = std::filesystem::absolute(o.movie).string();
    app.m_strMovieExt = std::filesystem::path(o.movie).extension().string();
    app.m_nDirection = static_cast<uint8_t>(o.plane);
    // Must run before the document opens its movie, because otherwise .mov and .mp4 files count as
    // unavailable.
    app.m_bQuickTime = InitializeMovieLibrary();
    // The options stand for the settings ChaseHorz and POINTUSED.
    app.m_settings.m_nChaseHorz = o.chaseHorz ? 1 : 0;
    app.m_settings.m_nPointUsed = ClampPointUsed(o.lowerMarkers);
    // Derived from the two settings assigned just above, so it has to follow them.
    app.m_nSlotCount = static_cast<int16_t>(app.m_settings.SlotCount());
    auto movie = std::make_unique<CXMovie>();
    movie->SetDatabaseDir(app.m_strDbDir);
    // The document takes ownership of the movie, which is reached through doc->Movie() from here
    // on. It also refers to app, so app must outlive it.
    auto doc = std::make_unique<CKVTDoc>(app, std::move(movie));
    doc->AdoptSlotConfiguration();
    doc->OnNewDocument();
    // Success is judged by the document's state after OnNewDocument. Callers can therefore rely on
    // an open movie and at least one frame in Track().
    if (!doc->IsMovieOpen() || doc->Track().empty())
        throw Failure("cannot open the movie " + o.movie + ": " +
                      kvtbatch_movie::Reason(doc->Movie()->LastError()));
    doc->SetMovieName(std::filesystem::path(o.movie).filename().string());
    doc->SetRotation(o.rotation);
    doc->SetCalibration(o.calibration);
    return doc;
}

// Samples of every slot from the sample frame, and the detection ranges.
void takeSamples(CKVTDoc& doc, const TrackOptions& o) {
    // The number of slots follows from the chase and lower-marker options, so the count of --rect
    // and --range can be checked only now and not while the command line is parsed.
    const size_t slotCount = static_cast<size_t>(doc.SlotCount());
    if (o.rects.size() != slotCount)
        throw Failure("this slot configuration needs " + std::to_string(slotCount) +
                      " --rect options, one per slot in slot order; got " +
                      std::to_string(o.rects.size()));
    if (!o.ranges.empty() && o.ranges.size() != slotCount)
        throw Failure("give no --range or one per slot (" + std::to_string(slotCount) + ")");
    const int32_t count = static_cast<int32_t>(doc.Track().size());
    // Frame indexes run from 0: a movie of 300 frames accepts 0 to 299.
    if (o.sampleFrame < 0 || o.sampleFrame >= count)
        throw Failure("--sample-frame must lie in 0 … " + std::to_string(count - 1));
    const std::optional<FrameImage> frame = doc.Movie()->GetFrameImage(o.sampleFrame);
    if (!frame)
        throw Failure("frame " + std::to_string(o.sampleFrame) + " cannot be decoded");
    // Both lists are copies, handed back only after every slot has passed, so a bad rectangle
    // leaves the document's samples and ranges as they were. Without --range the document's own
    // ranges go back unchanged.
    std::vector<tagTrackPoint> samples = doc.Samples();
    std::vector<RectI> ranges = doc.SearchRects();
    for (size_t s = 0; s < slotCount; ++s) {
        tagTrackPoint& tp = samples[s];
        tp.rcSample = parseRect(o.rects[s], "--rect");
        // CaptureSample works from the rcSample set on the line before, so the rectangle must be
        // parsed first.
        if (!CaptureSample(*frame, tp))
            throw Failure("the sample circle of --rect " + o.rects[s] + " (slot " +
                          doc.SlotLabel(static_cast<int>(s)) + ") does not lie inside the " +
                          std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                          " frame");
        if (!o.ranges.empty())
            ranges[s] = parseRect(o.ranges[s], "--range");
    }
    doc.SetFrameSize(frame->width, frame->height);
    doc.SetMarkerSamples(o.sampleFrame, std::move(samples));
    doc.SetSearchRects(std::move(ranges));
}

// Writes one row per frame of the whole movie and one [x, y] pair per slot, so a row's index is
// the frame index. Frames outside first … last get [-1, -1]: with 5 frames, first 1 and last 3,
// rows 0 and 4 hold only such pairs. A last of -1, when no frame was reported, leaves every row
// that way.
void writePositions(const std::string& path, const CKVTDoc& doc, int32_t first, int32_t last,
                    const TrackingSummary& summary) {
    nlohmann::json frames = nlohmann::json::array();
    for (int32_t f = 0; f < static_cast<int32_t>(doc.Track().size()); ++f) {
        nlohmann::json row = nlohmann::json::array();
        for (int s = 0; s < doc.SlotCount(); ++s) {
            PointI p(-1, -1);
            // SlotPoint may return null for a slot, and p then keeps its unset value of (-1, -1).
            if (f >= first && f <= last)
                if (const PointI* q =
                        SlotPoint(doc.Track()[static_cast<size_t>(f)], s, doc.ChaseHorz() != 0))
                    p = *q;
            // Sub-pixel centres as decimals; integer points as they always were.
            const PointD d = doc.PrecisePoint(f, s);
            // The integer point decides whether there is a position at all. Without the p.isSet()
            // test, a precise centre stored for a frame outside the range could appear in the
            // file.
            if (doc.Subpixel() && p.isSet() && d.isSet())
                row.push_back({d.x, d.y});
            else
                row.push_back({p.x, p.y});
        }
        frames.push_back(row);
    }
    nlohmann::json j;
    j["frames"] = frames;
    j["rate"] = summary.rate;
    j["errors"] = summary.errors;
    const std::string text = j.dump() + "\n";
    std::string error;
    // The span only views text, which must stay alive and unchanged until the write returns.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    if (!writeFileAtomically(path, bytes, &error))
        throw Failure(error);
}

// The outputs are checked before any tracking work: an analysis output must carry the
// analysis extension, and no output may be the movie or another output.
std::string checkOutputs(const TrackOptions& o) {
    std::string kvc;
    if (!o.out.empty()) {
        std::string ext = std::filesystem::path(o.out).extension().string();
        // Makes the extension test ignore case, so "a.KVT" passes. The cast to unsigned char is
        // needed because std::tolower is undefined for negative char values.
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".kvt")
            throw Failure("--out " + o.out + " must end in .kvt (the comparison data file " +
                          "is written beside it with .kvc)");
        // "dir/a.kvt" gives "dir/a.kvc". Without --out the name stays empty, and RequireDistinct
        // skips empty paths.
        kvc = std::filesystem::path(o.out).replace_extension(".kvc").string();
    }
    // The derived .kvc name takes part too: --out a.kvt with --positions a.kvc is refused, since
    // one would overwrite the other.
    kvtbatch_files::RequireDistinct(
        {{"movie", o.movie}},
        {{"--out", o.out}, {"comparison data file", kvc}, {"--positions", o.positions}});
    return kvc;
}

// Runs the whole command in a fixed order: check outputs and registration, open the movie, take
// samples, track, commit, write the files, register. Refusals are thrown as early as their data is
// known, and steps after tracking depend on the commit. Returns 0, or 130 for a run that was
// interrupted.
int runTrack(const TrackOptions& o) {
    const std::string kvc = checkOutputs(o);
    CKvtAppState app(CProfile(CQNTools::GetProfilePath()));
    app.ReadSettings();
    app.DeriveDataFolders();
    const bool registering = !o.registration.patientKey.empty();
    // A copy, because the movie path may be filled in from the photo record while the caller's
    // options stay const.
    TrackOptions resolved = o;
    if (registering) {
        // Refused before any frame is tracked: a long run must not end in a refusal.
        PhotoRecord photo;
        // The check also fills photo, whose movie type is needed to build the movie's path below.
        if (std::string why = CheckRegistration(app, o.registration, &photo); !why.empty())
            throw Failure(why);
        if (resolved.movie.empty()) {
            resolved.movie = MoviePathFor(app.m_strPhotoDir, o.registration.patientKey,
                                          o.registration.photoId, photo.m_nMovieType);
            if (resolved.movie.empty() || !std::filesystem::is_regular_file(resolved.movie))
                throw Failure("the movie of photo " + o.registration.photoId + " is missing (" +
                              resolved.movie + ")");
        }
    } else if (resolved.movie.empty()) {
        throw Failure("give a MOVIE, or --patient and --photo of a registered movie");
    }
    std::unique_ptr<CKVTDoc> doc = openDocument(app, resolved);
    const int32_t frameCount = static_cast<int32_t>(doc->Track().size());
    const int32_t end = o.end ? *o.end : frameCount;
    // Both ends are inclusive and count from 1: a movie of 300 frames accepts 1 … 300, and --start
    // 50 --end 50 tracks a single frame.
    if (o.start < 1 || o.start > frameCount || end < o.start || end > frameCount)
        throw Failure("the frame range " + std::to_string(o.start) + " … " + std::to_string(end) +
                      " must lie in 1 … " + std::to_string(frameCount) +
                      " with --start not after --end");
    takeSamples(*doc, o);

    // The screen's session with its defaults, where the options do not say otherwise.
    CTrackingSession session(*doc);
    // The option check admits only A, B and C, so the last branch stands for A.
    session.Settings().nDetectMode = o.mode == "B"   ? kDetectModeB
                                     : o.mode == "C" ? kDetectModeC
                                                     : kDetectModeA;
    // Tolerance and rate are set only when given; otherwise the session keeps the values it was
    // constructed with.
    if (o.tolerance)
        session.SetTolerance(*o.tolerance);
    if (o.rate)
        session.Settings().dJudgeRate = *o.rate;
    // A batch run is what its command line says, whatever the screen last remembered.
    session.SetSubpixel(o.subpixel);
    session.SetFrameRange(o.start, end);
    // A nonzero refusal ends the command before tracking. A message without a refusal is only a
    // warning, and the run goes on.
    const TrackingCheck check = session.Prepare(true);
    if (check.refusal != 0)
        throw Failure(check.message);
    if (!check.message.empty())
        std::cerr << "kvtbatch track: " << check.message << "\n";

    // Cleared before the handler is installed; the other order could erase a Ctrl+C that arrived
    // in between.
    g_stopRequest = false;
    auto previous = std::signal(SIGINT, onInterrupt);
    auto lastShown = std::chrono::steady_clock::time_point{};
    // Stays -1 until the first frame is reported, which writePositions then treats as an empty
    // range.
    int32_t lastIndex = -1;
    const TrackingSummary summary =
        session.Run(*doc->Movie(), g_stopRequest, [&](const TrackingFrameReport& r) {
            // Recorded before the time limit below is applied, so it names the last reported frame
            // even when that frame's progress line was not printed.
            lastIndex = r.frameIndex;
            const auto now = std::chrono::steady_clock::now();
            // Limits the progress line to about five updates a second: with 30 ms per frame, every
            // seventh frame is shown (210 ms). The carriage return rewrites the line in place, and
            // the trailing blanks cover remains of a longer one.
            if (now - lastShown > std::chrono::milliseconds(200)) {
                lastShown = now;
                std::fprintf(stderr, "\rtracking %s  rate %.1f%%  errors %d   ",
                             r.counterText.c_str(), r.rate, r.errors);
            }
            return true;
        });
    // From here Ctrl+C acts as it did before the run, so it no longer just sets a flag that
    // nothing polls while files are written.
    std::signal(SIGINT, previous);
    std::fprintf(stderr, "\rtracked %d frames  rate %.1f%%  errors %d%s\n", summary.processed,
                 summary.rate, summary.errors, summary.stopped ? "  (stopped)" : "");

    // OK: the working data and the settings into the document (cycle method 1, analysis).
    // As the screen's OK, except that a batch run leaves the default of new analyses alone.
    session.Commit(*doc, true, false);
    const int cycles = doc->CycleCount();
    std::fprintf(stderr, "cycles: %d\n", cycles);

    if (!o.out.empty()) {
        doc->PrepareStore();
        std::string error;
        if (!doc->WriteAnalysisFile(o.out, &error))
            throw Failure("cannot write " + o.out + ": " + error);
        std::string kvcError;
        // Failing to write the analysis file ends the command, but a missing comparison file is
        // only reported. With no cycles the reason shown is "no cycle", whatever text the export
        // returned.
        if (!doc->ExportComparisonFile(kvc, &kvcError))
            std::cerr << "kvtbatch track: no comparison data file ("
                      << (cycles > 0 ? kvcError : std::string("no cycle")) << ")\n";
    }
    // Uses the last reported frame and not the requested end, so after a stop the frames never
    // reached are written as unset.
    if (!o.positions.empty())
        writePositions(o.positions, *doc, summary.firstIndex, lastIndex, summary);
    if (registering) {
        // Comes last, so a failure to write a requested file ends the command before anything is
        // registered.
        const RegisterResult r = RegisterAnalysis(*doc, o.registration);
        if (!r.ok())
            throw Failure("the analysis was not registered: " + r.error);
        if (!r.warning.empty())
            std::cerr << "kvtbatch track: " << r.warning << "\n";
        // The only output on standard output; progress and warnings go to standard error, so a
        // script can capture the path alone.
        std::cout << r.path << "\n";
    }
    // 130 is the shell convention for SIGINT (128 + 2). Both conditions are required: a Ctrl+C
    // that did not cut the run short still returns 0.
    return summary.stopped && g_stopRequest ? 130 : 0;
}

const KvtbatchCommand trackCommand(
    "track", "track the markers of a movie and save the analysis",
    [](CLI::App& sub) -> std::function<int()> {
        // The options bind to fields of this object and are filled during parsing, after this
        // function has returned. The shared pointer captured by the returned function keeps the
        // object alive until the run.
        auto o = std::make_shared<TrackOptions>();
        // Not marked as required, because a registered movie can be found through --patient and
        // --photo; runTrack refuses when neither is given.
        sub.add_option("MOVIE", o->movie, "movie file (default: the movie of --photo)")
            ->check(CLI::ExistingFile);
        sub.add_option("--sample-frame", o->sampleFrame, "frame (from 0) the samples are taken on");
        sub.add_option("--rect", o->rects, "sample rectangle L,T,R,B per slot, in slot order")
            ->required();
        sub.add_option("--range", o->ranges, "detection range L,T,R,B per slot");
        sub.add_option("--mode", o->mode, "detection mode")->check(CLI::IsMember({"A", "B", "C"}));
        sub.add_option("--tolerance", o->tolerance, "colour tolerance (setting CAV when absent)")
            ->check(CLI::Range(0, 255));
        sub.add_option("--rate", o->rate, "decision rate in percent (setting AV when absent)")
            ->check(kvtbatch_checks::Percent());
        sub.add_option("--start", o->start, "first frame number (from 1)");
        sub.add_option("--end", o->end, "last frame number (default: the frame count)");
        sub.add_option("--rotation", o->rotation, "0, 1, -1 or 2")
            ->check(CLI::IsMember({0, 1, -1, 2}));
        sub.add_option("--calibration", o->calibration, "pixels per millimetre")
            ->check(kvtbatch_checks::PixelsPerMM());
        sub.add_option("--plane", o->plane, "0 frontal, 1 sagittal")->check(CLI::IsMember({0, 1}));
        sub.add_option("--lower-markers", o->lowerMarkers, "lower-jaw markers (POINTUSED)")
            ->check(CLI::Range(0, kMaxPointUsed));
        sub.add_flag("--chase-horz", o->chaseHorz, "add the right and left upper-jaw markers");
        sub.add_flag("--subpixel", o->subpixel,
                     "refine every found marker's centre finer than a pixel (kept in the "
                     "analysis file; decimals in --positions); off without it");
        sub.add_option("--out", o->out, "analysis file to write (.kvt; the .kvc beside it)");
        sub.add_option("--positions", o->positions, "JSON file of the positions per frame");
        CLI::Option* patient = sub.add_option(
            "--patient", o->registration.patientKey,
            "register the analysis as this patient's next one (10 characters)");
        sub.add_option("--photo", o->registration.photoId,
                       "photo identifier of the movie (10 characters)")
            ->needs(patient);
        // Has to follow the declaration of --photo, because the name is looked up at once.
        // Together with the needs above, --patient and --photo can be given only as a pair.
        patient->needs("--photo");
        sub.add_option("--date", o->registration.date,
                       "shooting date YYYYMMDD (default: the photo record's)")
            ->needs(patient);
        sub.add_option("--comment", o->registration.comment, "comment of the analysis")
            ->needs(patient);
        return [o] {
            try {
                return runTrack(*o);
            } catch (const Failure& e) {
                std::cerr << "kvtbatch track: " << e.what() << "\n";
                return 1;
            }
        };
    });

} // namespace
