// kvtbatch batch MANIFEST.csv [--jobs N] [--summary OUT.csv]: one `kvtbatch track`
// registration per manifest row, run as child processes of this program (at most --jobs at
// once) so that a failing row never stops the others. Finished rows are recorded in a
// ledger beside the manifest (MANIFEST.csv.done.json); a rerun skips a row whose ledger entry
// names an analysis that is still registered. The summary CSV holds one row per analysis of
// the manifest with its cycle counts and the numbers of its value lists.

#include "command_failure.h"
#include "command_registry.h"
#include "cycle_command_support.h"

#include "common/archive.h"
#include "kvt/appcore/app_state.h"
#include "kvt/document/cycle_values.h"
#include "kvt/document/kvt_file.h"
#include "outside/qntools.h"
#include "outside/recordlink_ops.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
namespace batch_cmd {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Set by the signal handler and polled by the start loop of RunBatch, which clears it before
// installing the handler.
std::atomic<bool> g_batchStop{false};

// Only raises the flag, since very little else is permitted inside a signal handler. RunBatch then
// starts no more rows but still waits for the ones that are running.
extern "C" void onBatchInterrupt(int) {
    g_batchStop = true;
}

// The manifest's columns. Required: patient, photo, plane, calibration, and either rects or
// sample_from.
const std::set<std::string>& KnownColumns() {
    // Names are matched exactly, including case. A header name outside this set matters only to
    // rows that have a value under it (see ReadManifest).
    static const std::set<std::string> columns = {
        "patient",     "photo",         "movie",     "rects",  "sample_from", "plane",
        "calibration", "mode",          "tolerance", "rate",   "start",       "end",
        "rotation",    "lower_markers", "date",      "comment"};
    return columns;
}

struct BatchOptions {
    std::string manifest;
    int jobs = 1;
    // Empty means that no summary is written.
    std::string summary;
};

// One data row of the manifest: its number (1 = the first row after the header) and its
// values by column; `fault` is set when the row cannot be run.
struct ManifestRow {
    int number = 0;
    // Holds only trimmed, non-empty values, so an absent column and an empty cell look the same to
    // get().
    std::map<std::string, std::string> values;
    // The first problem found is kept; later checks run only while this is empty.
    std::string fault;

    std::string get(const std::string& column) const {
        auto it = values.find(column);
        return it == values.end() ? std::string() : it->second;
    }
};

// Splits CSV text into records of fields: quoted fields may hold commas, doubled quotes and
// line breaks; CR LF and LF both end a record; a leading byte-order mark is dropped.
std::vector<std::vector<std::string>> ParseCsv(std::string text) {
    // The text is taken by value so that the three bytes of the mark can be erased here; left in,
    // they would become part of the first column name.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // `any` records that the current record has begun even if its field is still empty. Text
    // ending in "a," therefore yields the two fields "a" and "", while text ending in a line break
    // yields no extra record.
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing quote: "a""b" gives a"b, and
            // the extra step of i passes over the second quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        // Quotes are recognised anywhere in a field, not just at its start: ab"c,d" is the single
        // field abc,d.
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next field.
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // Takes CR LF as one break; a lone CR also ends the record. An empty line produces a
            // record with one empty field, which ReadManifest drops.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // An unclosed quote has swallowed all the rows after it into one field, so the whole manifest
    // is refused instead of being run in part.
    if (quoted)
        throw Failure("the manifest ends inside a quoted field");
    // Covers a last line without a line break.
    if (any || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

// Strips spaces and tabs only. For " a b " the first kept index is 1 and the last is 3, so 3
// characters are returned.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Only trouble with the manifest as a whole throws. A problem in one row is stored in its `fault`,
// so the other rows can still run.
std::vector<ManifestRow> ReadManifest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("cannot read the manifest " + path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::vector<std::string>> records = ParseCsv(text.str());
    if (records.empty())
        throw Failure("the manifest " + path + " has no header row");
    std::vector<std::string> header;
    for (const std::string& h : records[0])
        header.push_back(Trim(h));
    std::vector<ManifestRow> rows;
    for (size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& fields = records[r];
        // Empty lines and rows such as ",,," are dropped before numbering, so they neither fail
        // nor use up a row number.
        bool blank = true;
        for (const std::string& f : fields)
            blank = blank && Trim(f).empty();
        if (blank)
            continue;
        ManifestRow row;
        // Counts the rows kept so far, so after a blank line this number no longer matches the
        // line in the file.
        row.number = static_cast<int>(rows.size()) + 1;
        // Too many fields is a fault because the extra ones have no column. Too few is accepted:
        // the missing ones count as empty.
        if (fields.size() > header.size())
            row.fault = "has " + std::to_string(fields.size()) + " fields, the header names " +
                        std::to_string(header.size()) + " columns";
        for (size_t c = 0; c < fields.size() && c < header.size(); ++c) {
            const std::string value = Trim(fields[c]);
            if (value.empty())
                continue;
            // An unknown column is tolerated while its cells are empty; a value under it faults
            // the row, so a misspelt column name is not silently ignored.
            if (!KnownColumns().count(header[c])) {
                if (row.fault.empty())
                    row.fault = "column \"" + header[c] + "\" is not a manifest column";
                continue;
            }
            row.values[header[c]] = value;
        }
        if (row.fault.empty()) {
            // TrackArgs passes these four on without checking them, so a row without one of them
            // must be stopped here.
            for (const char* column : {"patient", "photo", "plane", "calibration"})
                if (row.get(column).empty()) {
                    row.fault = std::string("column \"") + column + "\" has no value";
                    break;
                }
        }
        // The two emptiness tests are equal when both columns are filled or both are blank, and
        // both cases are faults. TrackArgs relies on exactly one being given.
        if (row.fault.empty() && row.get("rects").empty() == row.get("sample_from").empty())
            row.fault = "give exactly one of the columns \"rects\" and \"sample_from\"";
        rows.push_back(std::move(row));
    }
    return rows;
}

// The ledger key of a row: its values by column, so an edited row is run anew. Identical rows
// are told apart by their occurrence.
std::string RowKey(const ManifestRow& row, std::map<std::string, int>& seen) {
    // The map is walked in order of column name, so reordering the manifest's columns leaves the
    // key unchanged. The row number is not part of it, so moving a row does not by itself make it
    // run again.
    std::string key;
    for (const auto& [column, value] : row.values)
        key += column + "=" + value + "\n";
    // A new key starts at 0, so the first of two identical rows ends in #1 and the second in #2.
    // `seen` must be shared by all the rows of a run and the rows taken in manifest order, or the
    // numbers would not match those in the ledger.
    const int occurrence = ++seen[key];
    return key + "#" + std::to_string(occurrence);
}

// Relative paths are taken from the manifest's folder, not the working directory, so the batch can
// be started from anywhere.
fs::path Resolve(const fs::path& manifestDir, const std::string& file) {
    const fs::path p(file);
    return p.is_absolute() ? p : manifestDir / p;
}

// Blank parts are dropped, so "1,2,3,4; 5,6,7,8;" gives two rectangles despite the closing
// semicolon.
std::vector<std::string> SplitRects(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ';'))
        if (!Trim(part).empty())
            out.push_back(Trim(part));
    return out;
}

// Writes left, top, right, bottom, the same order the manifest's rects column uses.
std::string RectText(const RectI& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// The `kvtbatch track` arguments of a row. Options are given as --name=value so that
// negative numbers are read as values.
std::vector<std::string> TrackArgs(const ManifestRow& row, const fs::path& manifestDir) {
    std::vector<std::string> args = {"track", "--patient=" + row.get("patient"),
                                     "--photo=" + row.get("photo"), "--plane=" + row.get("plane"),
                                     "--calibration=" + row.get("calibration")};
    // Optional columns. An empty one adds no argument at all, which leaves the choice of a default
    // to the track command.
    const std::pair<const char*, const char*> passed[] = {{"mode", "--mode="},
                                                          {"tolerance", "--tolerance="},
                                                          {"rate", "--rate="},
                                                          {"start", "--start="},
                                                          {"end", "--end="},
                                                          {"rotation", "--rotation="},
                                                          {"lower_markers", "--lower-markers="},
                                                          {"date", "--date="},
                                                          {"comment", "--comment="}};
    for (const auto& [column, option] : passed)
        if (!row.get(column).empty())
            args.push_back(option + row.get(column));
    if (!row.get("rects").empty()) {
        for (const std::string& r : SplitRects(row.get("rects")))
            args.push_back("--rect=" + r);
    } else {
        // The samples' rectangles, sample frame and detection ranges of another analysis.
        const fs::path from = Resolve(manifestDir, row.get("sample_from"));
        KvtFileContents kvt;
        // Whatever the reader throws is turned into a Failure, the type RunBatch catches around
        // this call, so an unreadable sample analysis fails this row alone.
        try {
            ArchiveReader ar = ArchiveReader::fromFile(from);
            if (!ReadKvtContents(ar, kvt))
                throw Failure("");
        } catch (const std::exception&) {
            throw Failure("sample_from " + from.string() + " is not a readable analysis file");
        }
        args.push_back("--sample-frame=" + std::to_string(kvt.m_nSampleFrame));
        for (const tagTrackPoint& tp : kvt.m_pSamples)
            args.push_back("--rect=" + RectText(tp.rcSample));
        // Ranges are passed only when there is one for each sample, because they can be matched to
        // the rectangles by position only.
        if (kvt.m_pSearchRects.size() == kvt.m_pSamples.size())
            for (const RectI& r : kvt.m_pSearchRects)
                args.push_back("--range=" + RectText(r));
    }
    if (!row.get("movie").empty()) {
        // Ends the options, so a movie path beginning with a dash is still read as a positional
        // argument. Nothing but positional arguments may follow.
        args.push_back("--");
        args.push_back(Resolve(manifestDir, row.get("movie")).string());
    }
    return args;
}

// A file that cannot be opened reads as an empty string. RunBatch then sees a run without output,
// which it counts as failed.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The reason a track run gave on standard error: its own message line, else the first line
// that is not progress.
std::string FailureReason(const std::string& err, int code) {
    std::vector<std::string> lines;
    std::string line;
    // CR also splits lines, since progress text redraws itself with it. The appended line break
    // flushes a last line that has none.
    for (char c : err + "\n") {
        if (c == '\n' || c == '\r') {
            if (!Trim(line).empty())
                lines.push_back(Trim(line));
            line.clear();
        } else {
            line += c;
        }
    }
    // The prefix has 16 characters, so substr(16) leaves only the message.
    for (const std::string& l : lines)
        if (l.rfind("kvtbatch track: ", 0) == 0)
            return l.substr(16);
    for (const std::string& l : lines)
        if (l.rfind("tracking ", 0) != 0 && l.rfind("tracked ", 0) != 0 &&
            l.rfind("cycles:", 0) != 0 && l.rfind("Run with", 0) != 0)
            return l;
    // Reached when nothing but progress or usage text was printed. A run killed by signal 9 is
    // reported here as code 137.
    return "the track run ended with exit code " + std::to_string(code);
}

// Ledger: key → {row, patient, photo, analysisId, file}. Written whole through a temporary
// file after every finished row, so a killed batch keeps every row finished before.
class Ledger {
public:
    // No ledger file means that no row has finished yet, and m_data stays the empty object.
    explicit Ledger(fs::path path) : m_path(std::move(path)) {
        if (!fs::exists(m_path))
            return;
        // An unreadable ledger stops the batch instead of counting as empty: the next put would
        // overwrite it and lose the record of the finished rows.
        try {
            m_data = Json::parse(ReadText(m_path));
        } catch (const std::exception& e) {
            throw Failure("the ledger " + m_path.string() + " cannot be read (" + e.what() +
                          "); remove it to run every row again");
        }
        if (!m_data.is_object())
            throw Failure("the ledger " + m_path.string() + " is not a ledger");
    }
    // The pointer refers into m_data, and ordered_json keeps its members in a vector, so a later
    // put may move them. Use the result before the next put.
    const Json* find(const std::string& key) const {
        auto it = m_data.find(key);
        return it == m_data.end() ? nullptr : &*it;
    }
    void put(const std::string& key, Json entry) {
        // An existing entry under the same key is replaced, which is how a row that was run again
        // gets its new analysis.
        m_data[key] = std::move(entry);
        const std::string text = m_data.dump(2) + "\n";
        std::string error;
        // A failed write is reported but does not stop the batch. The entry stays in memory, so
        // the next put tries to write it again along with its own.
        if (!writeFileAtomically(
                m_path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &error))
            std::cerr << "\nkvtbatch batch: the ledger was not written: " << error << "\n";
    }

private:
    fs::path m_path;
    Json m_data = Json::object();
};

struct RowOutcome {
    // The start loop picks up Pending rows only. A row still Pending at the end was never started,
    // which happens after Ctrl+C.
    enum State { Pending, Done, Skipped, Failed } state = Pending;
    // Filled for Failed rows; the two fields below are filled for Done and Skipped rows.
    std::string reason;
    std::string analysisId;
    std::string file;
};

// True only if the patient's analyses can be listed, the recorded ID is among them and the
// recorded file still exists. Otherwise the row is run again. Keys missing from the entry read as
// empty strings.
bool StillRegistered(const std::string& dbDir, const Json& entry) {
    std::vector<MovaRecord> records;
    if (ListPatientAnalyses(dbDir, entry.value("patient", ""), records) != kRlOk)
        return false;
    for (const MovaRecord& m : records)
        if (m.m_strAnalysisId == entry.value("analysisId", ""))
            return fs::is_regular_file(entry.value("file", ""));
    return false;
}

// Two decimals, so 3.14159 becomes 3.14; NaN and infinity become "-".
std::string Fixed(double v) {
    if (!std::isfinite(v))
        return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%0.02f", v);
    return buf;
}

// A column past the end of the row and an empty cell both give "-".
std::string Cell(const CycleValueRow& row, size_t column) {
    return column < row.cells.size() && !row.cells[column].empty() ? row.cells[column]
                                                                   : std::string("-");
}

// Mean and standard deviation (over the valid cycles, divided by their count as the value
// list does) of each valid cycle's mean speed over one half of its velocity curve.
std::pair<std::string, std::string> HalfSpeed(const CAnalysisResults& r,
                                              const std::vector<std::vector<CPointD>>& half) {
    std::vector<double> speeds;
    // The bound is the cycle count, not the size of `half`, so an entry stored after the last
    // cycle is not taken for a cycle. The max keeps a negative count from wrapping to a huge
    // unsigned number.
    for (size_t c = 0; c < static_cast<size_t>(std::max(r.m_nCycleCount, 0)); ++c) {
        if (c >= r.m_arrCycleEnabled.size() || r.m_arrCycleEnabled[c] != 1 || c >= half.size() ||
            half[c].empty())
            continue;
        // The speed is the x member of a curve point. Averaging inside each cycle first gives
        // every valid cycle the same weight, however many points it has.
        double sum = 0;
        for (const CPointD& p : half[c])
            sum += p.x;
        speeds.push_back(sum / static_cast<double>(half[c].size()));
    }
    // Without a valid cycle the divisions below would be by zero.
    if (speeds.empty())
        return {"-", "-"};
    // Cycle means of 10 and 20 give a mean of 15, squared deviations of 25 + 25, and an SD of
    // sqrt(50 / 2) = 5.00.
    double mean = 0, sq = 0;
    for (double s : speeds)
        mean += s;
    mean /= static_cast<double>(speeds.size());
    for (double s : speeds)
        sq += (s - mean) * (s - mean);
    return {Fixed(mean), Fixed(std::sqrt(sq / static_cast<double>(speeds.size())))};
}

// Quotes a field only when it holds a comma, quote or line break, and doubles its inner quotes:
// a"b becomes "a""b", which ParseCsv reads back as a"b.
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Summary columns (lengths in mm, speeds in mm/s, "-" where the value list shows none):
//   row, patient, photo, analysis_id, plane (0 frontal, 1 sagittal), cycles (cycle count),
//   valid_cycles (cycles counted valid),
//   opening, opening_sd: the path value list's deepest level of the mean opening half
//     (row 10): its depth and the depth's SD over the valid cycles;
//   lateral, lateral_sd: the path value list's level row (0 … 20) with the largest |MX|:
//     that MX (signed, as listed) and its SD;
//   open_speed, open_speed_sd / close_speed, close_speed_sd: the mean over the valid cycles
//     of each cycle's mean opening (closing) speed, and their SD;
//   mean_speed: the velocity value list's mean row (mean speed over the valid cycles).
std::string SummaryLine(const ManifestRow& row, const RowOutcome& out) {
    // The figures come from a fresh analysis of the registered file, not from the track run's
    // output, so skipped rows are summarised the same way as new ones. LoadAndAnalyse may throw;
    // RunBatch then leaves out this row only.
    kvtbatch_cycle::AnalyseOptions ao;
    ao.file = out.file;
    const kvtbatch_cycle::AnalysedFile a = kvtbatch_cycle::LoadAndAnalyse(ao);
    // d, r and input refer to data owned by `a`, which has to outlive them.
    const CKVTDoc& d = *a.doc;
    const CAnalysisResults& r = d.Results();
    const CycleValueInput input{r, d.PixelsPerMM(), d.FrameRate()};
    CycleValueTables path = MakeCycleValueTables(CycleValueMode::Path);
    CycleSdValues sd;
    RefreshPathValues(input, path, sd);
    CycleValueTables velocity = MakeCycleValueTables(CycleValueMode::Velocity);
    RefreshVelocityValues(input, velocity);

    std::string opening = "-", openingSd = "-", lateral = "-", lateralSd = "-";
    // Row 10 exists only if there are at least 11 levels; otherwise both cells stay "-".
    if (path.levels.size() > 10) {
        opening = Cell(path.levels[10], 3);
        openingSd = Cell(path.levels[10], 4);
    }
    // Below any absolute value, so that a level whose MX is 0 can still be chosen over the initial
    // "-".
    double widest = -1;
    for (const CycleValueRow& level : path.levels) {
        const std::string mx = Cell(level, 1);
        char* end = nullptr;
        // For "-" strtod consumes nothing and leaves `end` on the dash, so the check below skips
        // the level. Text with anything after the number is skipped too.
        const double v = std::strtod(mx.c_str(), &end);
        if (mx.empty() || *end != '\0' || !std::isfinite(v))
            continue;
        // The strict comparison keeps the first of equal levels: of 0.40, -1.25 and 1.25 the
        // result is -1.25, copied as text with its sign.
        if (std::fabs(v) > widest) {
            widest = std::fabs(v);
            lateral = mx;
            lateralSd = Cell(level, 2);
        }
    }
    const auto [openSpeed, openSpeedSd] = HalfSpeed(r, r.m_pVelOpen);
    const auto [closeSpeed, closeSpeedSd] = HalfSpeed(r, r.m_pVelClose);
    // The mean row is the last row of the velocity table.
    const std::string meanSpeed =
        velocity.cycles.empty() ? std::string("-") : Cell(velocity.cycles.back(), 2);
    // The order must match the header line that RunBatch writes.
    const std::vector<std::string> fields = {std::to_string(row.number),
                                             row.get("patient"),
                                             row.get("photo"),
                                             out.analysisId,
                                             std::to_string(d.Direction()),
                                             std::to_string(r.m_nCycleCount),
                                             std::to_string(r.m_nEnabledCycles),
                                             opening,
                                             openingSd,
                                             lateral,
                                             lateralSd,
                                             openSpeed,
                                             openSpeedSd,
                                             closeSpeed,
                                             closeSpeedSd,
                                             meanSpeed};
    std::string line;
    // An empty line marks the first field. This works because that field is the row number, which
    // is never empty.
    for (const std::string& f : fields)
        line += (line.empty() ? "" : ",") + CsvField(f);
    return line + "\n";
}

// The carriage return redraws the same terminal line; the trailing spaces cover leftovers of a
// longer one.
void ShowProgress(size_t finished, size_t total, int done, int skipped, int failed) {
    std::fprintf(stderr, "\r[%zu/%zu] done %d  skipped %d  failed %d   ", finished, total, done,
                 skipped, failed);
    std::fflush(stderr);
}

// Trouble that concerns the whole batch throws Failure, while trouble with one row ends up in its
// outcome. Returns 130 after Ctrl+C, 1 if a row failed, was not run or could not be summarised, or
// if the summary could not be written, and 0 otherwise.
int RunBatch(const BatchOptions& o) {
    // With no job allowed the loop below would start nothing and end at once.
    if (o.jobs < 1)
        throw Failure("--jobs must be 1 or more");
    const fs::path manifest = fs::absolute(o.manifest);
    const fs::path manifestDir = manifest.parent_path();
    const fs::path ledgerPath = manifest.string() + ".done.json";
    // equivalent compares the files themselves, so a link or another spelling of the path is
    // caught as well. It throws when a file is missing, hence the exists test before it.
    if (!o.summary.empty() && fs::exists(o.summary) && fs::equivalent(o.summary, manifest))
        throw Failure("refusing to write the summary over the manifest");

    // One batch per manifest at a time: the ledger has one writer.
    const std::string lockPath = ledgerPath.string() + ".lock";
    // The lock has a file of its own because the ledger is replaced on every write, and a lock on
    // it would stay with the replaced file. O_CLOEXEC keeps the descriptor out of the track runs;
    // a child that inherited it could hold the lock after this process ended.
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
        throw Failure("another batch is running on " + manifest.string());

    // The manifest and ledger are read under the lock, so another batch cannot add entries after
    // this point.
    std::vector<ManifestRow> rows = ReadManifest(manifest.string());
    Ledger ledger(ledgerPath);
    // Supplies the database folder that StillRegistered searches.
    CKvtAppState app(CProfile(CQNTools::GetProfilePath()));
    app.ReadSettings();
    app.DeriveDataFolders();

    char exe[4096];
    // readlink adds no terminator, so one byte is held back for the one set below. The link gives
    // the program's real path, whatever name it was started by.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        throw Failure("cannot find this program's own file");
    exe[n] = '\0';

    char tmpl[] = "/tmp/kvtbatch-batch-XXXXXX";
    // mkdtemp writes the chosen name into tmpl, which therefore has to be a writable array.
    const char* madeTmp = ::mkdtemp(tmpl);
    if (!madeTmp)
        throw Failure("cannot make a temporary folder");
    const fs::path tmp(madeTmp);

    // outcomes, keys and args run parallel to rows: index i means the same row in all of them.
    std::vector<RowOutcome> outcomes(rows.size());
    std::vector<std::string> keys(rows.size());
    std::vector<std::vector<std::string>> args(rows.size());
    std::map<std::string, int> seen;
    int done = 0, skipped = 0, failed = 0;
    // First pass: settles faulty rows and rows already registered, leaving the rest Pending for
    // the start loop.
    for (size_t i = 0; i < rows.size(); ++i) {
        // Made before the fault check, so each row takes its turn in the count of identical rows.
        keys[i] = RowKey(rows[i], seen);
        if (!rows[i].fault.empty()) {
            outcomes[i] = {RowOutcome::Failed, rows[i].fault, "", ""};
            ++failed;
            continue;
        }
        // An entry whose analysis is gone does not settle the row: it stays Pending, and its new
        // result replaces the entry.
        if (const Json* entry = ledger.find(keys[i]);
            entry && StillRegistered(app.m_strDbDir, *entry)) {
            outcomes[i] = {RowOutcome::Skipped, "", entry->value("analysisId", ""),
                           entry->value("file", "")};
            ++skipped;
            continue;
        }
    }

    // Counts settled rows of every kind. Each later branch that settles a row must raise it too,
    // since the number of rows not run is derived from it.
    size_t finished = static_cast<size_t>(skipped + failed);
    ShowProgress(finished, rows.size(), done, skipped, failed);
    g_batchStop = false;
    auto previous = std::signal(SIGINT, onBatchInterrupt);
    // Process ID of each live track run, mapped to its row index.
    std::map<pid_t, size_t> running;
    size_t next = 0;
    // Each turn fills the free job slots, then waits for one child to end. The loop finishes when
    // nothing is running after the fill step. After Ctrl+C that step is passed over, so the loop
    // only drains the running children.
    for (;;) {
        while (!g_batchStop && static_cast<int>(running.size()) < o.jobs && next < rows.size()) {
            const size_t i = next++;
            if (outcomes[i].state != RowOutcome::Pending)
                continue;
            // Made when the row starts: sample_from may name an analysis of an earlier row.
            try {
                args[i] = TrackArgs(rows[i], manifestDir);
            } catch (const Failure& e) {
                outcomes[i] = {RowOutcome::Failed, e.what(), "", ""};
                ++failed;
                ++finished;
                ShowProgress(finished, rows.size(), done, skipped, failed);
                continue;
            }
            // The row index keeps the output of parallel runs apart; the same names are read back
            // once the child has ended.
            const std::string outFile = (tmp / (std::to_string(i) + ".out")).string();
            const std::string errFile = (tmp / (std::to_string(i) + ".err")).string();
            const pid_t pid = ::fork();
            if (pid == 0) {
                const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                // The child leaves with _exit, not exit, so that it neither flushes the parent's
                // buffered output a second time nor runs its exit handlers.
                if (out < 0 || err < 0)
                    _exit(127);
                ::dup2(out, STDOUT_FILENO);
                ::dup2(err, STDERR_FILENO);
                // The first entry is the program's own path, and execv needs the closing null
                // pointer. The exec also resets the caught SIGINT to its default, so a track run
                // does not keep this batch's handler.
                std::vector<char*> argv = {exe};
                for (std::string& a : args[i])
                    argv.push_back(a.data());
                argv.push_back(nullptr);
                ::execv(exe, argv.data());
                _exit(127);
            }
            if (pid < 0) {
                outcomes[i] = {RowOutcome::Failed, "cannot start a track run", "", ""};
                ++failed;
                ++finished;
                continue;
            }
            running[pid] = i;
        }
        if (running.empty())
            break;
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) {
            // A signal came before any child ended. Going round again checks the stop flag and
            // resumes waiting.
            if (errno == EINTR)
                continue;
            break;
        }
        auto it = running.find(pid);
        // Ignores a child that this loop did not start.
        if (it == running.end())
            continue;
        const size_t i = it->second;
        running.erase(it);
        ++finished;
        // Follows the shell's convention for signals: SIGINT is 2, so a run killed by it gives
        // 130, the value tested below.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const std::string out = ReadText(tmp / (std::to_string(i) + ".out"));
        const std::string err = ReadText(tmp / (std::to_string(i) + ".err"));
        // The track run prints the path of its analysis on the first line. If there is no line
        // break, find returns npos and the whole text is taken.
        const std::string file = Trim(out.substr(0, out.find('\n')));
        // Exit code 0 without a path still counts as a failure, because there would be nothing to
        // enter in the ledger.
        if (code == 0 && !file.empty()) {
            RowOutcome& r = outcomes[i];
            // The analysis ID is the file's name without folder and extension: /db/A7.ext gives
            // A7.
            r = {RowOutcome::Done, "", fs::path(file).stem().string(), file};
            // Recorded as soon as the row ends and under the key the next run will compute, so
            // stopping the batch later does not lose it.
            ledger.put(keys[i], Json{{"row", rows[i].number},
                                     {"patient", rows[i].get("patient")},
                                     {"photo", rows[i].get("photo")},
                                     {"analysisId", r.analysisId},
                                     {"file", r.file}});
            ++done;
        } else {
            outcomes[i] = {
                RowOutcome::Failed,
                code == 130 ? std::string("stopped by Ctrl+C") : FailureReason(err, code), "", ""};
            ++failed;
        }
        ShowProgress(finished, rows.size(), done, skipped, failed);
    }
    // From here on Ctrl+C acts as it did before the batch, also while the summary is being made.
    std::signal(SIGINT, previous);
    std::error_code ec;
    // The error_code form does not throw, so leftover temporary files cannot turn a finished batch
    // into a failure.
    fs::remove_all(tmp, ec);
    std::fprintf(stderr, "\n");

    // Kept apart from `failed`: the row itself is registered and stays done, but the exit code
    // still becomes 1.
    int summaryFailures = 0;
    if (!o.summary.empty()) {
        std::string csv = "row,patient,photo,analysis_id,plane,cycles,valid_cycles,opening,"
                          "opening_sd,lateral,lateral_sd,open_speed,open_speed_sd,close_speed,"
                          "close_speed_sd,mean_speed\n";
        for (size_t i = 0; i < rows.size(); ++i) {
            // Skipped rows are included, so a rerun writes a complete summary and not just the
            // rows it has just tracked.
            if (outcomes[i].state != RowOutcome::Done && outcomes[i].state != RowOutcome::Skipped)
                continue;
            try {
                csv += SummaryLine(rows[i], outcomes[i]);
            } catch (const std::exception& e) {
                std::cerr << "kvtbatch batch: row " << rows[i].number
                          << ": not in the summary: " << e.what() << "\n";
                ++summaryFailures;
            }
        }
        std::string error;
        if (!writeFileAtomically(
                o.summary, {reinterpret_cast<const uint8_t*>(csv.data()), csv.size()}, &error)) {
            std::cerr << "kvtbatch batch: " << error << "\n";
            ++summaryFailures;
        }
    }

    // With 10 rows of which 7 are settled, 3 are reported as not run.
    const size_t notRun = rows.size() - finished;
    std::cerr << "kvtbatch batch: " << done << " done, " << skipped << " skipped, " << failed
              << " failed";
    if (notRun > 0)
        std::cerr << ", " << notRun << " not run (stopped)";
    std::cerr << "\n";
    // Lists failures in manifest order, whatever order the runs ended in.
    for (size_t i = 0; i < rows.size(); ++i)
        if (outcomes[i].state == RowOutcome::Failed)
            std::cerr << "  row " << rows[i].number << " (patient " << rows[i].get("patient")
                      << ", photo " << rows[i].get("photo") << "): " << outcomes[i].reason << "\n";
    ::close(lockFd);
    // Tested first, so an interrupted batch returns 130 even if other rows failed.
    if (g_batchStop)
        return 130;
    return failed > 0 || summaryFailures > 0 || notRun > 0 ? 1 : 0;
}

const KvtbatchCommand batchCommand(
    "batch", "track, register and summarise the movies of a manifest",
    [](CLI::App& sub) -> std::function<int()> {
        // Held by the returned action too, because parsing fills the options only after this setup
        // function has returned.
        auto o = std::make_shared<BatchOptions>();
        sub.add_option("MANIFEST", o->manifest,
                       "CSV with a header row: patient, photo, plane, calibration, rects "
                       "(L,T,R,B;…) or sample_from, and optionally movie, mode, tolerance, "
                       "rate, start, end, rotation, lower_markers, date, comment")
            ->required()
            ->check(CLI::ExistingFile);
        sub.add_option("--jobs", o->jobs, "rows tracked at once")->check(CLI::Range(1, 64));
        sub.add_option("--summary", o->summary, "CSV of one row per analysis of the manifest");
        // A Failure becomes one message line and exit code 1; other exceptions pass on to the
        // caller.
        return [o] {
            try {
                return RunBatch(*o);
            } catch (const Failure& e) {
                std::cerr << "kvtbatch batch: " << e.what() << "\n";
                return 1;
            }
        };
    });

} // namespace batch_cmd
} // namespace
