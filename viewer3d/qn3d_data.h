#pragma once
// The data set of the 3-D viewer: the 3-D data file, the mean paths of the two comparison
// data files it names, and what the scene draws from them (frame records in analysed order,
// opening/closing phases, cycle points, centres and the sagittal direction). No widgets.

#include "common/geometry.h"
#include "common/qn3d_file.h"
#include "common/track_object.h"
#include "outside/tool.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A point of the scene (x right, y up, z front to back in a left-handed frame).
struct ScenePoint {
    double x = 0, y = 0, z = 0;
};

// What kept LoadData or SaveData from finishing, so that the message can name the file.
struct Qn3dProblem {
    enum class Kind {
        None,
        DataFile,       // the 3-D data file cannot be read (path)
        ComparisonFile, // a comparison data file it names cannot be read (path)
        NoDatabase,     // the database folder is not set or cannot be opened (path = folder)
        NoPatient,      // the data set names no usable registration number
        NoNumber,       // no analysis number could be drawn for the patient
        FileNotWritten, // the data file or its folder cannot be written (path, detail)
        RecordNotSaved, // the analysis record of the written file cannot be saved (path)
    };
    enum class Reason {
        None,
        Missing,   // no such file
        Truncated, // the file ends early
        WrongKind, // a file of another kind (for a comparison file: not "KVC 0.0.0.1")
        Other,     // see detail
    };
    Kind kind = Kind::None;
    Reason reason = Reason::None;
    std::string path;
    std::string detail; // the system's or the reader's words
};

class CQn3DData {
public:
    // Per analysis: index 0 frontal, 1 sagittal.
    struct Analysis {
        std::vector<CTrackObject> frameRecords;        // analysed range, index 0 = start frame
        std::vector<uint16_t> framePhases;             // 0 outside a cycle, 1 opening, 2 closing
        std::vector<CPointD> meanOpening, meanClosing; // pixels, from the .kvc file
        PointI upperRef{-1, -1};
        std::vector<std::vector<PointI>> cyclePoints;
        std::vector<uint16_t> cycleFlags; // the flags after the cycle splitting
        RectI cycleBounds{-1, -1, -1, -1};
    };

    // Reads `path`, then the two comparison data files it names, prepares the scene data
    // and takes date and comment from the analysis record in `dbDir` when one matches.
    // True when the 3-D file and both comparison files were read; only then is a
    // `temporary` file deleted (one that could not be used stays where it is). On false,
    // `problem` (when given) names the file that failed and why. `cycleType` is the
    // GLOBAL/CycleType setting.
    bool LoadData(const std::string& path, bool temporary, const std::string& dbDir, int cycleType,
                  Qn3dProblem* problem = nullptr);

    // Writes the data set (with `comment` and `date` as the dialog shows them) into the
    // patient's data folder (dbDir + "Mova/" + registration number) and saves its analysis
    // record (plane "3") in the same database transaction. A data set read from that folder
    // under its analysis number is written back there; any other (a temporary file, a file
    // from elsewhere) gets the patient's next analysis number, drawn inside the transaction,
    // and keeps that path for later saves. Returns true when file and record were saved;
    // on false nothing new is left behind and `problem` (when given) says why.
    bool SaveData(const std::string& dbDir, const std::string& comment, const std::string& date,
                  Qn3dProblem* problem = nullptr);

    // Whether the frontal movie's frame rate allows playback (a movie that was not found
    // when the data set was made leaves it 0).
    bool HasFrameRate() const;

    // The frames the scene plays: 24 for mean only, else the shorter frame-record array.
    int PlayFrameCount() const;
    // Number of frames R the actual path is drawn over (mean only: shorter mean path).
    int PathFrameCount() const;
    // The 3-D point of frame `i` (valid cycles): nullopt when a point of either analysis
    // is unset there.
    std::optional<ScenePoint> FramePoint(int i) const;
    // Mean point `i` of the opening (closing = false) or closing paths.
    ScenePoint MeanPoint(int i, bool closing) const;
    // Where the marker stands at `frame` (mean only: 12 opening then 12 closing positions).
    std::optional<ScenePoint> MarkerPoint(int frame) const;
    // c and the half height of the frontal mean opening path; false when it is empty.
    bool VerticalFrame(double* centre, double* halfHeight) const;

    Qn3dFile m_file; // the header and the two analysis blocks with their file values
    std::string m_strSavePath;
    bool m_bFromDatabase = false;
    std::array<Analysis, 2> m_analysis;
    double m_dSagittalCentreX = 0;
    double m_dFrontalCentreX = 0;
    int32_t m_nSagittalDirection = 1;

    bool MeanOnly() const { return m_file.method == 1; }

    // Preparation for the method "valid cycles" (public for tests).
    void Prepare(int cycleType);

private:
    void CentresFromMeanPaths();
    void LookUpRecord(const std::string& path, const std::string& dbDir);
};

// Direction of the sagittal movie from its mean opening path (first point closed, last
// open), coordinates truncated to integers (common/sagittal_direction.h); +1 when empty.
int32_t SagittalDirectionOfMeanPath(const std::vector<CPointD>& opening);

// Reads the mean paths of a "KVC 0.0.0.1" comparison data file; false for any other file,
// with `reason` and `detail` (when given) saying why.
bool ReadMeanPaths(const std::string& path, std::vector<CPointD>& opening,
                   std::vector<CPointD>& closing, Qn3dProblem::Reason* reason = nullptr,
                   std::string* detail = nullptr);
