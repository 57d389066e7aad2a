#pragma once
// The smallest document base of the core: path, title, modified flag and the listeners
// told of every change. The GUI's document/view layer wraps a core document and adds
// views and frames.

#include <functional>
#include <string>
#include <utility>
#include <vector>

// What an operation of a document changed; a listener receives the bits of one operation
// at once.
enum DocChange : unsigned {
    kChangeTrack = 1u << 0,       // track records and frame range: cycles and every curve anew
    kChangeCalibration = 1u << 1, // scale or frame rate: velocities and their values anew
    kChangeCycleFlags = 1u << 2,  // validity of cycles: means and value lists anew
    kChangeRotation = 1u << 3,    // the movie's quarter turns and the frame size
    kChangeIdentity = 1u << 4,    // shooting date, comment, plane, movie name
    kChangeMarkers = 1u << 5,     // marker samples, detection ranges and settings
    kChangeAll = 0xFFFFu,         // a new analysis or a loaded file
};

class CDocumentBase {
public:
    using ChangeListener = std::function<void(unsigned what)>;

    virtual ~CDocumentBase() = default;

    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path; the title becomes the path's file name.
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // Registers `listener`; the number returned removes it again. A listener may remove
    // listeners while it is called; one it removes is not called any more.
    int AddChangeListener(ChangeListener listener);
    void RemoveChangeListener(int id);

protected:
    // Marks the document modified (unless `modified` is false) and calls every listener
    // once with `what`.
    void Announce(unsigned what, bool modified = true);

private:
    std::string m_strPathName;
    std::string m_strTitle;
    bool m_bModified = false;
    int m_nNextListener = 1;
    std::vector<std::pair<int, ChangeListener>> m_listeners;
};
