/*
 * Gives keyed access to three SQLite tables through one engine. A table class supplies its
 * `Layout`, and the base class builds the SQL from it; rows travel as text in column order through
 * `LoadRow` and `StoredRow`. `Open` must succeed before records are read or written. Searches
 * leave a current position, from which `GetNEXT` goes on, while `Insert`, `Update` and `Delete`
 * work on the record that `StoredRow` returns. Results are `kRl` status codes, not exceptions or
 * SQLite codes.
 */
#include "recordlink.h"

#include "outside/tool.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sqlite3.h>

namespace {

// Tables of the database; created together the first time any table opens the file.
// Keys compare as BINARY text (byte order, a shorter value first), like fixed buffers.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS patient (
    reg_no TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, kana TEXT NOT NULL,
    sex TEXT NOT NULL, birth_date TEXT NOT NULL, patient_id TEXT NOT NULL,
    comment TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS photo (
    patient_key TEXT NOT NULL, photo_id TEXT NOT NULL, shot_date TEXT NOT NULL,
    comment TEXT NOT NULL, movie_type INTEGER NOT NULL, original_name TEXT NOT NULL,
    PRIMARY KEY (patient_key, photo_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS mova (
    patient_key TEXT NOT NULL, analysis_id TEXT NOT NULL, type TEXT NOT NULL,
    photo_id TEXT NOT NULL, shot_date TEXT NOT NULL, comment TEXT NOT NULL,
    cycle_count TEXT NOT NULL,
    PRIMARY KEY (patient_key, analysis_id)) WITHOUT ROWID;
)sql";

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

int statusOf(int sqliteCode) {
    // The low byte is the primary code; extended codes add detail above it. For example 517 & 0xFF
    // is 5, SQLITE_BUSY.
    switch (sqliteCode & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return kRlOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kRlBusy;
    default:
        return kRlIoError;
    }
}

// Compiles `sql` (built from column names only; values are always bound).
int prepare(sqlite3* db, const std::string& sql, Statement& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    // Ownership is taken before the result is checked, so the statement is finalized on every path
    // out of the caller; after a failed compile the pointer is null and nothing is freed.
    out = Statement(stmt, &sqlite3_finalize);
    return rc == SQLITE_OK ? kRlOk : statusOf(rc);
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` need not outlive this call.
    sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    // The text has to be fetched before its length: this call converts an integer column such as
    // movie_type to text, and `sqlite3_column_bytes` then reports the size of that text.
    const unsigned char* text = sqlite3_column_text(stmt, column);
    if (text == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

std::string columnList(const char* const* columns, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            list += ", ";
        list += columns[i];
    }
    return list;
}

} // namespace

std::string DefaultDatabaseDir() {
    namespace fs = std::filesystem;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return LastDelimAdd((fs::path(data) / "velvix" / "DATABASE").string());
    if (const char* home = std::getenv("HOME"); home && *home)
        return LastDelimAdd((fs::path(home) / ".local" / "share" / "velvix" / "DATABASE").string());
    // Without either variable the folder is relative to the working directory.
    return "DATABASE/";
}

CBaseRecordlink::CBaseRecordlink(std::string dbDir) : m_strDbDir(std::move(dbDir)) {}

CBaseRecordlink::CBaseRecordlink() : m_strDbDir(DefaultDatabaseDir()) {}

CBaseRecordlink::~CBaseRecordlink() {
    // Closing rolls back an open transaction, so uncommitted changes are dropped with the object.
    if (m_db != nullptr)
        Close();
}

int CBaseRecordlink::Open(int mode) {
    if (mode != 0)
        return kRlBadArgument;
    // Opening twice is harmless: the connection, position and transaction stay as they are.
    if (m_db != nullptr)
        return kRlOk;
    std::error_code ec;
    // The folder must already exist; the database file inside it is created on demand.
    if (m_strDbDir.empty() || !std::filesystem::is_directory(m_strDbDir, ec))
        return kRlNoFolder;
    const std::string path = (std::filesystem::path(m_strDbDir) / kRecordlinkFileName).string();
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        // Set before the schema runs, because creating tables can already meet another program's
        // lock.
        sqlite3_busy_timeout(db, m_nBusyTimeout);
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it has to be closed all the
        // same.
        sqlite3_close_v2(db);
        return statusOf(rc);
    }
    m_db = db;
    // This flag means that there is no current record; a successful search clears it.
    m_bEOF = true;
    return kRlOk;
}

int CBaseRecordlink::Close() {
    if (m_db == nullptr)
        return kRlNotOpen;
    if (InTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_bEOF = true;
    return kRlOk;
}

void CBaseRecordlink::SetBusyTimeout(int milliseconds) {
    // Kept for a later `Open` as well as applied to a connection that is already open.
    m_nBusyTimeout = milliseconds;
    if (m_db != nullptr)
        sqlite3_busy_timeout(m_db, milliseconds);
}

int CBaseRecordlink::SetKeyBuffer(const RecordKey& key, int length) {
    // The length is checked against the table's key length but not stored; the key is cut to its
    // field widths at the time of the search.
    if (length < Layout().keyLength)
        return kRlBadKey;
    m_key = key;
    m_bHaveKey = true;
    return kRlOk;
}

int CBaseRecordlink::SetKey(int keyNumber) {
    return keyNumber == 0 ? kRlOk : kRlBadKey;
}

int CBaseRecordlink::GetEQ() {
    return m_bHaveKey ? Find(Seek::Equal, FittedKey(m_key)) : kRlBadKey;
}

int CBaseRecordlink::GetGREQ() {
    return m_bHaveKey ? Find(Seek::GreaterOrEqual, FittedKey(m_key)) : kRlBadKey;
}

int CBaseRecordlink::GetLEEQ() {
    return m_bHaveKey ? Find(Seek::LessOrEqual, FittedKey(m_key)) : kRlBadKey;
}

int CBaseRecordlink::GetNEXT() {
    if (m_db == nullptr)
        return kRlNotOpen;
    // Reaching the end sets this flag too, so the first call past the last record returns
    // `kRlEndOfFile` and the next one `kRlNoPosition`.
    if (m_bEOF)
        return kRlNoPosition;
    return Find(Seek::After, m_position);
}

int CBaseRecordlink::FindEqual(const RecordKey& key) {
    return Find(Seek::Equal, FittedKey(key));
}

RecordKey CBaseRecordlink::FittedKey(const RecordKey& key) const {
    const TableLayout& layout = Layout();
    // A one-part key uses the patient part alone and drops the identifier; in a two-part key each
    // part is cut to its own width.
    if (layout.keyParts == 1)
        return {CutToField(key.m_strPatientKey, static_cast<std::size_t>(layout.keyLength)), {}};
    return {CutToField(key.m_strPatientKey, mova_width::kPatientKey),
            CutToField(key.m_strId, mova_width::kAnalysisId)};
}

// `key` is used as given: already cut, or the stored key of the current record.
int CBaseRecordlink::Find(Seek seek, const RecordKey& key) {
    if (m_db == nullptr)
        return kRlNotOpen;
    const TableLayout& layout = Layout();
    const bool two = layout.keyParts == 2;
    const std::string k1 = layout.columns[0];
    // A two-part key is compared as one row value, left to right. After ("A", "9") the next record
    // may be ("B", "1"); separate comparisons of the columns would skip it because "1" sorts
    // before "9". Stepping can therefore cross into the next patient, and callers who want a
    // single patient must check the key.
    const std::string keyColumns = two ? "(" + k1 + ", " + layout.columns[1] + ")" : k1;
    const std::string keyValues = two ? "(?1, ?2)" : "?1";
    const char* op = "=";
    std::string order = two ? k1 + ", " + layout.columns[1] : k1;
    switch (seek) {
    case Seek::Equal:
        break;
    case Seek::GreaterOrEqual:
        op = ">=";
        break;
    case Seek::LessOrEqual:
        op = "<=";
        // Both columns run backwards, so that the first row is the nearest one at or below the
        // key.
        order = two ? k1 + " DESC, " + layout.columns[1] + " DESC" : k1 + " DESC";
        break;
    case Seek::After:
        op = ">";
        break;
    }
    // For the photo table and `GreaterOrEqual` the condition reads "WHERE (patient_key, photo_id)
    // >= (?1, ?2) ORDER BY patient_key, photo_id LIMIT 1". The order makes the single row returned
    // the closest match.
    const std::string sql = "SELECT " + columnList(layout.columns, layout.columnCount) + " FROM " +
                            layout.name + " WHERE " + keyColumns + " " + op + " " + keyValues +
                            " ORDER BY " + order + " LIMIT 1";
    Statement stmt(nullptr, &sqlite3_finalize);
    if (int status = prepare(m_db, sql, stmt); status != kRlOk)
        return status;
    bindText(stmt.get(), 1, key.m_strPatientKey);
    if (two)
        bindText(stmt.get(), 2, key.m_strId);
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) {
        // A miss clears the position but does not touch the loaded record. On an SQLite error
        // below, the position stays as it was.
        m_bEOF = true;
        return seek == Seek::After ? kRlEndOfFile : kRlNotFound;
    }
    if (rc != SQLITE_ROW)
        return statusOf(rc);
    RecordRow row;
    for (int i = 0; i < layout.columnCount; ++i)
        row.push_back(columnText(stmt.get(), i));
    // Takes the key of the row found, not the one searched for: the two differ after an inexact
    // match, and `GetNEXT` must go on from the former.
    m_position = {row[0], two ? row[1] : std::string()};
    m_bEOF = false;
    LoadRow(row);
    return kRlOk;
}

bool CBaseRecordlink::InTransaction() const {
    // SQLite leaves autocommit mode between BEGIN and COMMIT or ROLLBACK. Asking it, rather than
    // keeping a flag, stays right when SQLite itself rolls back after an error.
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
}

int CBaseRecordlink::Exec(const char* sql) {
    return statusOf(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
}

int CBaseRecordlink::BeginTran() {
    if (m_db == nullptr)
        return kRlNotOpen;
    // SQLite does not nest BEGIN, so a second one is refused here with a status of its own.
    if (InTransaction())
        return kRlTransaction;
    // IMMEDIATE takes the write lock now, so a next identifier read inside the transaction
    // cannot be taken by another program before this one inserts it.
    return Exec("BEGIN IMMEDIATE");
}

int CBaseRecordlink::EndTran() {
    if (m_db == nullptr)
        return kRlNotOpen;
    if (!InTransaction())
        return kRlTransaction;
    // When another connection's lock makes COMMIT busy, the transaction stays open; the caller can
    // call this again or abort.
    return Exec("COMMIT");
}

int CBaseRecordlink::AbortTran() {
    if (m_db == nullptr)
        return kRlNotOpen;
    if (!InTransaction())
        return kRlTransaction;
    return Exec("ROLLBACK");
}

int CBaseRecordlink::Insert() {
    if (m_db == nullptr)
        return kRlNotOpen;
    const TableLayout& layout = Layout();
    const RecordRow row = StoredRow();
    std::string values;
    // Builds numbered placeholders: three columns give "?1, ?2, ?3".
    for (int i = 1; i <= layout.columnCount; ++i)
        values += (i > 1 ? ", ?" : "?") + std::to_string(i);
    const std::string sql = std::string("INSERT INTO ") + layout.name + " (" +
                            columnList(layout.columns, layout.columnCount) + ") VALUES (" + values +
                            ")";
    Statement stmt(nullptr, &sqlite3_finalize);
    if (int status = prepare(m_db, sql, stmt); status != kRlOk)
        return status;
    // Parameters count from 1 and row entries from 0.
    for (int i = 0; i < layout.columnCount; ++i)
        bindText(stmt.get(), i + 1, row[static_cast<std::size_t>(i)]);
    int rc = sqlite3_step(stmt.get());
    // The values are bound as non-null text, so under this schema the constraint that can fail is
    // the primary key. `statusOf` would report it as an I/O error, hence the test before it.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT)
        return kRlDuplicate;
    if (rc != SQLITE_DONE)
        return statusOf(rc);
    // Loads the row as it was stored, so the record in memory agrees with the table. The position
    // does not move.
    LoadRow(row);
    return kRlOk;
}

// The key columns bound as ?1 (and ?2): the WHERE clause that selects one record.
std::string CBaseRecordlink::keyWhere(const TableLayout& layout) {
    std::string where = std::string(layout.columns[0]) + " = ?1";
    if (layout.keyParts == 2)
        where += std::string(" AND ") + layout.columns[1] + " = ?2";
    return where;
}

int CBaseRecordlink::Delete() {
    if (m_db == nullptr)
        return kRlNotOpen;
    const TableLayout& layout = Layout();
    // The key comes from the record in memory, not from the position left by the last search.
    const RecordRow row = StoredRow();
    const std::string sql =
        std::string("DELETE FROM ") + layout.name + " WHERE " + keyWhere(layout);
    Statement stmt(nullptr, &sqlite3_finalize);
    if (int status = prepare(m_db, sql, stmt); status != kRlOk)
        return status;
    for (int i = 0; i < layout.keyParts; ++i)
        bindText(stmt.get(), i + 1, row[static_cast<std::size_t>(i)]);
    int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE)
        return statusOf(rc);
    // A DELETE that matches no row still ends with SQLITE_DONE; the change count is what reveals
    // it.
    if (sqlite3_changes(m_db) == 0)
        return kRlNotFound;
    // `GetNEXT` needs a new search after a deletion.
    m_bEOF = true;
    return kRlOk;
}

int CBaseRecordlink::Update() {
    if (m_db == nullptr)
        return kRlNotOpen;
    const TableLayout& layout = Layout();
    const RecordRow row = StoredRow();
    // Columns are bound as ?1…?n in record order; the key columns select the row.
    std::string sets;
    // Starts behind the key columns, so an update cannot change a key. In the photo table the
    // first assignment is "shot_date = ?3".
    for (int i = layout.keyParts; i < layout.columnCount; ++i) {
        if (!sets.empty())
            sets += ", ";
        sets += std::string(layout.columns[i]) + " = ?" + std::to_string(i + 1);
    }
    const std::string sql =
        std::string("UPDATE ") + layout.name + " SET " + sets + " WHERE " + keyWhere(layout);
    Statement stmt(nullptr, &sqlite3_finalize);
    if (int status = prepare(m_db, sql, stmt); status != kRlOk)
        return status;
    for (int i = 0; i < layout.columnCount; ++i)
        bindText(stmt.get(), i + 1, row[static_cast<std::size_t>(i)]);
    int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE)
        return statusOf(rc);
    // SQLite counts matched rows even if their values stay the same, so 0 means that no record has
    // this key.
    if (sqlite3_changes(m_db) == 0)
        return kRlNotFound;
    LoadRow(row);
    return kRlOk;
}

// ---- tables ----

const CBaseRecordlink::TableLayout& CPatientDB::Layout() const {
    // The order is binding: key columns come first, and `LoadRow` and `StoredRow` must use the
    // same sequence, since values are matched to columns by index.
    static const char* const kColumns[] = {"reg_no",     "name",       "kana",   "sex",
                                           "birth_date", "patient_id", "comment"};
    // Seven columns, the first of them the key; both numbers must follow changes to the array and
    // to `kSchema`.
    static const TableLayout kLayout{"patient", kColumns, 7, 1, kPatientKeyLength};
    return kLayout;
}

int CPatientDB::GetPatientData(const std::string& key) {
    // Searches with the given key and leaves the one from `SetKeyBuffer` alone, but the position
    // moves, so `GetNEXT` goes on from this record.
    return FindEqual({key, {}});
}

const CBaseRecordlink::TableLayout& CPhotoDB::Layout() const {
    static const char* const kColumns[] = {"patient_key", "photo_id",   "shot_date",
                                           "comment",     "movie_type", "original_name"};
    // Six columns, the first two forming the key, which makes `Find` and `keyWhere` use their
    // two-part form.
    static const TableLayout kLayout{"photo", kColumns, 6, 2, kRecordKeyLength};
    return kLayout;
}

int CPhotoDB::GetPhotoData(const std::string& key, const std::string& photoId) {
    return FindEqual({key, photoId});
}

const CBaseRecordlink::TableLayout& CMovaDB::Layout() const {
    static const char* const kColumns[] = {"patient_key", "analysis_id", "type",       "photo_id",
                                           "shot_date",   "comment",     "cycle_count"};
    static const TableLayout kLayout{"mova", kColumns, 7, 2, kRecordKeyLength};
    return kLayout;
}

int CMovaDB::GetMovaData(const std::string& key, const std::string& analysisId) {
    // Both parts are cut to their field widths in `FindEqual`, so an overlong argument is looked
    // up in its shortened form.
    return FindEqual({key, analysisId});
}
