/*
 * Runs the playback loop on its own thread with its own movie source. Prepare must succeed before
 * Start; the loop's pictures then pass through WaitForRoom to the deliver callback, and FrameShown
 * frees a place for the next. The pending count is shared between the threads, while the source
 * and records are replaced only when no thread runs.
 */
#include "kvt/video/playback_controller.h"

#include "kvt/video/frame_source.h"

#include <chrono>

CPlaybackController::CPlaybackController(PlaybackControl& control, MovieFactory makeMovie)
    : m_control(control), m_makeMovie(std::move(makeMovie)) {}

CPlaybackController::~CPlaybackController() {
    Stop();
}

bool CPlaybackController::Prepare(const std::string& path, int32_t rotation, int quickTime) {
    // The playback thread reads m_movie, so it must be joined before the source is replaced or
    // turned.
    Stop();
    if (!m_movie || !m_movie->IsOpen() || path != m_path) {
        m_movie = m_makeMovie ? m_makeMovie() : nullptr;
        m_path = path;
        if (!m_movie)
            return false;
        m_movie->SetQuickTimeAvailable(quickTime);
        if (m_movie->Open(path) == 0 || m_movie->GetFrameCount() <= 0) {
            m_movie.reset();
            return false;
        }
    }
    if (m_movie->GetRotation() != rotation)
        m_movie->SetRotation(rotation);
    return true;
}

double CPlaybackController::FrameRate() const {
    return m_movie ? m_movie->GetFrameRate() : 0;
}

bool CPlaybackController::Start(const MovieScene& scene, std::vector<CTrackObject> track,
                                const PlaybackRange& range, int maxPending, Deliver deliver,
                                Ended ended) {
    // A thread that has ended but is not joined still counts as running, so Stop is needed before
    // another Start.
    if (!m_movie || IsRunning())
        return false;
    m_track = std::move(track);
    MovieScene fixed = scene;
    fixed.track = m_track;
    m_maxPending = maxPending < 1 ? 1 : maxPending;
    m_pending = 0;
    m_finished = false;
    m_control.Reset();
    m_thread =
        std::thread([this, fixed, range, deliver = std::move(deliver), ended = std::move(ended)] {
            RunPlayback(*m_movie, fixed, range, m_control,
                        [this, &deliver](int index, const QImage& frame, const QImage& picture) {
                            if (WaitForRoom())
                                deliver(index, frame, picture);
                        });
            m_finished = true;
            if (ended)
                ended();
        });
    return true;
}

bool CPlaybackController::WaitForRoom() {
    // Undelivered pictures never pile up when the window is slower than the movie.
    const auto room = [this] { return m_pending.load() < m_maxPending; };
    // The one-second limit is no timeout for the caller: when it passes without room, the loop
    // waits again, and only a stop gives up.
    while (!room())
        if (!m_control.WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(1), room))
            return false;
    ++m_pending;
    return !m_control.stop.load();
}

void CPlaybackController::FrameShown() {
    if (m_pending.load() > 0)
        --m_pending;
    m_control.Wake();
}

// Must not be called from deliver or ended, which run on the very thread joined here.
void CPlaybackController::Stop() {
    m_control.RequestStop();
    if (m_thread.joinable())
        m_thread.join();
}
