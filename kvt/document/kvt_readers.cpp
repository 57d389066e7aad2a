/*
 * Answers questions about stored analyses without building a document. LookUpPlane reads just the
 * leading fields, while ReadSourceAnalysis has ReadKvtContents read the whole file and copies what
 * its callers need. Frame rate and size are not in the file, so they come through a callback;
 * DatabaseMovieMeasure makes one that finds the movie through AnalysisMoviePath and opens it
 * briefly.
 */
#include "kvt_readers.h"

#include "common/archive.h"
#include "kvt/appcore/app_state.h"
#include "kvt/appcore/strings.h"
#include "kvt/document/kvt_file.h"
#include "outside/recordlink_ops.h"

#include <algorithm>

uint8_t LookUpPlane(const std::string& path) {
    try {
        ArchiveReader ar = ArchiveReader::fromFile(path);
        const std::string version = ar.readString();
        const int v = KvtVersionNumber(version);
        // The strings vary in length, so date and comment must be read to reach the plane byte
        // behind them.
        if ((v >= 5 && v <= 8) || version == "JHD 0.0.0.1") {
            ar.readString(); // date
            ar.readString(); // comment
            return ar.readU8();
        }
        if (v == 4) {
            ar.readString(); // movie name
            ar.readI32();
            ar.readString(); // date
            ar.readI32();
            return ar.readU8();
        }
    } catch (const ArchiveError&) {
    }
    // Reached for any other version string and after an ArchiveError, so 255 means that no plane
    // was obtained.
    return 255;
}

std::string AnalysisMoviePath(const CKvtAppState& app, const std::string& patientKey,
                              const std::string& analysisPath) {
    PhotoRecord photo;
    if (FindAnalysisPhoto(app.m_strDbDir, patientKey, analysisPath, photo) != kRlOk)
        return {};
    return MoviePathFor(app.m_strPhotoDir, patientKey, photo.m_strPhotoId, photo.m_nMovieType);
}

MovieMeasure DatabaseMovieMeasure(const CKvtAppState& app, FrameSourceFactory factory) {
    // `app` is captured by reference and must outlive the returned function. The patient key is
    // read at each call, so a later change of patient takes effect.
    return [&app, factory = std::move(factory)](const std::string& analysisPath, double& frameRate,
                                                int32_t& width, int32_t& height) {
        const std::string moviePath = AnalysisMoviePath(app, app.m_strPatientKey, analysisPath);
        std::unique_ptr<IFrameSource> movie = factory ? factory() : nullptr;
        if (moviePath.empty() || !movie)
            return false;
        movie->SetQuickTimeAvailable(app.m_bQuickTime);
        if (movie->Open(moviePath) == 0)
            return false;
        frameRate = movie->GetFrameRate();
        movie->GetFrameSize(width, height);
        movie->Close();
        return true;
    };
}

bool ReadSourceAnalysis(const std::string& path, bool full, SourceAnalysis& out,
                        const MovieMeasure& measure, std::string* error) {
    // Cleared first, so a failed read leaves no values of an earlier analysis.
    out = SourceAnalysis();
    KvtFileContents c;
    try {
        ArchiveReader ar = ArchiveReader::fromFile(path);
        if (!ReadKvtContents(ar, c)) {
            if (error)
                *error = LoadResourceString(kStrNotVelvixFile);
            return false;
        }
    } catch (const ArchiveEndOfFile&) {
        // A file that ends early yields nothing rather than half an analysis.
        if (error)
            *error = FormatResourceString(kStrFileTruncated, {path});
        return false;
    } catch (const ArchiveError& e) {
        if (error)
            *error = FormatResourceString(kStrFileNotOpened, {path, e.what()});
        return false;
    }
    // Versions 2 to 4 count as read, but `out` stays cleared.
    if (c.versionNumber < 5)
        return true;

    out.planeType = c.m_nDirection;
    out.scale = c.m_dPixelsPerMM;
    out.date = c.m_strDate;
    out.comment = c.m_strComment;
    out.cycleValid = c.m_arrCycleEnabled;
    out.cycleCount = static_cast<int32_t>(out.cycleValid.size());
    // Counts flags equal to 1: flags 1, 0, 1 give three cycles, two of them valid.
    out.validCycleCount =
        static_cast<int16_t>(std::count(out.cycleValid.begin(), out.cycleValid.end(), 1));
    out.sampleFrame = c.m_nSampleFrame;
    out.startFrame = c.m_nStartFrame;
    out.endFrame = c.m_nEndFrame;
    if (full) {
        out.trackRecords = std::move(c.m_arrTrack);
        // A failed measurement does not fail the read. All three values are reset because the
        // callback may have set some before giving up.
        if (measure && !measure(path, out.frameRate, out.frameWidth, out.frameHeight)) {
            out.frameRate = 0;
            out.frameWidth = out.frameHeight = 0;
        }
    }
    return true;
}
