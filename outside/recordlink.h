#pragma once
// Recordlink: the host suite's record database with its patient, photo and analysis tables.
//
// All three tables live in one SQLite file, kRecordlinkFileName, inside the database folder.
// Every table object has its own connection, so several objects (and programs) may share
// the file; a busy file is waited for up to the busy timeout. Every call returns 0
// (kRlOk) on success and a non-zero RecordlinkStatus otherwise; a failed call leaves the
// caller's values and the table's current record unchanged.
//
// Key 0 orders the photo and analysis tables by (patient key, identifier) and the patient
// table by registration number; keys compare byte by byte, a shorter value first.
// Usage: Open(0); SetKeyBuffer(key, kRecordKeyLength); SetKey(0); GetGREQ(); then
// GetNEXT() until IsEOF(); Record() holds the record found. Close() when done.

#include "outside/recordlink_records.h"

#include <string>
#include <utility>

struct sqlite3;

enum RecordlinkStatus : int {
    kRlOk = 0,
    kRlNoFolder = 1,    // the database folder does not exist
    kRlIoError = 2,     // the file cannot be opened, read or written
    kRlNotOpen = 3,     // the table is not open
    kRlNotFound = 4,    // no record with that key
    kRlEndOfFile = 5,   // GetNEXT ran past the last record
    kRlNoPosition = 6,  // GetNEXT without a current record
    kRlBadKey = 7,      // key buffer too short or key number not 0
    kRlDuplicate = 8,   // Insert: a record with that key exists
    kRlTransaction = 9, // transaction already active / none active
    kRlBusy = 10,       // another connection kept the file locked past the timeout
    kRlBadArgument = 11 // unsupported open mode
};

// File name of the database inside the database folder.
inline constexpr const char* kRecordlinkFileName = "velvix.sqlite3";

// Folder used by tables constructed without one: $XDG_DATA_HOME/velvix/DATABASE/, else
// $HOME/.local/share/velvix/DATABASE/, else "DATABASE/" in the working folder. It is not
// created here; the suite administration tool creates it.
std::string DefaultDatabaseDir();

// Key 0 of a table: the patient key (the registration number), then the photo or analysis
// identifier (not used by the patient table). Values are cut to their field widths.
struct RecordKey {
    std::string m_strPatientKey;
    std::string m_strId;
};

class CBaseRecordlink {
public:
    CBaseRecordlink(const CBaseRecordlink&) = delete;
    CBaseRecordlink& operator=(const CBaseRecordlink&) = delete;
    virtual ~CBaseRecordlink();

    // Opens the database file in the folder, creating the file and its tables when the
    // folder has none. Mode 0 is the only mode. Fails with kRlNoFolder when the folder is
    // missing (or was given as ""). Opening an open table does nothing and succeeds.
    int Open(int mode = 0);
    // Closes the table; an open transaction is rolled back. kRlNotOpen when not open.
    int Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Copies the key used by the next Get call; `length` is the size of the caller's key
    // (kRecordKeyLength, or kPatientKeyLength for the patient table) and must cover it.
    int SetKeyBuffer(const RecordKey& key, int length);
    // Selects the key; 0 is the only key.
    int SetKey(int keyNumber);

    int GetEQ();   // the record whose key equals the key buffer
    int GetGREQ(); // the first record whose key is greater than or equal
    int GetLEEQ(); // the last record whose key is less than or equal
    int GetNEXT(); // the record after the current one; kRlEndOfFile past the last
    // Non-zero when there is no current record: before the first Get, and after a Get or
    // GetNEXT that found nothing.
    int IsEOF() const { return m_bEOF ? 1 : 0; }

    // Transactions are exclusive for writers: BeginTran takes the file's write lock (waiting
    // up to the busy timeout), so reads inside it and the writes after them are one step.
    int BeginTran();
    int EndTran();   // commits
    int AbortTran(); // rolls back

    // Insert stores the current record (cut to its field widths); kRlDuplicate when its key
    // exists. Update replaces the stored record with the current record's key; kRlNotFound
    // when there is none. On success the current record holds the values as stored.
    int Insert();
    int Update();
    // Deletes the stored record with the current record's key; kRlNotFound when there is none.
    int Delete();

    // Milliseconds to wait for a file another connection has locked (default 10000).
    void SetBusyTimeout(int milliseconds);
    const std::string& DbDir() const { return m_strDbDir; }

protected:
    struct TableLayout {
        const char* name;
        const char* const* columns; // column names in record order
        int columnCount;
        int keyParts;  // leading columns forming key 0 (1 or 2)
        int keyLength; // kRecordKeyLength or kPatientKeyLength
    };

    explicit CBaseRecordlink(std::string dbDir);
    CBaseRecordlink();

    virtual const TableLayout& Layout() const = 0;
    // The current record's values as stored (cut to widths), in column order.
    virtual RecordRow StoredRow() const = 0;
    // Replaces the current record by a row read from the table.
    virtual void LoadRow(const RecordRow& row) = 0;

    // GetEQ on `key` without touching the key buffer; used by GetPatientData and the like.
    int FindEqual(const RecordKey& key);

private:
    enum class Seek { Equal, GreaterOrEqual, LessOrEqual, After };
    int Find(Seek seek, const RecordKey& key);
    RecordKey FittedKey(const RecordKey& key) const;
    static std::string keyWhere(const TableLayout& layout);
    int Exec(const char* sql);
    bool InTransaction() const;

    std::string m_strDbDir;
    sqlite3* m_db = nullptr;
    int m_nBusyTimeout = 10000;
    bool m_bHaveKey = false;
    RecordKey m_key;      // the key buffer
    RecordKey m_position; // key of the current record, valid while !m_bEOF
    bool m_bEOF = true;
};

class CPatientDB : public CBaseRecordlink {
public:
    explicit CPatientDB(std::string dbDir) : CBaseRecordlink(std::move(dbDir)) {}
    CPatientDB() = default;

    // Reads the patient whose registration number is `key` into Record().
    int GetPatientData(const std::string& key);
    PatientRecord& Record() { return m_rec; }
    const PatientRecord& Record() const { return m_rec; }

protected:
    const TableLayout& Layout() const override;
    RecordRow StoredRow() const override { return m_rec.Fitted().ToRow(); }
    void LoadRow(const RecordRow& row) override { m_rec = PatientRecord::FromRow(row); }

private:
    PatientRecord m_rec;
};

class CPhotoDB : public CBaseRecordlink {
public:
    explicit CPhotoDB(std::string dbDir) : CBaseRecordlink(std::move(dbDir)) {}
    CPhotoDB() = default;

    // Reads the photo (`key`, `photoId`) into Record().
    int GetPhotoData(const std::string& key, const std::string& photoId);
    PhotoRecord& Record() { return m_rec; }
    const PhotoRecord& Record() const { return m_rec; }

protected:
    const TableLayout& Layout() const override;
    RecordRow StoredRow() const override { return m_rec.Fitted().ToRow(); }
    void LoadRow(const RecordRow& row) override { m_rec = PhotoRecord::FromRow(row); }

private:
    PhotoRecord m_rec;
};

class CMovaDB : public CBaseRecordlink {
public:
    explicit CMovaDB(std::string dbDir) : CBaseRecordlink(std::move(dbDir)) {}
    CMovaDB() = default;

    // Reads the analysis record (`key`, `analysisId`) into Record().
    int GetMovaData(const std::string& key, const std::string& analysisId);
    MovaRecord& Record() { return m_rec; }
    const MovaRecord& Record() const { return m_rec; }

protected:
    const TableLayout& Layout() const override;
    RecordRow StoredRow() const override { return m_rec.Fitted().ToRow(); }
    void LoadRow(const RecordRow& row) override { m_rec = MovaRecord::FromRow(row); }

private:
    MovaRecord m_rec;
};
