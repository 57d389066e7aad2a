/*
 * Runs a bounded producer and consumer pair: a worker thread decodes frames in ascending order
 * into m_ready, and Next() takes them from the front. m_mutex guards the queue and the stop flag,
 * and m_changed signals both a new frame and a freed slot. An undecodable frame is queued as null,
 * so later frames keep their place in the order.
 */
#include "kvt/video/frame_prefetch.h"

#include <chrono>

CFramePrefetch::CFramePrefetch(IFrameSource& movie, int32_t first, int32_t last, size_t depth)
    : m_movie(movie), m_first(first), m_last(last), m_depth(depth < 1 ? 1 : depth) {
    // Started in the body, once the other members exist, because Read() uses them immediately.
    m_thread = std::thread([this] { Read(); });
}

CFramePrefetch::~CFramePrefetch() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CFramePrefetch::Read() {
    for (int32_t f = m_first; f <= m_last; ++f) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The lock is dropped again before decoding, so Next() can take queued frames
            // meanwhile.
            m_changed.wait(lock, [this] { return m_stop || m_ready.size() < m_depth; });
            if (m_stop)
                return;
        }
        std::shared_ptr<FrameImage> image;
        try {
            if (auto frame = m_movie.GetFrameImage(f))
                image = std::make_shared<FrameImage>(std::move(*frame));
        } catch (const std::exception&) {
            image.reset(); // an unreadable frame counts as not decoded
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready.push_back(std::move(image));
        }
        m_changed.notify_all();
    }
}

std::shared_ptr<FrameImage> CFramePrefetch::Next(const std::atomic<int>* stop) {
    // Past the last frame nothing more is queued, so waiting would never end. m_taken is read
    // without the lock, so calls must come from one thread at a time.
    if (m_first + m_taken > m_last)
        return nullptr;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (stop) {
        // The stop flag is set without this reader's lock, so it is looked at in short steps.
        while (!m_changed.wait_for(lock, std::chrono::milliseconds(2),
                                   [this] { return !m_ready.empty(); }))
            if (stop->load())
                return nullptr;
    } else {
        m_changed.wait(lock, [this] { return !m_ready.empty(); });
    }
    std::shared_ptr<FrameImage> image = std::move(m_ready.front());
    m_ready.pop_front();
    ++m_taken;
    lock.unlock();
    m_changed.notify_all();
    return image;
}
