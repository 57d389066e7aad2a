#pragma once
// The smallest document base of the core: path, title and modified flag. The GUI's
// document/view layer wraps a core document and adds views and frames.

#include <string>

class CDocumentBase {
public:
    virtual ~CDocumentBase() = default;

    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path; the title becomes the path's file name.
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

private:
    std::string m_strPathName;
    std::string m_strTitle;
    bool m_bModified = false;
};
