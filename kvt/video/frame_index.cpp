#include "kvt/video/frame_index.h"

#include <algorithm>
#include <cmath>

namespace {

// Time arithmetic that stays within the stamps' range: a damaged movie may carry stamps at
// either end of it. The lowest value is kept free, it means "no time".
int64_t AddTime(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : IndexPacket::kNoTime + 1;
    return sum == IndexPacket::kNoTime ? sum + 1 : sum;
}

int64_t MulTime(int64_t a, int64_t b) {
    int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? IndexPacket::kNoTime + 1 : std::numeric_limits<int64_t>::max();
    return product;
}

// The mean step from `first` to `last` over `steps` steps, rounded, at least `least`.
int64_t MeanStep(int64_t first, int64_t last, int64_t steps, int64_t least) {
    const double mean = (static_cast<double>(last) - static_cast<double>(first)) /
                        static_cast<double>(steps);
    // 2^62 keeps the later sums meaningful; any real movie's step is far below it.
    return static_cast<int64_t>(std::clamp(std::round(mean), static_cast<double>(least), 0x1p62));
}

} // namespace

void FrameIndex::Clear() {
    m_allStamped = true;
    m_packets.clear();
    m_frames.clear();
    m_keys.clear();
    m_byDts.clear();
    m_byPts.clear();
}

void FrameIndex::Add(const IndexPacket& packet) {
    m_packets.push_back(packet);
}

// Fills in presentation times the container does not store, as the decoder will stamp the
// frames. Two cases:
// - MPEG program streams may stamp only some frames. When the stamps show reordering (some
//   packet shown after it is decoded), a packet without one is a reference frame, shown
//   when the next reference frame is decoded: its time is that frame's decode time.
// - AVI stores decode times only. When the decoder reorders by `reorderDelay` frames and no
//   stamp shows reordering, the j-th frame shown comes out when packet j + delay goes in
//   and is stamped with that packet's decode time.
void FrameIndex::InferMissingPts(int reorderDelay) {
    m_allStamped = std::all_of(m_packets.begin(), m_packets.end(),
                               [](const auto& p) { return p.pts != IndexPacket::kNoTime; });
    const bool reorders = std::any_of(m_packets.begin(), m_packets.end(), [](const auto& p) {
        return p.pts != IndexPacket::kNoTime && p.dts != IndexPacket::kNoTime && p.pts > p.dts;
    });
    const bool allDts = std::all_of(m_packets.begin(), m_packets.end(),
                                    [](const auto& p) { return p.dts != IndexPacket::kNoTime; });
    if (!reorders && reorderDelay > 0 && allDts && !m_packets.empty()) {
        m_allStamped = false;
        const auto n = static_cast<int64_t>(m_packets.size());
        const int64_t last = m_packets.back().dts;
        const int64_t step = n > 1 ? MeanStep(m_packets.front().dts, last, n - 1, 1)
                                   : std::max<int64_t>(m_packets.back().duration, 1);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t j = i + reorderDelay;
            m_packets[i].pts = j < n ? m_packets[j].dts : AddTime(last, MulTime(j - (n - 1), step));
        }
        return;
    }
    if (!reorders) {
        return;
    }
    int64_t nextReferenceDts = IndexPacket::kNoTime;
    int64_t lastEnd = IndexPacket::kNoTime; // after the last packet: shown last
    for (auto it = m_packets.rbegin(); it != m_packets.rend(); ++it) {
        IndexPacket& p = *it;
        if (p.dts == IndexPacket::kNoTime) {
            continue;
        }
        if (lastEnd == IndexPacket::kNoTime) {
            lastEnd = AddTime(p.dts, std::max<int64_t>(p.duration, 1));
        }
        const bool reference = p.pts == IndexPacket::kNoTime || p.pts > p.dts;
        if (p.pts == IndexPacket::kNoTime) {
            p.pts = nextReferenceDts != IndexPacket::kNoTime ? nextReferenceDts : lastEnd;
        }
        if (reference) {
            nextReferenceDts = p.dts;
        }
    }
}

void FrameIndex::Finish(int reorderDelay) {
    InferMissingPts(reorderDelay);
    m_frames.clear();
    m_keys.clear();
    m_byDts.clear();
    m_byPts.clear();
    for (int64_t i = 0; i < PacketCount(); ++i) {
        const IndexPacket& p = m_packets[i];
        if (p.key) {
            m_keys.push_back(i);
        }
        if (p.dts != IndexPacket::kNoTime) {
            m_byDts.emplace_back(p.dts, i);
        }
        if (p.pts != IndexPacket::kNoTime) {
            m_byPts.emplace_back(p.pts, i);
        }
        if (!p.discard && p.time() != IndexPacket::kNoTime) {
            m_frames.emplace_back(p.time(), i);
        }
    }
    // Stable: of two packets claiming one presentation time, the first decoded is the frame.
    std::stable_sort(m_frames.begin(), m_frames.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_frames.erase(std::unique(m_frames.begin(), m_frames.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   m_frames.end());
    std::stable_sort(m_byDts.begin(), m_byDts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(m_byPts.begin(), m_byPts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

int64_t FrameIndex::FrameAtPts(int64_t pts) const {
    auto it = std::lower_bound(m_frames.begin(), m_frames.end(), pts,
                               [](const auto& f, int64_t t) { return f.first < t; });
    if (it == m_frames.end() || it->first != pts) {
        return -1;
    }
    return it - m_frames.begin();
}

int64_t FrameIndex::FrameShownAt(int64_t time) const {
    if (m_frames.empty()) {
        return -1;
    }
    auto it = std::upper_bound(m_frames.begin(), m_frames.end(), time,
                               [](int64_t t, const auto& f) { return t < f.first; });
    if (it == m_frames.begin()) {
        return 0;
    }
    return (it - m_frames.begin()) - 1;
}

int64_t FrameIndex::StartPacketFor(int64_t k) const {
    const int64_t packet = FramePacket(k);
    const int64_t time = FramePts(k);
    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), packet);
    while (it != m_keys.begin()) {
        --it;
        const int64_t keyTime = m_packets[*it].time();
        if (keyTime == IndexPacket::kNoTime || keyTime <= time) {
            return *it;
        }
    }
    return 0;
}

int64_t FrameIndex::KeyBefore(int64_t decodePos) const {
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), decodePos);
    return it == m_keys.begin() ? -1 : *(it - 1);
}

static int64_t FindIn(const std::vector<std::pair<int64_t, int64_t>>& sorted, int64_t t) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), t,
                               [](const auto& e, int64_t v) { return e.first < v; });
    if (it == sorted.end() || it->first != t) {
        return -1;
    }
    return it->second;
}

int64_t FrameIndex::FindPacket(int64_t pts, int64_t dts, int32_t size) const {
    int64_t found = -1;
    if (dts != IndexPacket::kNoTime) {
        found = FindIn(m_byDts, dts);
    }
    if (found < 0 && pts != IndexPacket::kNoTime) {
        found = FindIn(m_byPts, pts);
    }
    return found >= 0 && m_packets[found].size == size ? found : -1;
}

int64_t FrameIndex::StartTime() const {
    return m_frames.empty() ? 0 : m_frames.front().first;
}

int64_t FrameIndex::EndTime() const {
    if (m_frames.empty()) {
        return 0;
    }
    const auto& [lastTime, lastPacket] = m_frames.back();
    int64_t step = m_packets[lastPacket].duration;
    if (step <= 0 && m_frames.size() > 1) {
        step = MeanStep(m_frames.front().first, lastTime,
                        static_cast<int64_t>(m_frames.size()) - 1, 0);
    }
    return AddTime(lastTime, std::max<int64_t>(step, 0));
}
