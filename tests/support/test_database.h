#pragma once
// A database for tests of the save sequences: DATABASE/ inside a scratch folder, and the
// patient P000000001 with a photo chosen as a start-up argument would choose them.

#include "kvt/appcore/app_state.h"
#include "kvt/appcore/settings.h"

#include <filesystem>
#include <string>

inline void UseTestDatabase(CKvtAppState& app, const std::filesystem::path& scratch,
                            const std::string& photoId) {
    const std::filesystem::path db = scratch / "DATABASE";
    std::filesystem::create_directories(db);
    app.m_profile.WriteProfileString(kvtkey::kDbDir, kvtkey::kDatabase, db.string());
    app.ReadSettings();
    app.DeriveDataFolders();
    app.m_strPatientKey = "P000000001";
    app.m_strPhotoId = photoId;
    app.m_patient.m_strRegNo = "P000000001";
}
