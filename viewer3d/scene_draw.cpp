/*
 * Draws the data set into four panes with QPainter alone, so there is no depth buffer and whatever
 * is painted later covers what came before. DrawPane sets that order: background, grid, numbers,
 * mean paths, actual path, marker, note. A Projector built from the pane's rectangle and Scene
 * turns scene points into pixels, and LineBatch clips lines through it and collects them. Label
 * placement, fitting and single-point projection build the same Projector, so their results agree
 * with the picture. View state arrives in the Scene, and the functions that change it return new
 * values.
 */
#include "viewer3d/scene_draw.h"

#include "viewer3d/viewer_strings.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QMatrix4x4>
#include <QPainter>
#include <QPolygonF>
#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kDegree = 0.017453292;
constexpr int kGridHalfSpan = 50; // horizontal grid: -50 … +50 steps
constexpr int kScaleTop = 70;     // vertical scale: up to 70 steps
constexpr int kFontHeight = 14;

// Red sits in the lowest byte of a settings colour: 0xFF8010 gives red 0x10, green 0x80 and blue
// 0xFF.
QColor Rgb(uint32_t v, int alpha = 255) {
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF), alpha);
}

// The scene is left-handed (z away from a viewer at the front); Qt's matrices are
// right-handed, so every point and camera vector is mirrored in z on the way in.
QVector3D Rh(double x, double y, double z) {
    return QVector3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(-z));
}

// The vectors are already mirrored by Rh, ready for lookAt.
struct Camera {
    QVector3D eye, target, up;
};

Camera PaneCamera(const Scene& s) {
    switch (s.pane) {
    case 0: {
        // (0, 0, 200) turned about X by the elevation, then about Y by the azimuth.
        const double e = s.elevation * kDegree;
        // With both angles 0 the eye stands at z = 200, behind the scene; azimuth 180 brings it to
        // the front. A negative elevation raises it: -30 gives y = 100.
        const double a = s.azimuth * kDegree;
        const double y = -200 * std::sin(e);
        const double z0 = 200 * std::cos(e);
        return {Rh(z0 * std::sin(a), y, z0 * std::cos(a)), Rh(0, -20, 0), Rh(0, 1, 0)};
    }
    case 1:
        return {Rh(100, 0, 0), Rh(0, 0, 0), Rh(0, 1, 0)};
    case 2:
        return {Rh(0, 0, -100), Rh(0, 0, 0), Rh(0, 1, 0)};
    default:
        // Looking straight down, y cannot serve as the up vector, so the front of the scene is put
        // at the top of the pane.
        return {Rh(0, 100, 0), Rh(0, 0, 0), Rh(0, 0, -1)};
    }
}

class Projector {
public:
    Projector(const QRect& rect, const Scene& s) : m_rect(rect) {
        const Camera c = PaneCamera(s);
        // The scale is multiplied in after lookAt and so acts on the points before the camera
        // does. As the orthographic volume is one unit per pixel, these panes show a scene unit as
        // 2 pixels at zoom 1.
        m_view.lookAt(c.eye, c.target, c.up);
        if (s.pane != 0)
            m_view.scale(2.0f);
        // An empty rectangle counts as one pixel, because both sizes are divided by below.
        const float w = static_cast<float>(std::max(rect.width(), 1));
        const float h = static_cast<float>(std::max(rect.height(), 1));
        QMatrix4x4 proj;
        if (s.pane == 0)
            proj.perspective(45.0f, w / h, 1.0f, 1000.0f);
        else
            proj.ortho(-w / 2, w / 2, -h / 2, h / 2, 0.01f, 1000.0f);
        // The pane's zoom and pan act on the finished picture: a scale about the centre and
        // a shift, applied in clip space so that the clipping below sees them.
        QMatrix4x4 picture;
        // Clip space is 2 wide, so a pan of 64 pixels in a 640-pixel pane is a shift of 0.2; y is
        // negated because pixels count downwards. Written in this order, the zoom acts first and
        // the shift stays in screen pixels, which ZoomAt and FitScene rely on.
        picture.translate(static_cast<float>(2 * s.pan.x()) / w,
                          static_cast<float>(-2 * s.pan.y()) / h);
        picture.scale(static_cast<float>(s.zoom), static_cast<float>(s.zoom), 1.0f);
        m_mvp = picture * proj * m_view;
    }

    QVector4D Clip(const ScenePoint& p) const { return m_mvp.map(QVector4D(Rh(p.x, p.y, p.z), 1)); }
    // Depth along the view direction (larger is farther).
    double Depth(const ScenePoint& p) const { return -m_view.map(Rh(p.x, p.y, p.z)).z(); }

    // Divides by w, so callers must have ruled out points at or behind the eye. Clip (0, 0) lands
    // in the middle of the pane.
    QPointF Screen(const QVector4D& c) const {
        const double x = c.x() / c.w(), y = c.y() / c.w();
        return {m_rect.x() + (x + 1) / 2 * m_rect.width(),
                m_rect.y() + (1 - y) / 2 * m_rect.height()};
    }

    std::optional<QPointF> Point(const ScenePoint& p) const {
        const QVector4D c = Clip(p);
        // Near, far and behind the eye are tested, but not the sides: the result may lie outside
        // the pane, where the painter's clip rectangle cuts it off.
        if (c.w() <= 0 || c.z() < -c.w() || c.z() > c.w())
            return std::nullopt;
        return Screen(c);
    }

    // The visible part of a segment given in clip coordinates (near and far planes, and a
    // wide guard band to the sides); false when nothing is left or it is shorter than half
    // a pixel (a line seen end-on).
    bool Segment(QVector4D a, QVector4D b, QLineF* out) const {
        // t0 to t1 is the part of a + t * d still visible. It starts as the whole segment, and
        // each plane test can only shorten it.
        float t0 = 0, t1 = 1;
        const QVector4D d = b - a;
        auto plane = [&](float da, float dd) {
            // da + t * dd >= 0
            if (dd == 0)
                return da >= 0;
            // With da = -1 and dd = 4 the segment enters at t = 0.25, so t0 rises to that; a
            // negative dd means it is leaving, so t1 falls. Once t0 exceeds t1 nothing is left.
            const float t = -da / dd;
            if (dd > 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            return t0 <= t1;
        };
        // Clipping is done before the division by w, since a segment passing behind the eye would
        // otherwise flip over. The side planes lie at 4 times the half width: in a pane 800 wide,
        // x stays between -1200 and 2000, which keeps the painter's coordinates moderate.
        if (!plane(a.z() + a.w(), d.z() + d.w()) || !plane(a.w() - a.z(), d.w() - d.z()) ||
            !plane(4 * a.w() - a.x(), 4 * d.w() - d.x()) ||
            !plane(4 * a.w() + a.x(), 4 * d.w() + d.x()) ||
            !plane(4 * a.w() - a.y(), 4 * d.w() - d.y()) ||
            !plane(4 * a.w() + a.y(), 4 * d.w() + d.y()))
            return false;
        *out = QLineF(Screen(a + d * t0), Screen(a + d * t1));
        // `out` is filled in even when the length test fails, so callers must go by the result.
        return out->length() >= 0.5;
    }

private:
    QRect m_rect;
    QMatrix4x4 m_view;
    QMatrix4x4 m_mvp;
};

// Consecutive lines of one colour are handed to QPainter together; the order is kept.
class LineBatch {
public:
    LineBatch(QPainter& p, const Projector& proj) : m_p(p), m_proj(proj) {}
    // The end of the batch's scope is when its last lines reach the painter. That is why callers
    // put a batch in a block of its own when something must be painted over it.
    ~LineBatch() { Flush(); }

    void Add(const QColor& colour, const ScenePoint& a, const ScenePoint& b) {
        AddClip(colour, m_proj.Clip(a), m_proj.Clip(b));
    }
    // Takes projected ends, so that DrawActualPath can use a point for two segments and project it
    // once.
    void AddClip(const QColor& colour, const QVector4D& a, const QVector4D& b) {
        QLineF line;
        if (!m_proj.Segment(a, b, &line))
            return;
        // m_colour starts as an invalid colour, so the first line sets it; the flush then has
        // nothing to draw.
        if (colour != m_colour) {
            Flush();
            m_colour = colour;
        }
        m_lines.push_back(line);
    }
    void Flush() {
        if (m_lines.isEmpty())
            return;
        // Width 0 is Qt's cosmetic pen: one pixel wide whatever the transformation.
        m_p.setPen(QPen(m_colour, 0));
        m_p.drawLines(m_lines);
        m_lines.clear();
    }

private:
    QPainter& m_p;
    const Projector& m_proj;
    QColor m_colour;
    QList<QLineF> m_lines;
};

// Holds references for the length of one DrawPane call and owns nothing.
struct Context {
    QPainter& p;
    const Projector& proj;
    const Scene& s;
    const CQn3DData& d;
    const ViewerSettings& cfg;
    double topY; // y of the closed position (half height)
};

void DrawText(const Context& c, const ScenePoint& at, const QString& text, const QColor& colour) {
    const std::optional<QPointF> pt = c.proj.Point(at);
    if (!pt)
        return;
    c.p.setPen(colour);
    // The text starts 3.5 pixels right of the point and 7 above it, which centres a 14-pixel line
    // on it. The box size does not limit the text, as clipping is off.
    const QRectF box(pt->x() + kFontHeight / 4.0, pt->y() - kFontHeight / 2.0, 200, 100);
    c.p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// Scene units per millimetre. The fallback of 1 keeps the grid from collapsing into the origin
// when the file has no scale.
double FrontalScale(const CQn3DData& d) {
    return d.m_file.blocks[0].scale > 0 ? d.m_file.blocks[0].scale : 1.0;
}

// How many steps apart the drawn grid lines are: 1, 2, 5, 10, 20, … steps, the first whose
// spacing on the screen (at the origin, along the axis that appears longest) is at least
// kMinGridSpacing pixels.
int GridStride(const Projector& proj, double u) {
    const std::optional<QPointF> o = proj.Point({0, 0, 0});
    if (!o)
        return 1;
    // The longest of the three axes counts, because an axis seen end-on has almost no length on
    // the screen and would force a far too coarse grid.
    double pixels = 0;
    for (const ScenePoint& p : {ScenePoint{u, 0, 0}, ScenePoint{0, u, 0}, ScenePoint{0, 0, u}}) {
        if (const std::optional<QPointF> q = proj.Point(p))
            pixels = std::max(pixels, QLineF(*o, *q).length());
    }
    if (pixels <= 0)
        return 1;
    // If a step were 3 pixels and the minimum 8, strides 1 and 2 would give 3 and 6 pixels and 5
    // would give 15, so 5 is returned. The limit of 1000000 ends the search for tiny spacings and
    // keeps the product within int.
    for (int decade = 1;; decade *= 10) {
        for (const int m : {1, 2, 5}) {
            if (m * decade * pixels >= kMinGridSpacing || decade >= 1000000)
                return m * decade;
        }
    }
}

void DrawGrid(const Context& c) {
    const double scale = FrontalScale(c.d);
    const int stepMm = c.cfg.gridUnit != 0 ? 5 : 1;
    const double u = stepMm * scale; // one step in scene units
    const int n = kGridHalfSpan;
    // Limits are counted in grid steps, so with 5 mm steps the -5 of pane 0 means -25 mm.
    const int bottom = c.s.pane == 0 ? -5 : -30;
    const int top = kScaleTop;
    const QColor grid = Rgb(c.cfg.clrGridLine);
    const QColor fifth(100, 100, 100);
    // On the 1 mm grid multiples of 5 get a fixed grey. Once the stride is 5 or more, the lines
    // still drawn are all such multiples and the settings colour no longer appears.
    auto colourOf = [&](int k) { return stepMm == 1 && k % 5 == 0 ? fifth : grid; };
    const int stride = GridStride(c.proj, u);
    auto skipped = [&](int k) { return k == 0 || k % stride != 0; };
    {
        LineBatch lines(c.p, c.proj);
        // Horizontal grid in the plane y = 0.
        for (int k = -n; k <= n; ++k) {
            if (skipped(k))
                continue;
            lines.Add(colourOf(k), {k * u, 0, -n * u}, {k * u, 0, n * u});
            lines.Add(colourOf(k), {-n * u, 0, k * u}, {n * u, 0, k * u});
        }
        // Vertical scale: the levels in the planes z = 0 and x = 0; the orthographic panes
        // rule those planes fully, the perspective pane marks the levels near the axis.
        const int levelSpan = c.s.pane == 0 ? 1 : n;
        for (int k = bottom; k <= top; ++k) {
            if (skipped(k))
                continue;
            lines.Add(colourOf(k), {-levelSpan * u, k * u, 0}, {levelSpan * u, k * u, 0});
            lines.Add(colourOf(k), {0, k * u, -levelSpan * u}, {0, k * u, levelSpan * u});
        }
        // The perspective pane gets no uprights, as they would stand in front of the paths.
        if (c.s.pane != 0) {
            for (int k = -n; k <= n; ++k) {
                if (skipped(k))
                    continue;
                lines.Add(colourOf(k), {k * u, bottom * u, 0}, {k * u, top * u, 0});
                lines.Add(colourOf(k), {0, bottom * u, k * u}, {0, top * u, k * u});
            }
        }
        // Zero lines and the vertical axis.
        lines.Add(QColor(0, 255, 0), {-n * u, 0, 0}, {n * u, 0, 0});
        lines.Add(QColor(0, 0, 255), {0, 0, -n * u}, {0, 0, n * u});
        lines.Add(QColor(255, 0, 0), {0, 0, 0}, {0, top * u, 0});
        lines.Add(QColor(255, 0, 0), {0, bottom * u, 0}, {0, 0, 0});
    }
}

// The scale numbers and, in pane 0, the direction labels.
void DrawLabels(const Context& c, const QRect& rect) {
    if (!c.s.showScale)
        return;
    c.p.setPen(Rgb(c.cfg.clrText));
    for (const ScaleLabel& l : ScaleLabels(rect, c.s, c.d, c.cfg))
        c.p.drawText(l.box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, l.text);
    if (c.s.pane == 0) {
        // The labels stand 50 mm out but at most 100 scene units: a scale of 1.5 gives 75, a scale
        // of 4 is cut from 200 to 100. They sit 3 units above the closed position.
        const double g = std::min(50 * FrontalScale(c.d), 100.0);
        const double y = c.topY + 3;
        const QColor red(255, 0, 0);
        DrawText(c, {-5, y, -g}, viewer3d::LoadString(viewer3d::kStrFront), red);
        DrawText(c, {5, y, g}, viewer3d::LoadString(viewer3d::kStrBack), red);
        DrawText(c, {-g, y, -5}, viewer3d::LoadString(viewer3d::kStrRight), red);
        DrawText(c, {g, y, 5}, viewer3d::LoadString(viewer3d::kStrLeft), red);
    }
}

// DrawPane paints with this font and ScaleLabels measures with it; the two must stay the same for
// the label boxes to fit the drawn numbers.
QFont PaneFont() {
    QFont font(QStringLiteral("MS San Serif"));
    font.setPixelSize(kFontHeight);
    font.setWeight(QFont::Normal);
    return font;
}

void DrawMeanPaths(const Context& c) {
    LineBatch lines(c.p, c.proj);
    for (const bool closing : {false, true}) {
        const auto& f = closing ? c.d.m_analysis[0].meanClosing : c.d.m_analysis[0].meanOpening;
        const auto& s = closing ? c.d.m_analysis[1].meanClosing : c.d.m_analysis[1].meanOpening;
        const QColor colour = Rgb(closing ? c.cfg.clrMeanClose : c.cfg.clrMeanOpen);
        // MeanPoint does not check its index, so the shorter of the two lists sets the limit. A
        // path of one point draws nothing.
        const int count = static_cast<int>(std::min(f.size(), s.size()));
        for (int i = 0; i + 1 < count; ++i)
            lines.Add(colour, c.d.MeanPoint(i, closing), c.d.MeanPoint(i + 1, closing));
    }
}

// `g` is the number of frames to draw and must not exceed PathFrameCount, or the phase index could
// run past its array. With 0 or 1 there is no segment.
void DrawActualPath(const Context& c, int g) {
    // Alpha 150 lets cycles lying on top of each other show through.
    const QColor open = Rgb(c.cfg.clrCycleOpen, 150);
    const QColor close = Rgb(c.cfg.clrCycleClose, 150);
    const std::vector<uint16_t>& phases = c.d.m_analysis[0].framePhases;
    LineBatch lines(c.p, c.proj);
    std::optional<ScenePoint> prev = c.d.FramePoint(0);
    QVector4D prevClip = prev ? c.proj.Clip(*prev) : QVector4D();
    for (int i = 1; i < g; ++i) {
        const std::optional<ScenePoint> cur = c.d.FramePoint(i);
        const QVector4D curClip = cur ? c.proj.Clip(*cur) : QVector4D();
        // A frame without a point leaves a gap on both sides instead of a line bridging it. The
        // phase of the segment's first frame sets the colour: phases 1, 1, 2, 2 give open, open,
        // close. Phase 0, outside a cycle, is drawn as open.
        if (prev && cur)
            lines.AddClip(phases[static_cast<size_t>(i - 1)] == 2 ? close : open, prevClip,
                          curClip);
        prev = cur;
        prevClip = curClip;
    }
}

// The sphere of radius 1 with 4 slices and 4 stacks, as triangles.
const std::vector<std::array<ScenePoint, 3>>& SphereFaces() {
    // Built on the first call and kept, since the shape does not change; DrawMarker scales and
    // moves it.
    static const std::vector<std::array<ScenePoint, 3>> faces = [] {
        const int slices = 4, stacks = 4;
        auto vertex = [&](int stack, int slice) {
            const double phi = M_PI * stack / stacks;
            const double theta = 2 * M_PI * slice / slices;
            return ScenePoint{std::sin(phi) * std::cos(theta), std::cos(phi),
                              std::sin(phi) * std::sin(theta)};
        };
        std::vector<std::array<ScenePoint, 3>> out;
        for (int st = 0; st < stacks; ++st) {
            for (int sl = 0; sl < slices; ++sl) {
                const ScenePoint a = vertex(st, sl), b = vertex(st, sl + 1);
                const ScenePoint c = vertex(st + 1, sl), d = vertex(st + 1, sl + 1);
                // At the top a and b are both the pole, at the bottom c and d are, so one triangle
                // of the pair would have no area and is left out. That makes 4 * (1 + 2 + 2 + 1) =
                // 24 faces.
                if (st != 0)
                    out.push_back({a, b, d});
                if (st != stacks - 1)
                    out.push_back({a, d, c});
            }
        }
        return out;
    }();
    return faces;
}

void DrawMarker(const Context& c, const ScenePoint& m) {
    const double arm = 3;
    const double radius = 1.2;
    struct Arm {
        ScenePoint dir;
        double depth;
    };
    std::vector<Arm> arms;
    // The depth of a unit step along the arm, compared with that of the centre, tells whether the
    // arm points away from the viewer (positive) or not.
    for (const ScenePoint& d : {ScenePoint{1, 0, 0}, ScenePoint{-1, 0, 0}, ScenePoint{0, 1, 0},
                                ScenePoint{0, -1, 0}, ScenePoint{0, 0, 1}, ScenePoint{0, 0, -1}})
        arms.push_back({d, c.proj.Depth({m.x + d.x, m.y + d.y, m.z + d.z}) - c.proj.Depth(m)});
    auto along = [&](const ScenePoint& d, double t) {
        return ScenePoint{m.x + d.x * t, m.y + d.y * t, m.z + d.z * t};
    };
    const QColor blue(0, 0, 255);
    {
        // Arms behind the centre first: the sphere covers their inner part.
        LineBatch lines(c.p, c.proj);
        for (const Arm& a : arms)
            if (a.depth > 1e-9)
                lines.Add(blue, m, along(a.dir, arm));
    }
    // Sphere faces back to front, lit by the directional light: ambient 0.75 and diffuse 1
    // on a red material (the light travels along (-1, -1, 1)).
    struct Face {
        QPolygonF poly;
        double depth;
        int red;
    };
    std::vector<Face> faces;
    const double l = 1 / std::sqrt(3.0);
    // The vector towards the light is the reverse of the direction the light travels, normalised
    // to length 1.
    const ScenePoint toLight{l, l, -l};
    for (const auto& f : SphereFaces()) {
        Face face;
        double depth = 0;
        bool visible = true;
        std::array<ScenePoint, 3> w;
        for (int k = 0; k < 3; ++k) {
            w[k] = along(f[k], radius);
            const std::optional<QPointF> pt = c.proj.Point(w[k]);
            // One corner that cannot be projected drops the whole face, so the marker may lose
            // faces close to the near plane.
            visible = visible && pt.has_value();
            if (pt)
                face.poly << *pt;
            depth += c.proj.Depth(w[k]);
        }
        if (!visible)
            continue;
        // Face normal, turned outwards.
        const ScenePoint e1{w[1].x - w[0].x, w[1].y - w[0].y, w[1].z - w[0].z};
        const ScenePoint e2{w[2].x - w[0].x, w[2].y - w[0].y, w[2].z - w[0].z};
        ScenePoint nrm{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                       e1.x * e2.y - e1.y * e2.x};
        const double len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
        const ScenePoint mid{(w[0].x + w[1].x + w[2].x) / 3 - m.x,
                             (w[0].y + w[1].y + w[2].y) / 3 - m.y,
                             (w[0].z + w[1].z + w[2].z) / 3 - m.z};
        // The corner order does not guarantee which way the cross product points, so it is
        // compared with the direction from the sphere's centre to the face and reversed if they
        // disagree.
        const double sign = nrm.x * mid.x + nrm.y * mid.y + nrm.z * mid.z < 0 ? -1 : 1;
        const double diffuse =
            len > 0
                ? std::max(0.0,
                           sign * (nrm.x * toLight.x + nrm.y * toLight.y + nrm.z * toLight.z) / len)
                : 0;
        // A face turned from the light gets 0.75 * 255, rounded to 191; a diffuse part of 0.25 or
        // more already reaches the full 255.
        face.red = static_cast<int>(std::lround(std::min(1.0, 0.75 + diffuse) * 255));
        face.depth = depth / 3;
        faces.push_back(std::move(face));
    }
    // Larger depth is farther, so the far faces come first and the near ones cover them.
    std::sort(faces.begin(), faces.end(),
              [](const Face& a, const Face& b) { return a.depth > b.depth; });
    for (const Face& f : faces) {
        const QColor colour(f.red, 0, 0);
        // The outline has the colour of the face, which closes the seams between neighbouring
        // triangles.
        c.p.setPen(QPen(colour, 0));
        c.p.setBrush(colour);
        c.p.drawPolygon(f.poly);
    }
    c.p.setBrush(Qt::NoBrush);
    // The arms towards the viewer and across, outside the sphere, over it.
    LineBatch lines(c.p, c.proj);
    // These start at the sphere's surface, because an inner part drawn now would lie on top of it.
    // The test is the exact opposite of the one above, so an arm is drawn once.
    for (const Arm& a : arms)
        if (a.depth <= 1e-9)
            lines.Add(blue, along(a.dir, radius), along(a.dir, arm));
}

// Without the movie's frame rate the marker cannot move: said at the foot of the pane, where
// the playback would be watched.
void DrawNoFrameRateNote(const Context& c, const QRect& rect) {
    // Measuring and drawing use the same area and flags, so the filled background matches the
    // wrapped text.
    const QString text = viewer3d::LoadString(viewer3d::kStrNoFrameRate);
    const int flags = Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap;
    const QRect area = rect.adjusted(kFontHeight / 2, 0, -kFontHeight / 2, -kFontHeight / 2);
    // On the background colour, so that the grid does not run through the words.
    const QRect used = c.p.boundingRect(area, flags, text);
    c.p.fillRect(used.adjusted(-3, -2, 3, 2), Rgb(c.cfg.clrBack));
    c.p.setPen(Rgb(c.cfg.clrText));
    c.p.drawText(area, flags, text);
}

} // namespace

// The pane number selects the camera and must equal the index, because DrawPanes pairs scene i
// with rectangle i.
Scenes MakeScenes() {
    Scenes s;
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)].pane = i;
    return s;
}

double TurnElevation(double elevation, int dy) {
    // Half a degree per pixel. Stopping short of 90 keeps the view direction from becoming
    // parallel to the up vector, where the camera would have no defined orientation.
    return std::clamp(elevation + dy * 0.5, -89.9, 89.9);
}

double TurnAzimuth(double azimuth, int dx) {
    // 350 degrees plus 40 pixels is 370, which becomes 10. One correction is enough while a single
    // step stays below 720 pixels.
    azimuth += dx * 0.5;
    if (azimuth > 360)
        azimuth -= 360;
    if (azimuth < -360)
        azimuth += 360;
    return azimuth;
}

bool DrawPane(QPainter& painter, const QRect& rect, const Scene& scene, const CQn3DData& data,
              const ViewerSettings& settings) {
    double centre = 0, halfHeight = 0;
    // Tested before the painter is touched, so on false there is no saved state to restore.
    if (!data.VerticalFrame(&centre, &halfHeight))
        return false;
    painter.save();
    painter.setClipRect(rect);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect, Rgb(settings.clrBack));
    painter.setFont(PaneFont());

    const Projector proj(rect, scene);
    const Context c{painter, proj, scene, data, settings, halfHeight};
    if (scene.showGrid) {
        DrawGrid(c);
        DrawLabels(c, rect);
    }
    const int r = data.PathFrameCount();
    // -1 means no marker and the path at full length. With the marker at frame K, frames 0 to K -
    // 1 are drawn; the count is cut to `r` below, as the caller may ask for a frame past the end.
    const int g = scene.currentFrame != -1 ? scene.currentFrame : r;
    if (scene.showMean)
        DrawMeanPaths(c);
    if (scene.showActual && !data.MeanOnly())
        DrawActualPath(c, std::min(g, r));
    if (scene.currentFrame != -1 && scene.currentFrame < r) {
        if (const std::optional<ScenePoint> m = data.MarkerPoint(scene.currentFrame))
            DrawMarker(c, *m);
    }
    if (scene.pane == 0 && !data.HasFrameRate())
        DrawNoFrameRateNote(c, rect);
    painter.restore();
    return true;
}

Scene ZoomAt(const Scene& scene, const QRect& rect, const QPointF& pointer, double factor) {
    Scene out = scene;
    out.zoom = std::clamp(scene.zoom * factor, kMinZoom, kMaxZoom);
    // A pixel p shows the unzoomed point b with p = centre + zoom (b − centre) + pan.
    const QPointF centre = QRectF(rect).center();
    // Taken from the clamped zoom, so at a limit the ratio is 1 and the pan does not drift. The
    // old zoom must not be 0.
    const double ratio = out.zoom / scene.zoom;
    // Keeps the point under the pointer in place. For a pointer 100 pixels right of the centre, no
    // pan and zoom 1 to 2, the pan becomes -100, and the point is again at 2 * 100 - 100 = 100.
    out.pan = pointer - centre - (pointer - centre - scene.pan) * ratio;
    return out;
}

Scene FitScene(const Scene& scene, const QRect& rect, const CQn3DData& data) {
    Scene plain = scene;
    // Measuring with zoom 1 and no pan gives the unzoomed pixels that the new zoom and pan are
    // worked out from; the camera's turn is kept.
    plain.zoom = 1;
    plain.pan = {};
    const Projector proj(rect, plain);
    double left = 0, right = 0, upper = 0, lower = 0;
    bool any = false;
    auto add = [&](const ScenePoint& p) {
        const std::optional<QPointF> q = proj.Point(p);
        if (!q)
            return;
        // The first point sets all four sides; starting from 0 would pull the pane's corner into
        // the box.
        left = any ? std::min(left, q->x()) : q->x();
        right = any ? std::max(right, q->x()) : q->x();
        upper = any ? std::min(upper, q->y()) : q->y();
        lower = any ? std::max(lower, q->y()) : q->y();
        any = true;
    };
    const int means = static_cast<int>(std::min(data.m_analysis[0].meanOpening.size(),
                                                 data.m_analysis[1].meanOpening.size()));
    const int closings = static_cast<int>(std::min(data.m_analysis[0].meanClosing.size(),
                                                   data.m_analysis[1].meanClosing.size()));
    for (int i = 0; i < means; ++i)
        add(data.MeanPoint(i, false));
    for (int i = 0; i < closings; ++i)
        add(data.MeanPoint(i, true));
    if (!data.MeanOnly()) {
        for (int i = 0, r = data.PathFrameCount(); i < r; ++i) {
            if (const std::optional<ScenePoint> p = data.FramePoint(i))
                add(*p);
        }
    }
    // With nothing to measure the scene is returned as it came, including its zoom and pan.
    if (!any)
        return scene;
    const double margin = std::min(rect.width(), rect.height()) / 10.0;
    const double w = std::max(1.0, rect.width() - 2 * margin);
    const double h = std::max(1.0, rect.height() - 2 * margin);
    // At least one pixel, so a single point or a path seen end-on does not divide by 0.
    const double bw = std::max(right - left, 1.0);
    const double bh = std::max(lower - upper, 1.0);
    Scene out = scene;
    // In a pane of 400 by 300 the margin is 30, leaving 340 by 240. A box of 170 by 60 allows
    // factors 2 and 4, and the smaller one fits both ways.
    out.zoom = std::clamp(std::min(w / bw, h / bh), kMinZoom, kMaxZoom);
    const QPointF centre = QRectF(rect).center();
    // Moves the box's middle to the pane's centre. The pan is not scaled by the zoom, so the
    // distance is multiplied by it here.
    out.pan = -(QPointF((left + right) / 2, (upper + lower) / 2) - centre) * out.zoom;
    return out;
}

std::vector<ScaleLabel> ScaleLabels(const QRect& rect, const Scene& scene, const CQn3DData& data,
                                    const ViewerSettings& settings) {
    const Projector proj(rect, scene);
    const QFontMetricsF metrics(PaneFont());
    const double mm = FrontalScale(data);
    const int stepMm = settings.gridUnit != 0 ? 5 : 1;
    const int spanMm = kGridHalfSpan * stepMm;
    const int bottomMm = (scene.pane == 0 ? -5 : -30) * stepMm;
    const int topMm = kScaleTop * stepMm;
    std::vector<ScaleLabel> out;
    // Refuses a number that would not lie wholly inside the pane or would overlap one already
    // placed, so the order of the calls decides which numbers survive.
    auto place = [&](int axis, int v) {
        const ScenePoint at{axis == 0 ? v * mm : 0, axis == 1 ? v * mm : 0,
                            axis == 2 ? v * mm : 0};
        const std::optional<QPointF> pt = proj.Point(at);
        if (!pt)
            return;
        // The sign is dropped: both directions along an axis are numbered with the distance from
        // the origin.
        const QString text = QString::asprintf("%2d", std::abs(v));
        const QRectF box(pt->x() + kFontHeight / 4.0, pt->y() - kFontHeight / 2.0,
                         metrics.horizontalAdvance(text), metrics.height());
        if (!QRectF(rect).contains(box))
            return;
        for (const ScaleLabel& l : out) {
            if (l.box.intersects(box))
                return;
        }
        out.push_back({axis, text, box});
    };
    // Every 10 mm but 0, a pane skipping the axis it looks along; nearer the origin first,
    // so that crowded numbers give way outwards.
    for (int d = 10; d <= std::max(spanMm, topMm); d += 10) {
        for (const int v : {d, -d}) {
            if (std::abs(v) <= spanMm) {
                if (scene.pane != 1)
                    place(0, v);
                if (scene.pane != 2)
                    place(2, v);
            }
            // The vertical axis has its own, uneven limits. In pane 0 with 1 mm steps the bottom
            // is -5, so no number appears below the origin; with 5 mm steps it is -25, and 10 and
            // 20 do.
            if (scene.pane != 3 && v >= bottomMm && v <= topMm)
                place(1, v);
        }
    }
    return out;
}

std::optional<QPointF> ProjectScenePoint(const QRect& rect, const Scene& scene,
                                         const ScenePoint& p) {
    return Projector(rect, scene).Point(p);
}

std::array<QRect, 4> PaneRects(const QRect& area) {
    const int gap = 4;
    const int rightWidth = (area.width() - 3 * gap) / 3;
    // The left pane takes what the division leaves over. An area of 1212 by 620 gives 400 on the
    // right, 800 on the left and small panes 201 high.
    const int leftWidth = area.width() - 3 * gap - rightWidth;
    const int height = area.height() - 2 * gap;
    const int smallHeight = (height - 2 * gap) / 3;
    const int x1 = area.x() + 2 * gap + leftWidth;
    std::array<QRect, 4> rects;
    rects[0] = QRect(area.x() + gap, area.y() + gap, leftWidth, height);
    for (int i = 0; i < 3; ++i)
        rects[static_cast<size_t>(i + 1)] =
            QRect(x1, area.y() + gap + i * (smallHeight + gap), rightWidth, smallHeight);
    return rects;
}

bool DrawPanes(QPainter& painter, const QRect& area, const Scenes& scenes, const CQn3DData& data,
               const ViewerSettings& settings) {
    const std::array<QRect, 4> rects = PaneRects(area);
    for (size_t i = 0; i < 4; ++i) {
        if (!DrawPane(painter, rects[i], scenes[i], data, settings))
            return false;
    }
    painter.save();
    // Frames come after the panes. Grown by one pixel up and to the left, a rectangle drawn with a
    // one-pixel pen runs just outside its pane, in the gap, and covers none of the picture.
    painter.setPen(QPen(QColor(128, 128, 128), 0));
    painter.setBrush(Qt::NoBrush);
    for (const QRect& r : rects)
        painter.drawRect(r.adjusted(-1, -1, 0, 0));
    painter.restore();
    return true;
}

QImage RenderPanes(const QSize& size, const Scenes& scenes, const CQn3DData& data,
                   const ViewerSettings& settings) {
    QImage image(size, QImage::Format_RGB32);
    // This grey remains visible in the gaps between the panes, which DrawPanes does not fill.
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    if (!DrawPanes(painter, image.rect(), scenes, data, settings))
        return {};
    return image;
}
