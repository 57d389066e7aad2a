/*
 * Carries out multi-step jobs on the Recordlink tables: numbering and listing a patient's
 * analyses, saving one record, and tracing an analysis file back to its photo. Functions given a
 * folder open and close their own table, while those given an open table leave its current record
 * moved. The one-shot saves and CMovaSaveSession share writeAndFinish, which needs a begun
 * transaction. The session begins its transaction in the constructor, so NextId has to come before
 * Commit, which closes the table.
 */
#include "recordlink_ops.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace {

constexpr long long kMaxAnalysisNumber = 9999999999LL;

// Inside an open transaction: insert, else update; commit, else roll back.
template <class Table, class Rec> int writeAndFinish(Table& table, const Rec& rec) {
    table.Record() = rec;
    // Any insert failure leads to the update, so an existing key is overwritten. When both fail,
    // the caller gets the update's code, not the insert's.
    int rc = table.Insert();
    if (rc != kRlOk)
        rc = table.Update();
    if (rc == kRlOk)
        rc = table.EndTran();
    // Also reached when EndTran fails. The abort's own result is dropped, so rc still names the
    // write or commit that failed.
    if (rc != kRlOk)
        table.AbortTran();
    return rc;
}

template <class Table, class Rec> int saveRecord(const std::string& dbDir, const Rec& rec) {
    Table table(dbDir);
    if (int rc = table.Open(0); rc != kRlOk)
        return rc;
    int rc = table.BeginTran();
    if (rc == kRlOk)
        rc = writeAndFinish(table, rec);
    table.Close();
    return rc;
}

} // namespace

std::string NextAnalysisId(CMovaDB& table, const std::string& patientKey) {
    // The highest possible identifier of this patient, so the last record at or below it
    // is the patient's highest when the patient has any.
    table.SetKeyBuffer({patientKey, "9999999999"}, kRecordKeyLength);
    table.SetKey(0);
    long long number = 1;
    int rc = table.GetLEEQ();
    if (rc == kRlOk) {
        // The last key at or below the search key may belong to an earlier patient, and then
        // numbering starts at 1. Stored keys are cut, so the argument is cut before comparing. A
        // highest identifier of "0000000041" parses to 41 and gives "0000000042".
        if (table.Record().m_strPatientKey == CutToField(patientKey, mova_width::kPatientKey))
            number = std::strtoll(table.Record().m_strAnalysisId.c_str(), nullptr, 10) + 1;
    } else if (rc != kRlNotFound) {
        return {};
    }
    if (number < 1 || number > kMaxAnalysisNumber)
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "%010lld", number);
    return text;
}

int ListPatientAnalyses(CMovaDB& table, const std::string& patientKey,
                        std::vector<MovaRecord>& out) {
    const std::string key = CutToField(patientKey, mova_width::kPatientKey);
    // Collected locally and moved to out at the end, so a read error halfway leaves the caller's
    // list alone.
    std::vector<MovaRecord> records;
    table.SetKeyBuffer({key, "0000000000"}, kRecordKeyLength);
    table.SetKey(0);
    int rc = table.GetGREQ();
    while (rc == kRlOk && table.Record().m_strPatientKey == key) {
        records.push_back(table.Record());
        rc = table.GetNEXT();
    }
    // Running past the last record or finding none is a normal end, so a patient without analyses
    // gives an empty list and kRlOk.
    if (rc != kRlOk && rc != kRlNotFound && rc != kRlEndOfFile)
        return rc;
    out = std::move(records);
    return kRlOk;
}

int ListPatientAnalyses(const std::string& dbDir, const std::string& patientKey,
                        std::vector<MovaRecord>& out) {
    CMovaDB table(dbDir);
    if (int rc = table.Open(0); rc != kRlOk)
        return rc;
    int rc = ListPatientAnalyses(table, patientKey, out);
    table.Close();
    return rc;
}

CMovaSaveSession::CMovaSaveSession(const std::string& dbDir) : m_table(dbDir) {
    m_nStatus = m_table.Open(0);
    if (m_nStatus == kRlOk) {
        m_nStatus = m_table.BeginTran();
        if (m_nStatus != kRlOk)
            m_table.Close();
    }
}

CMovaSaveSession::~CMovaSaveSession() {
    if (m_table.IsOpen())
        m_table.Close(); // rolls an unfinished transaction back
}

std::string CMovaSaveSession::NextId(const std::string& patientKey) {
    if (m_nStatus != kRlOk || !m_table.IsOpen())
        return {};
    return NextAnalysisId(m_table, patientKey);
}

int CMovaSaveSession::Commit(const MovaRecord& rec) {
    if (m_nStatus != kRlOk)
        return m_nStatus;
    // The status stays kRlOk after a commit, so the closed table is what marks a finished session.
    if (!m_table.IsOpen())
        return kRlNotOpen; // already committed
    int rc = writeAndFinish(m_table, rec);
    m_table.Close();
    return rc;
}

int SaveMovaRecord(const std::string& dbDir, const MovaRecord& rec) {
    return saveRecord<CMovaDB>(dbDir, rec);
}

int SavePatientRecord(const std::string& dbDir, const PatientRecord& rec) {
    return saveRecord<CPatientDB>(dbDir, rec);
}

int SavePhotoRecord(const std::string& dbDir, const PhotoRecord& rec) {
    return saveRecord<CPhotoDB>(dbDir, rec);
}

int FindAnalysisPhoto(const std::string& dbDir, const std::string& patientKey,
                      const std::string& analysisPath, PhotoRecord& photo) {
    const std::string name = std::filesystem::path(analysisPath).filename().string();
    if (name.size() < 14)
        return kRlNotFound;
    // Counting from the end allows a prefix: "A_0000000042.kvt" has 16 characters, so the
    // identifier starts at 2.
    const std::string id = name.substr(name.size() - 14, 10);

    CMovaDB mova(dbDir);
    if (int rc = mova.Open(0); rc != kRlOk)
        return rc;
    mova.SetKeyBuffer({patientKey, id}, kRecordKeyLength);
    mova.SetKey(0);
    int rc = mova.GetEQ();
    const std::string photoId = mova.Record().m_strPhotoId;
    mova.Close();
    if (rc != kRlOk)
        return rc;

    CPhotoDB photos(dbDir);
    if (rc = photos.Open(0); rc != kRlOk)
        return rc;
    rc = photos.GetPhotoData(patientKey, photoId);
    if (rc == kRlOk)
        photo = photos.Record();
    photos.Close();
    return rc;
}
