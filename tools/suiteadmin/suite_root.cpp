#include "suite_root.h"

#include "common/identifiers.h"
#include "outside/profile.h"
#include "outside/qntools.h"
#include "outside/recordlink.h"
#include "outside/recordlink_ops.h"
#include "outside/tool.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace suiteadmin {

namespace {

std::string folderKeyPath(const fs::path& root, const char* folder) {
    return LastDelimAdd((root / folder).string());
}

std::string badIdentifier(const char* what, const std::string& value) {
    return std::string(what) + " \"" + value +
           "\" is not valid: use 1 to 20 letters, digits, '-' or '_'";
}

// A patient key or photo identifier the analysis program can be started with.
bool isRecordId(const std::string& id) {
    return id.size() == 10 && IsSafeIdentifier(id);
}

std::string badRecordId(const char* what, const std::string& value) {
    return std::string(what) + " \"" + value +
           "\" is not valid: use exactly 10 letters, digits, '-' or '_'";
}

std::string dateOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    std::time_t t = st.st_mtime;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

// Copies `from` to a temporary file beside `to` and flushes it to disk; `tmp` names it.
// On failure nothing is left behind.
bool copyToTemporary(const fs::path& from, const fs::path& to, fs::path& tmp, std::string& error) {
    tmp = to;
    tmp += ".tmp-" + std::to_string(getpid());
    std::error_code ec;
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            ec.assign(errno, std::generic_category());
        if (fd >= 0 && ::close(fd) != 0 && !ec)
            ec.assign(errno, std::generic_category());
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Reads records from the first whose key is >= `from` while `belongs` holds. The end of the
// table ends the list; any other failed read is returned and `out` is left unchanged.
template <class Table, class Rec, class Pred>
int readRecords(Table& table, const RecordKey& from, int keyLength, Pred belongs,
                std::vector<Rec>& out) {
    std::vector<Rec> records;
    table.SetKeyBuffer(from, keyLength);
    table.SetKey(0);
    int rc = table.GetGREQ();
    while (rc == kRlOk && belongs(table.Record())) {
        records.push_back(table.Record());
        rc = table.GetNEXT();
    }
    if (rc != kRlOk && rc != kRlNotFound && rc != kRlEndOfFile)
        return rc;
    out = std::move(records);
    return kRlOk;
}

std::string statusText(int rc) {
    return "database error " + std::to_string(rc);
}

} // namespace

const std::vector<RootFolder>& RootFolders() {
    static const std::vector<RootFolder> folders = {
        {"DATABASE", "DATABASE"}, {"PHOTO", "PHOTO"},         {"REPORT", "REPORT"},
        {"TEMPLATE", "TEMPLATE"}, {"SLIDESHOW", "SLIDESHOW"}, {"ANAITEM", "ANAITEMPATH"},
        {"CALIB", "CALIBPATH"},
    };
    return folders;
}

std::string InitRoot(const fs::path& rootIn) {
    std::error_code ec;
    const fs::path root = fs::absolute(rootIn, ec);
    if (ec)
        return "cannot resolve " + rootIn.string() + ": " + ec.message();
    for (const RootFolder& f : RootFolders()) {
        fs::create_directories(root / f.folder, ec);
        if (ec)
            return "cannot create " + (root / f.folder).string() + ": " + ec.message();
    }
    fs::create_directories(root / "DATABASE" / "Mova", ec);
    if (ec)
        return "cannot create " + (root / "DATABASE" / "Mova").string() + ": " + ec.message();

    // The analysis programs' profile names the database and photo folders; the suite
    // settings file names every folder the backup tool copies.
    CProfile profile(CQNTools::GetProfilePath());
    CProfile suite(GetIniFileName());
    bool ok = profile.WriteProfileString("DB_DIR", "DATABASE", folderKeyPath(root, "DATABASE")) &&
              profile.WriteProfileString("DB_DIR", "PHOTO", folderKeyPath(root, "PHOTO")) &&
              suite.WriteProfileString("DB_DIR", "Program", LastDelimAdd(root.string()));
    for (const RootFolder& f : RootFolders())
        ok = ok && suite.WriteProfileString("DB_DIR", f.key, folderKeyPath(root, f.folder));
    if (!ok)
        return "cannot write the settings in " + SuiteSettingsDir().string();

    CPatientDB db(folderKeyPath(root, "DATABASE"));
    if (int rc = db.Open(0); rc != kRlOk)
        return "cannot create the database in " + (root / "DATABASE").string() + ": " +
               statusText(rc);
    db.Close();
    return {};
}

std::string DatabaseDir(std::string& dir) {
    dir = CProfile(CQNTools::GetProfilePath()).GetProfileString("DB_DIR", "DATABASE", "");
    if (dir.empty())
        return "no suite root is set up in " + SuiteSettingsDir().string() +
               ": run 'velvix-admin init ROOT' first";
    dir = LastDelimAdd(dir);
    return {};
}

std::string PhotoDir(std::string& dir) {
    dir = CProfile(CQNTools::GetProfilePath()).GetProfileString("DB_DIR", "PHOTO", "");
    if (dir.empty())
        return "no photo folder is set up in " + SuiteSettingsDir().string() +
               ": run 'velvix-admin init ROOT' first";
    dir = LastDelimAdd(dir);
    return {};
}

std::string FindPatient(const std::string& key, PatientRecord& patient, bool& found) {
    if (!isRecordId(key))
        return badRecordId("patient key", key);
    std::string dbDir;
    if (std::string e = DatabaseDir(dbDir); !e.empty())
        return e;
    CPatientDB db(dbDir);
    if (int rc = db.Open(0); rc != kRlOk)
        return "cannot open the database in " + dbDir + ": " + statusText(rc);
    const int rc = db.GetPatientData(key);
    if (rc != kRlOk && rc != kRlNotFound)
        return "cannot read patient " + key + ": " + statusText(rc);
    found = rc == kRlOk;
    if (found)
        patient = db.Record();
    return {};
}

std::string SetPatient(const PatientRecord& patient) {
    if (!isRecordId(patient.m_strRegNo))
        return badRecordId("patient key", patient.m_strRegNo);
    std::string dbDir;
    if (std::string e = DatabaseDir(dbDir); !e.empty())
        return e;
    if (int rc = SavePatientRecord(dbDir, patient); rc != kRlOk)
        return "cannot save patient " + patient.m_strRegNo + ": " + statusText(rc);
    return {};
}

std::string AddMovie(const MovieRequest& req, fs::path& stored) {
    if (!isRecordId(req.patientKey))
        return badRecordId("patient key", req.patientKey);
    if (!req.photoId.empty() && !isRecordId(req.photoId))
        return badRecordId("photo identifier", req.photoId);
    const std::string ext = req.source.extension().string();
    const int type = MovieTypeForExtension(ext);
    if (type == 0)
        return "unsupported movie type \"" + ext +
               "\": use .avi, .mpg, .mpeg, .mov, .mp4, .3gp or .wmv";
    std::error_code ec;
    if (!fs::is_regular_file(req.source, ec))
        return "movie file not found: " + req.source.string();

    std::string dbDir, photoDir;
    if (std::string e = DatabaseDir(dbDir); !e.empty())
        return e;
    if (std::string e = PhotoDir(photoDir); !e.empty())
        return e;
    PatientRecord patient;
    bool found = false;
    if (std::string e = FindPatient(req.patientKey, patient, found); !e.empty())
        return e;
    if (!found)
        return "patient " + req.patientKey + " is not registered: add it with 'patient set'";

    std::vector<PhotoRecord> photos;
    if (std::string e = ListPhotos(req.patientKey, photos); !e.empty())
        return e;
    std::string photoId = req.photoId;
    if (photoId.empty()) {
        long next = 1;
        for (const PhotoRecord& p : photos)
            next = std::max(next, std::atol(p.m_strPhotoId.c_str()) + 1);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%010ld", next);
        photoId = buf;
        if (!isRecordId(photoId))
            return "patient " + req.patientKey + " has no free photo identifier left";
    }
    const fs::path folder = fs::path(photoDir) / req.patientKey;
    const fs::path target = folder / (photoId + MovieExtension(type));
    const PhotoRecord* old = nullptr;
    for (const PhotoRecord& p : photos)
        if (p.m_strPhotoId == photoId)
            old = &p;
    if (old && req.ifMissing &&
        fs::exists(folder / (photoId + MovieExtension(old->m_nMovieType)))) {
        stored = folder / (photoId + MovieExtension(old->m_nMovieType));
        return {};
    }

    fs::create_directories(folder, ec);
    if (ec)
        return "cannot create " + folder.string() + ": " + ec.message();
    // The new file replaces a stored movie only after its record is saved, so a failure
    // leaves the old movie and its record as they were.
    fs::path tmp;
    std::string error;
    if (!copyToTemporary(req.source, target, tmp, error))
        return error;
    PhotoRecord rec;
    rec.m_strPatientKey = req.patientKey;
    rec.m_strPhotoId = photoId;
    rec.m_strDate = req.date.empty() ? dateOf(req.source) : req.date;
    rec.m_nMovieType = static_cast<unsigned char>(type);
    rec.m_strOriginalName = req.source.filename().string();
    if (int rc = SavePhotoRecord(dbDir, rec); rc != kRlOk) {
        fs::remove(tmp, ec);
        return "cannot record the movie: " + statusText(rc);
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        const std::string message = "cannot store " + target.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        if (old)
            SavePhotoRecord(dbDir, *old);
        return message;
    }
    stored = target;
    return {};
}

std::string ListPatients(std::vector<PatientRecord>& out) {
    std::string dbDir;
    if (std::string e = DatabaseDir(dbDir); !e.empty())
        return e;
    CPatientDB db(dbDir);
    if (int rc = db.Open(0); rc != kRlOk)
        return "cannot open the database: " + statusText(rc);
    const auto every = [](const PatientRecord&) { return true; };
    if (int rc = readRecords(db, {"", ""}, kPatientKeyLength, every, out); rc != kRlOk)
        return "cannot read the patients: " + statusText(rc);
    return {};
}

std::string ListPhotos(const std::string& patientKey, std::vector<PhotoRecord>& out) {
    if (!IsSafeIdentifier(patientKey))
        return badIdentifier("patient key", patientKey);
    std::string dbDir;
    if (std::string e = DatabaseDir(dbDir); !e.empty())
        return e;
    CPhotoDB db(dbDir);
    if (int rc = db.Open(0); rc != kRlOk)
        return "cannot open the database: " + statusText(rc);
    const auto ofPatient = [&](const PhotoRecord& r) { return r.m_strPatientKey == patientKey; };
    if (int rc = readRecords(db, {patientKey, ""}, kRecordKeyLength, ofPatient, out); rc != kRlOk)
        return "cannot read the photos of " + patientKey + ": " + statusText(rc);
    return {};
}

std::string ListAnalyses(const std::string& patientKey, std::vector<MovaRecord>& out) {
    if (!IsSafeIdentifier(patientKey))
        return badIdentifier("patient key", patientKey);
    std::string dbDir;
    if (std::string e = DatabaseDir(dbDir); !e.empty())
        return e;
    if (int rc = ListPatientAnalyses(dbDir, patientKey, out); rc != kRlOk)
        return "cannot read the analyses: " + statusText(rc);
    return {};
}

} // namespace suiteadmin
