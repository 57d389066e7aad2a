/*
 * Creates the folders and settings of a suite root and reads and writes the patient, photo and
 * analysis records in its database. The public operations that can fail return a message, empty on
 * success, and hand results back through reference parameters. Apart from InitRoot, they find
 * their folders through the profile that InitRoot writes, so a root must be set up first. AddMovie
 * uses most of the rest: it checks the request, looks up the patient, takes the database lock,
 * lists the photos to settle the identifier, then stores a file and its record so that a failure
 * can be undone.
 */
#include "suite_root.h"

#include "common/identifiers.h"
#include "common/text_checks.h"
#include "outside/profile.h"
#include "outside/qntools.h"
#include "outside/recordlink.h"
#include "outside/recordlink_ops.h"
#include "outside/tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace suiteadmin {

namespace {

// Written through LastDelimAdd, which DatabaseDir and PhotoDir also apply when reading, so a
// folder has the same form on both sides of the settings.
std::string folderKeyPath(const fs::path& root, const char* folder) {
    return LastDelimAdd((root / folder).string());
}

// For the listing functions, which accept any safe identifier; badRecordId goes with the stricter
// rule of exactly ten characters.
std::string badIdentifier(const char* what, const std::string& value) {
    return std::string(what) + " \"" + value +
           "\" is not valid: use 1 to 20 letters, digits, '-' or '_'";
}

// A patient key or photo identifier the analysis program can be started with.
bool isRecordId(const std::string& id) {
    // The length is fixed on top of the character rule: "0000000001" passes, while "1" is a safe
    // identifier but no record key.
    return id.size() == 10 && IsSafeIdentifier(id);
}

std::string badRecordId(const char* what, const std::string& value) {
    return std::string(what) + " \"" + value +
           "\" is not valid: use exactly 10 letters, digits, '-' or '_'";
}

// The day of the last modification in local time: a file changed on 5 March 2024 gives "20240305".
// Returns empty text when the file cannot be examined.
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
    // The temporary stays in the target's folder so that the later rename does not cross file
    // systems, where it would fail. The process number keeps two runs apart: "0000000001.mp4"
    // becomes "0000000001.mp4.tmp-4242" in process 4242.
    tmp = to;
    tmp += ".tmp-" + std::to_string(getpid());
    std::error_code ec;
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        // copy_file does not force the data to disk, so the copy is opened again just for fsync;
        // otherwise a power loss after the rename could leave a target without its content.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            ec.assign(errno, std::generic_category());
        // close() stands before the test of ec so that the descriptor is closed even when fsync
        // failed, while the first error remains the one reported.
        if (fd >= 0 && ::close(fd) != 0 && !ec)
            ec.assign(errno, std::generic_category());
    }
    if (ec) {
        // A second error code, so that removing the temporary does not overwrite the reason used
        // in the message.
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
    // Collected apart from the caller's list and moved over at the end, which is what leaves `out`
    // unchanged when a read fails halfway.
    std::vector<Rec> records;
    // The key buffer and key number must be set before GetGREQ, which positions on the first
    // record; GetNEXT then goes on from there in key order. The records wanted must therefore lie
    // together in that order, since the first one that does not belong ends the loop.
    table.SetKeyBuffer(from, keyLength);
    table.SetKey(0);
    int rc = table.GetGREQ();
    while (rc == kRlOk && belongs(table.Record())) {
        records.push_back(table.Record());
        rc = table.GetNEXT();
    }
    // When `belongs` ended the loop, rc is still kRlOk, so meeting another patient's record counts
    // as success.
    if (rc != kRlOk && rc != kRlNotFound && rc != kRlEndOfFile)
        return rc;
    out = std::move(records);
    return kRlOk;
}

std::string statusText(int rc) {
    return "database error " + std::to_string(rc);
}

// An exclusive lock on the database folder's lock file, held while an identifier is drawn
// and its file and record are stored, so two registrations never draw the same one. The
// ".LCK" name keeps the backup tool from copying it.
class DatabaseLock {
public:
    // Waits until any other holder is done. The constructor does not throw: a lock that could not
    // be taken shows only in Error(), which the caller must check before relying on it.
    explicit DatabaseLock(const std::string& dbDir) {
        const std::string path = (fs::path(dbDir) / "velvix-admin.LCK").string();
        // Created on first use and left in place afterwards: the lock belongs to the open file,
        // not to the file's existence, so a leftover file blocks nobody.
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_error = "cannot open the lock file " + path + ": " + std::strerror(errno);
            return;
        }
        // A signal can interrupt the wait; that is no failure, so the call is repeated. Other
        // errors end the attempt, and the destructor still closes the descriptor.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = "cannot lock " + path + ": " + std::strerror(errno);
                return;
            }
        }
    }
    ~DatabaseLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    // A copy would hold the same descriptor, and the first of the two destroyed would release the
    // lock while the other still counted on it.
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    const std::string& Error() const { return m_error; }

private:
    // -1 means that no file is open and the destructor has nothing to close.
    int m_fd = -1;
    std::string m_error;
};

bool isDate(const std::string& date) {
    return IsCalendarDate(date);
}

// Shared by the birth date and the shooting date; `what` names the one refused.
std::string badDate(const char* what, const std::string& value) {
    return std::string(what) + " \"" + EscapedForMessage(value) +
           "\" is not a date: use YYYYMMDD (for example 19900412)";
}

// Text stored in a record: valid UTF-8 and, except in comments, no control characters.
std::string badText(const char* what, const std::string& value, bool multiLine) {
    // Tested first, so the loop below may treat each byte of 0x80 and above as part of a valid
    // multibyte character and let it pass.
    if (!IsValidUtf8(value))
        return std::string(what) + " \"" + EscapedForMessage(value) + "\" is not valid UTF-8 text";
    for (char ch : value) {
        // Where char is signed, a byte such as 0xC3 would be negative and count as less than 0x20,
        // and accented or Japanese text would be refused as control characters.
        const auto c = static_cast<unsigned char>(ch);
        const bool allowed = multiLine && (c == '\n' || c == '\r' || c == '\t');
        // 0x7F is the delete character, the one ASCII control character above the range below
        // 0x20.
        if ((c < 0x20 || c == 0x7F) && !allowed)
            return std::string(what) + " \"" + EscapedForMessage(value) +
                   "\" holds a control character";
    }
    return {};
}

// Whether the first bytes of `file` are those of its container: a text or empty file
// named ".mp4" is no movie.
bool looksLikeMovie(const fs::path& file, int type) {
    // Decides from 16 bytes only, chosen by the type that the extension gave; the rest of the file
    // is not examined. A file that cannot be opened counts as no movie.
    unsigned char head[16] = {};
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr)
        return false;
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // Shorter files are refused here, so the comparisons below always work on bytes really read.
    if (n < sizeof head)
        return false;
    // Offset plus text length must stay within the 16 bytes of head; the furthest use is offset 8
    // with four characters, ending at 12.
    auto at = [&head](size_t offset, const char* text) {
        return std::memcmp(head + offset, text, std::strlen(text)) == 0;
    };
    const std::string ext = MovieExtension(type);
    if (ext == ".avi")
        return at(0, "RIFF") && at(8, "AVI ");
    if (ext == ".mpg" || ext == ".mpeg") // program stream pack or sequence header
        return head[0] == 0 && head[1] == 0 && head[2] == 1 && (head[3] == 0xBA || head[3] == 0xB3);
    if (ext == ".wmv") {
        static const unsigned char kAsf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
        return std::memcmp(head, kAsf, sizeof kAsf) == 0;
    }
    // .mov, .mp4, .3gp: an atom type after the first atom's size.
    for (const char* atom : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"})
        if (at(4, atom))
            return true;
    return false;
}

} // namespace

// Pairs each folder name with its key in the suite settings; they differ for ANAITEM and CALIB.
// InitRoot creates the folders and writes the keys from this one table, so an entry added here
// gets both. The list is built once, and the reference stays valid until the program ends.
const std::vector<RootFolder>& RootFolders() {
    static const std::vector<RootFolder> folders = {
        {"DATABASE", "DATABASE"}, {"PHOTO", "PHOTO"},         {"REPORT", "REPORT"},
        {"TEMPLATE", "TEMPLATE"}, {"SLIDESHOW", "SLIDESHOW"}, {"ANAITEM", "ANAITEMPATH"},
        {"CALIB", "CALIBPATH"},
    };
    return folders;
}

// Works in the order folders, settings, database, and stops at the first failure, leaving what was
// done so far. It can be run again on the same root, since folders that exist are accepted and the
// settings are written anew.
std::string InitRoot(const fs::path& rootIn) {
    // The settings files hold the path on one line, as UTF-8.
    if (const std::string e = badText("root folder", rootIn.string(), false); !e.empty())
        return e;
    std::error_code ec;
    // Made absolute because the settings are read later by programs started in other folders,
    // where a relative path would lead elsewhere.
    const fs::path root = fs::absolute(rootIn, ec);
    if (ec)
        return "cannot resolve " + rootIn.string() + ": " + ec.message();
    for (const RootFolder& f : RootFolders()) {
        fs::create_directories(root / f.folder, ec);
        if (ec)
            return "cannot create " + (root / f.folder).string() + ": " + ec.message();
    }
    // Not in the table above, so it is created here and gets no settings key of its own.
    fs::create_directories(root / "DATABASE" / "Mova", ec);
    if (ec)
        return "cannot create " + (root / "DATABASE" / "Mova").string() + ": " + ec.message();

    // The analysis programs' profile names the database and photo folders; the suite
    // settings file names every folder the backup tool copies.
    CProfile profile(CQNTools::GetProfilePath());
    CProfile suite(GetIniFileName());
    // The && chain stops at the first write that fails, and the loop below skips its writes once
    // ok is false, so a single message covers them all.
    bool ok = profile.WriteProfileString("DB_DIR", "DATABASE", folderKeyPath(root, "DATABASE")) &&
              profile.WriteProfileString("DB_DIR", "PHOTO", folderKeyPath(root, "PHOTO")) &&
              suite.WriteProfileString("DB_DIR", "Program", LastDelimAdd(root.string()));
    for (const RootFolder& f : RootFolders())
        ok = ok && suite.WriteProfileString("DB_DIR", f.key, folderKeyPath(root, f.folder));
    if (!ok)
        return "cannot write the settings in " + SuiteSettingsDir().string();

    // Opened and closed once so that a database that cannot be set up is reported by init and not
    // by the first command that needs it.
    CPatientDB db(folderKeyPath(root, "DATABASE"));
    if (int rc = db.Open(0); rc != kRlOk)
        return "cannot create the database in " + (root / "DATABASE").string() + ": " +
               statusText(rc);
    db.Close();
    return {};
}

// Read from the profile on each call, nothing is cached. A missing setting comes back as the empty
// default and turns into the message; on that failure `dir` is left empty.
std::string DatabaseDir(std::string& dir) {
    dir = CProfile(CQNTools::GetProfilePath()).GetProfileString("DB_DIR", "DATABASE", "");
    if (dir.empty())
        return "no suite root is set up in " + SuiteSettingsDir().string() +
               ": run 'velvix-admin init ROOT' first";
    dir = LastDelimAdd(dir);
    return {};
}

// Does for the photo folder what DatabaseDir does for the database; only AddMovie needs it here.
std::string PhotoDir(std::string& dir) {
    dir = CProfile(CQNTools::GetProfilePath()).GetProfileString("DB_DIR", "PHOTO", "");
    if (dir.empty())
        return "no photo folder is set up in " + SuiteSettingsDir().string() +
               ": run 'velvix-admin init ROOT' first";
    dir = LastDelimAdd(dir);
    return {};
}

// A patient who is not registered is no error: the result is empty, `found` is false and `patient`
// keeps what the caller had in it. The caller must look at both the message and `found`.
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
    // Not found passes this test on purpose; any other status means the table could not be read,
    // and taking that for a missing patient would let a caller create one that exists.
    if (rc != kRlOk && rc != kRlNotFound)
        return "cannot read patient " + key + ": " + statusText(rc);
    found = rc == kRlOk;
    if (found)
        patient = db.Record();
    return {};
}

// Saves the record as a whole, so a caller who changes single fields must start from the one
// FindPatient returned. All checks come before the database folder is looked up, so a refused
// value writes nothing.
std::string SetPatient(const PatientRecord& patient) {
    if (!isRecordId(patient.m_strRegNo))
        return badRecordId("patient key", patient.m_strRegNo);
    const std::pair<const char*, const std::string*> texts[] = {
        {"name", &patient.m_strName},
        {"reading", &patient.m_strKana},
        {"patient ID", &patient.m_strPatientId},
        {"birth date", &patient.m_strBirthDate}};
    for (const auto& [what, text] : texts)
        if (const std::string e = badText(what, *text, false); !e.empty())
            return e;
    // The only text that may span lines: line feed, carriage return and tab are accepted here and
    // refused in the fields above.
    if (const std::string e = badText("comment", patient.m_strComment, true); !e.empty())
        return e;
    // An empty birth date is accepted and means none is recorded.
    if (!patient.m_strBirthDate.empty() && !isDate(patient.m_strBirthDate))
        return badDate("birth date", patient.m_strBirthDate);
    std::string dbDir;
    if (std::string e = DatabaseDir(dbDir); !e.empty())
        return e;
    if (int rc = SavePatientRecord(dbDir, patient); rc != kRlOk)
        return "cannot save patient " + patient.m_strRegNo + ": " + statusText(rc);
    return {};
}

// Everything that can be refused from the request alone is checked first, then the folders and the
// patient, and only then is the lock taken, so a bad request never keeps other registrations
// waiting.
std::string AddMovie(const MovieRequest& req, fs::path& stored) {
    if (!isRecordId(req.patientKey))
        return badRecordId("patient key", req.patientKey);
    if (!req.photoId.empty() && !isRecordId(req.photoId))
        return badRecordId("photo identifier", req.photoId);
    const std::string ext = req.source.extension().string();
    const int type = MovieTypeForExtension(ext);
    // Type 0 stands for an extension that is not supported; past this point `type` can be turned
    // back into an extension for the stored name.
    if (type == 0)
        return "unsupported movie type \"" + ext +
               "\": use .avi, .mpg, .mpeg, .mov, .mp4, .3gp or .wmv";
    std::error_code ec;
    if (!fs::is_regular_file(req.source, ec))
        return "movie file not found: " + EscapedForMessage(req.source.string());
    if (const std::string e = badText("movie file name", req.source.filename().string(), false);
        !e.empty())
        return e;
    if (!req.date.empty() && !isDate(req.date))
        return badDate("shooting date", req.date);
    // The extension alone proves nothing about the content, so the first bytes must agree with it
    // as well.
    if (!looksLikeMovie(req.source, type))
        return EscapedForMessage(req.source.string()) + " is not a " + ext +
               " movie (empty, or its first bytes are not those of such a file)";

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
    // Held until the file and its record are stored.
    const DatabaseLock lock(dbDir);
    // Without the lock another run could draw the same identifier between the listing and the
    // save, so nothing goes on without it.
    if (!lock.Error().empty())
        return lock.Error();

    // Must be read after the lock is held: a list taken earlier could lack a photo that another
    // run has just stored.
    std::vector<PhotoRecord> photos;
    if (std::string e = ListPhotos(req.patientKey, photos); !e.empty())
        return e;
    std::string photoId = req.photoId;
    if (photoId.empty()) {
        // One more than the highest number in use; gaps are not filled. With "0000000003" and
        // "0000000007" stored, next is 8 and the identifier "0000000008". An identifier that
        // starts with a letter counts as 0, so it does not raise the number.
        long next = 1;
        for (const PhotoRecord& p : photos)
            next = std::max(next, std::atol(p.m_strPhotoId.c_str()) + 1);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%010ld", next);
        photoId = buf;
        // %010ld pads to ten digits but does not cut: after "9999999999" the next number has
        // eleven, which isRecordId refuses.
        if (!isRecordId(photoId))
            return "patient " + req.patientKey + " has no free photo identifier left";
    }
    const fs::path folder = fs::path(photoDir) / req.patientKey;
    const fs::path target = folder / (photoId + MovieExtension(type));
    // Points into `photos`, which must stay unchanged from here on, because the old record may be
    // needed again after a failed rename.
    const PhotoRecord* old = nullptr;
    for (const PhotoRecord& p : photos)
        if (p.m_strPhotoId == photoId)
            old = &p;
    // Keeps the photo only when its file is there too. The path uses the extension of the stored
    // type, which may differ from that of the file now given. A record whose file is gone falls
    // through, and the movie is stored again.
    if (old && req.ifMissing &&
        fs::exists(folder / (photoId + MovieExtension(old->m_nMovieType)))) {
        stored = folder / (photoId + MovieExtension(old->m_nMovieType));
        return {};
    }
    if (old && !req.replace && !req.ifMissing)
        return "photo " + photoId + " of patient " + req.patientKey +
               " is already registered: give --replace to replace its movie (or --if-missing "
               "to keep it)";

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
    // A date given wins over the file's own; main leaves req.date empty when the option is
    // missing.
    rec.m_strDate = req.date.empty() ? dateOf(req.source) : req.date;
    rec.m_nMovieType = static_cast<unsigned char>(type);
    rec.m_strOriginalName = req.source.filename().string();
    // While the save can still fail, only the temporary file exists, and removing it undoes the
    // attempt.
    if (int rc = SavePhotoRecord(dbDir, rec); rc != kRlOk) {
        fs::remove(tmp, ec);
        return "cannot record the movie: " + statusText(rc);
    }
    // Within one folder the rename replaces an existing target in a single step, so a reader finds
    // either the old movie or the complete new one.
    fs::rename(tmp, target, ec);
    if (ec) {
        // Built before the removal below, which uses the same ec and would overwrite the reason.
        const std::string message = "cannot store " + target.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        // The record already describes the new movie at this point, so the old one is written back
        // to match the file that is still in place.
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
    // Accepts each record, so only the end of the table ends the list; the empty start key puts
    // the reading at the first patient.
    const auto every = [](const PatientRecord&) { return true; };
    if (int rc = readRecords(db, {"", ""}, kPatientKeyLength, every, out); rc != kRlOk)
        return "cannot read the patients: " + statusText(rc);
    return {};
}

// Opens the database on its own, so AddMovie can call it while holding the lock. On failure `out`
// is unchanged.
std::string ListPhotos(const std::string& patientKey, std::vector<PhotoRecord>& out) {
    if (!IsSafeIdentifier(patientKey))
        return badIdentifier("patient key", patientKey);
    std::string dbDir;
    if (std::string e = DatabaseDir(dbDir); !e.empty())
        return e;
    CPhotoDB db(dbDir);
    if (int rc = db.Open(0); rc != kRlOk)
        return "cannot open the database: " + statusText(rc);
    // The search starts at the patient's key with an empty photo identifier, which sorts before
    // all of that patient's photos. If there are none, it lands on a later patient or the end, and
    // the list is empty.
    const auto ofPatient = [&](const PhotoRecord& r) { return r.m_strPatientKey == patientKey; };
    if (int rc = readRecords(db, {patientKey, ""}, kRecordKeyLength, ofPatient, out); rc != kRlOk)
        return "cannot read the photos of " + patientKey + ": " + statusText(rc);
    return {};
}

// Follows the same steps as ListPhotos but leaves opening and reading to ListPatientAnalyses. A
// key without analyses and a failed read stay distinct through the returned message.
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
