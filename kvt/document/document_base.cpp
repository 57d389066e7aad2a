#include "document_base.h"

#include <algorithm>
#include <filesystem>

void CDocumentBase::SetPathName(const std::string& path) {
    m_strPathName = path;
    m_strTitle = std::filesystem::path(path).filename().string();
}

int CDocumentBase::AddChangeListener(ChangeListener listener) {
    const int id = m_nNextListener++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void CDocumentBase::RemoveChangeListener(int id) {
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

void CDocumentBase::Announce(unsigned what, bool modified) {
    if (modified)
        m_bModified = true;
    // By number: a listener that closes a window removes its own entry, or another's,
    // meanwhile; a removed one is not called any more.
    std::vector<int> ids;
    for (const auto& entry : m_listeners)
        ids.push_back(entry.first);
    for (const int id : ids) {
        const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                     [id](const auto& entry) { return entry.first == id; });
        if (it == m_listeners.end())
            continue;
        const ChangeListener listener = it->second; // the entry may go while it runs
        listener(what);
    }
}
