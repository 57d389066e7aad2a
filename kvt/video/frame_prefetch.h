#pragma once
// Reads the frames first ... last of a movie in order on a thread of its own, a few frames
// ahead of the consumer. Only this reader touches the movie while it exists.

#include "kvt/video/frame_source.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class CFramePrefetch {
public:
    CFramePrefetch(IFrameSource& movie, int32_t first, int32_t last, size_t depth = 3);
    // Stops reading and waits for the reader (at most one frame read).
    ~CFramePrefetch();
    CFramePrefetch(const CFramePrefetch&) = delete;
    CFramePrefetch& operator=(const CFramePrefetch&) = delete;

    // The next frame in order (first, first + 1, ...); null when it could not be decoded or
    // lies beyond last. With `stop`, also null as soon as *stop is set (checked every few
    // milliseconds while the frame is still being decoded).
    std::shared_ptr<FrameImage> Next(const std::atomic<int>* stop = nullptr);

private:
    void Read();

    IFrameSource& m_movie;
    const int32_t m_first;
    const int32_t m_last;
    const size_t m_depth;
    int32_t m_taken = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<FrameImage>> m_ready;
    bool m_stop = false;
    std::thread m_thread;
};
