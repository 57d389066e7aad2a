#pragma once
// The geometry values as the commands print them in JSON: points as [x, y], rectangles as
// [left, top, right, bottom].

#include "common/geometry.h"
#include "outside/tool.h"

#include <nlohmann/json.hpp>

inline nlohmann::ordered_json point(const PointI& p) {
    return nlohmann::ordered_json::array({p.x, p.y});
}
inline nlohmann::ordered_json point(const CPointD& p) {
    return nlohmann::ordered_json::array({p.x, p.y});
}
inline nlohmann::ordered_json rect(const RectI& r) {
    return nlohmann::ordered_json::array({r.left, r.top, r.right, r.bottom});
}
