#pragma once
// Playback of a movie window on a thread of its own, reading a movie source of its own: the
// window's (and its document's) movie is then read on the window's thread only. The source
// is opened on the first Prepare and kept; later calls only turn it to the current rotation.
//
// Every request completes before it returns: Stop sets the stop flag, wakes the loop from
// its waits and joins the thread, which takes at most the frame in hand (one decoding and
// one picture). No wait gives up and no thread is left behind.

#include "kvt/video/playback_loop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class IFrameSource;

class CPlaybackController {
public:
    using MovieFactory = std::function<std::unique_ptr<IFrameSource>()>;

    // `control` carries the stop flag and the live display settings; it must outlive this.
    CPlaybackController(PlaybackControl& control, MovieFactory makeMovie);
    // Stops and joins.
    ~CPlaybackController();
    CPlaybackController(const CPlaybackController&) = delete;
    CPlaybackController& operator=(const CPlaybackController&) = delete;

    // Stops any playback, then makes the source ready: opened from `path` with the QuickTime
    // setting `quickTime` when it is not open yet (or was opened from another path), turned to
    // `rotation`. False when it cannot be opened; playback is then not possible.
    bool Prepare(const std::string& path, int32_t rotation, int quickTime);
    // The source's frame rate; 0 before a successful Prepare.
    double FrameRate() const;

    // Called on the playback thread for every frame, once fewer than the allowed number of
    // earlier frames wait to be shown (see FrameShown).
    using Deliver = PlaybackDeliver;
    // Called on the playback thread when the loop has ended (by itself or stopped).
    using Ended = std::function<void()>;

    // Plays `range` with `scene` as the fixed part of each picture and `track` as its records
    // (kept here while it plays). At most `maxPending` delivered frames may wait for
    // FrameShown; the loop waits (interruptibly) for the window to catch up. False when no
    // source is prepared or a playback runs.
    bool Start(const MovieScene& scene, std::vector<CTrackObject> track, const PlaybackRange& range,
               int maxPending, Deliver deliver, Ended ended);
    // The window has shown one delivered frame of the current playback.
    void FrameShown();
    // Requests a stop and joins the thread; returns at once when none runs.
    void Stop();

    // A playback thread exists (it may have ended and wait for Stop to be joined).
    bool IsRunning() const { return m_thread.joinable(); }
    // The loop runs and has not ended yet.
    bool IsActive() const { return IsRunning() && !m_finished.load(); }

private:
    bool WaitForRoom();

    PlaybackControl& m_control;
    MovieFactory m_makeMovie;
    std::unique_ptr<IFrameSource> m_movie;
    std::string m_path;
    std::vector<CTrackObject> m_track;

    std::atomic<int> m_pending{0};
    int m_maxPending = 1;
    std::atomic<bool> m_finished{true};
    std::thread m_thread;
};
