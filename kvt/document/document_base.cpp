#include "document_base.h"

#include <filesystem>

void CDocumentBase::SetPathName(const std::string& path) {
    m_strPathName = path;
    m_strTitle = std::filesystem::path(path).filename().string();
}
