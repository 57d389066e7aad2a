/*
 * Finds where a patient's analysis records and the files on disk disagree, and words the result
 * for the user. The check loads the records, indexes the folder's analysis files by name, then
 * takes each record's file out of that index and compares the file's header with the record.
 * Whatever stays in the index at the end has no record. The one change made on disk is the
 * deletion of comparison data older than its analysis; the text functions only format the list
 * they are given.
 */
#include "record_check.h"

#include "common/archive.h"
#include "common/identifiers.h"
#include "common/qn3d_file.h"
#include "kvt/appcore/analysis_lookup.h"
#include "kvt/document/comparison_file.h"
#include "kvt/document/kvt_readers.h"
#include "outside/recordlink_ops.h"

#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The record a file's own header stands for: type, date and comment from the file, the rest
// from `rec` (the cycle count of a record follows the analysis run, not only the file);
// nullopt when the file cannot be read. Analysis files older than version 0.0.0.5 keep no
// date or comment: the record itself is returned.
std::optional<MovaRecord> RecordOfFile(const MovaRecord& rec, const std::string& path) {
    // Starting from a copy of the record means that fields the file does not hold compare equal
    // later, so only type, date and comment can produce a difference.
    MovaRecord file = rec;
    try {
        if (rec.m_strType == "3") {
            const Qn3dFile q = ReadQn3dFile(path);
            file.m_strDate = q.date;
            file.m_strComment = q.comment;
            return file;
        }
        ArchiveReader ar = ArchiveReader::fromFile(path);
        const std::string magic = ar.readString();
        // In a horizontal data file the date and then the comment follow the magic, so the two
        // reads must stay in this order. Other files are opened afresh by ReadSourceAnalysis
        // below.
        if (magic == "JHD 0.0.0.1") {
            file.m_strType = "2";
            file.m_strDate = ar.readString();
            file.m_strComment = ar.readString();
            return file;
        }
    } catch (const ArchiveError&) {
        return std::nullopt;
    }
    SourceAnalysis s;
    if (!ReadSourceAnalysis(path, false, s))
        return std::nullopt;
    // ReadSourceAnalysis answers true with an empty summary for the old versions, so these empty
    // fields are the sign of one.
    if (s.date.empty() && s.cycleValid.empty() && s.comment.empty())
        return file; // an old version: nothing to compare
    file.m_strType = std::to_string(s.planeType);
    file.m_strDate = s.date;
    file.m_strComment = s.comment;
    return file;
}

bool IsAnalysisFileName(const fs::path& name, std::string& id, std::string& ext) {
    id = name.stem().string();
    ext = name.extension().string();
    // "0000000012.kvt" passes; "12.kvt" and "0000000012.kvc" do not. Files that RemoveAnalysis has
    // set aside end in ".removing" and are passed over too.
    return id.size() == 10 && IsSafeIdentifier(id) &&
           id.find_first_not_of("0123456789") == std::string::npos &&
           (ext == ".kvt" || ext == ".qnd");
}

} // namespace

bool CheckPatientAnalyses(const std::string& dbDir, const std::string& patientKey,
                          const std::string& dataFolder, std::vector<RecordMismatch>& out) {
    out.clear();
    std::vector<MovaRecord> records;
    if (ListPatientAnalyses(dbDir, patientKey, records) != kRlOk)
        return false;
    std::map<std::string, std::string> files; // file name -> path
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop then sees
    // no entries, and each record counts as one without a file.
    for (fs::directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string id, ext;
        if (it->is_regular_file(ec) && IsAnalysisFileName(it->path().filename(), id, ext))
            files[id + ext] = it->path().string();
    }

    for (const MovaRecord& rec : records) {
        const std::string name = rec.m_strAnalysisId + (rec.m_strType == "3" ? ".qnd" : ".kvt");
        const auto found = files.find(name);
        if (found == files.end()) {
            out.push_back({RecordMismatchKind::RecordWithoutFile, rec.m_strAnalysisId,
                           dataFolder + name});
            continue;
        }
        const std::string path = found->second;
        // Taken out before the file is read, so an unreadable file is reported once, as
        // unreadable, and not again as a file without a record.
        files.erase(found);
        const std::optional<MovaRecord> file = RecordOfFile(rec, path);
        if (!file) {
            out.push_back({RecordMismatchKind::FileUnreadable, rec.m_strAnalysisId, path});
            continue;
        }
        if (file->Fitted() != rec.Fitted())
            out.push_back({RecordMismatchKind::RecordDiffers, rec.m_strAnalysisId, path});
        if (rec.m_strType == "3")
            continue;
        // Saves write the analysis first and its comparison data after it.
        const std::string kvc = dataFolder + rec.m_strAnalysisId + ".kvc";
        std::error_code e1, e2;
        const auto kvcTime = fs::last_write_time(kvc, e1);
        const auto kvtTime = fs::last_write_time(path, e2);
        // Both times must have been read, so a missing ".kvc" is simply skipped. Equal times keep
        // the file; only a strictly older one goes. The magic is checked first so that a file of
        // another kind under this name is not deleted.
        if (!e1 && !e2 && kvcTime < kvtTime &&
            IsComparisonMagic(ReadLeadingString(kvc).value_or(""))) {
            fs::remove(kvc, e1);
            out.push_back({RecordMismatchKind::StaleComparison, rec.m_strAnalysisId, kvc});
        }
    }
    // The map is ordered by name, so these entries come out in identifier order.
    for (const auto& [name, path] : files)
        out.push_back({RecordMismatchKind::FileWithoutRecord, fs::path(name).stem().string(), path});
    return true;
}

std::string DescribeRecordMismatches(const std::vector<RecordMismatch>& found,
                                     std::size_t maxLines) {
    std::string text;
    for (std::size_t i = 0; i < found.size() && i < maxLines; ++i) {
        const RecordMismatch& m = found[i];
        const char* what = "";
        switch (m.kind) {
        case RecordMismatchKind::FileWithoutRecord:
            what = "ファイルに対応する解析データの登録がありません";
            break;
        case RecordMismatchKind::RecordWithoutFile:
            what = "登録されている解析データのファイルがありません";
            break;
        case RecordMismatchKind::FileUnreadable:
            what = "解析データのファイルを読み込めません";
            break;
        case RecordMismatchKind::RecordDiffers:
            what = "登録内容 (種類・日付・コメント) がファイルと異なります";
            break;
        case RecordMismatchKind::StaleComparison:
            what = "解析より古い比較データを削除しました (必要なときに作り直します)";
            break;
        }
        // A blank line between entries: the long paths wrap in the message box.
        if (!text.empty())
            text += "\n";
        text += m.analysisId + ": " + what + "\n    " + m.path + "\n";
    }
    // With 15 mismatches and a limit of 12, twelve entries are written and this line tells of 3
    // more.
    if (found.size() > maxLines)
        text += "… ほか " + std::to_string(found.size() - maxLines) + " 件\n";
    return text;
}

std::string RecordCheckReport(const std::vector<RecordMismatch>& found) {
    return "解析データの登録と患者フォルダのファイルが一致しません。\n"
           "前回の保存が途中で終わった可能性があります。\n\n" +
           DescribeRecordMismatches(found);
}
