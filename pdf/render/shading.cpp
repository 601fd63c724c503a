// Shadings: function-based, axial and radial ones rasterised per device pixel
// within the clip; free-form, lattice, Coons and tensor meshes as patch
// meshes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "gfx/image.h"
#include "gfx/shader.h"
#include "pdf/colour/function.h"
#include "pdf/core/qpdf.h"
#include "pdf/render/interp.h"

namespace pdfi::detail {

namespace {

// One function with n outputs, or n one-output functions.
class ShadingFunction {
public:
    bool read(QPDFObjectHandle f, int outputs)
    {
        outputs_ = outputs;
        if (f.isArray()) {
            // An array holds a function for each colour component.
            const int n = f.getArrayNItems();
            if (n < 1 || n > kMaxColorComponents || (n > 1 && n != outputs))
                return false;
            for (int i = 0; i < n; ++i)
                if (!add(f.getArrayItem(i)))
                    return false;
            return true;
        }
        return add(f);
    }
    bool empty() const { return fns_.empty(); }
    int inputs() const { return fns_.empty() ? 0 : fns_[0]->inputs(); }
    void eval(const double* in, float* out) const
    {
        double tmp[kMaxColorComponents] = {};
        if (fns_.size() == 1) {
            fns_[0]->eval(in, tmp);
            for (int i = 0; i < outputs_ && i < kMaxColorComponents; ++i)
                out[i] = static_cast<float>(tmp[i]);
            return;
        }
        for (size_t i = 0; i < fns_.size() && i < static_cast<size_t>(kMaxColorComponents); ++i) {
            double o[kMaxColorComponents] = {};
            fns_[i]->eval(in, o);
            out[i] = static_cast<float>(o[0]);
        }
    }

private:
    bool add(QPDFObjectHandle f)
    {
        colr::FnSpec spec;
        if (!colr::read_function_spec(f, spec))
            return false;
        try {
            auto p = std::make_unique<colr::PreparedFn>(spec);
            if (p->inputs() > 2 || p->outputs() > kMaxColorComponents)
                return false;
            fns_.push_back(std::move(p));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    std::vector<std::unique_ptr<colr::PreparedFn>> fns_;
    int outputs_ = 0;
};

uint32_t pack(const gfx::Color4f& c, double alpha)
{
    auto q = [](double v) { return static_cast<uint32_t>(v > 0 ? (v < 1 ? std::lround(v * 255) : 255) : 0); };
    const uint32_t a = q(alpha);
    auto pm = [a](uint32_t v) {
        uint32_t t = v * a + 128;
        return (t + (t >> 8)) >> 8;
    };
    return a << 24 | pm(q(c.r)) << 16 | pm(q(c.g)) << 8 | pm(q(c.b));
}

// Bits of packed mesh data, read most significant first.
class BitReader {
public:
    explicit BitReader(const std::string& d) : d_(reinterpret_cast<const uint8_t*>(d.data())), n_(d.size()) {}
    bool has(int bits) const { return pos_ + static_cast<size_t>(bits) <= n_ * 8; }
    uint32_t read(int bits)
    {
        uint64_t v = 0;
        for (int i = 0; i < bits; ++i) {
            const size_t p = pos_++;
            v = v << 1 | (p < n_ * 8 ? (d_[p / 8] >> (7 - p % 8)) & 1 : 0);
        }
        return static_cast<uint32_t>(v);
    }
    void align() { pos_ = (pos_ + 7) / 8 * 8; }

private:
    const uint8_t* d_;
    size_t n_;
    size_t pos_ = 0;
};

struct Vertex {
    gfx::Point p;
    float c[kMaxColorComponents] = {};
};


// Reads the packed vertices and patches of a mesh shading (types 4 to 7) and
// paints them as Coons patches (triangles as patches with one edge collapsed).
bool draw_mesh_shading(Interp& in, QPDFObjectHandle shading, QPDFObjectHandle d, int type, const ColorSpaceRef& cs,
                       const ShadingFunction* fn, const gfx::Matrix& ctm, double alpha)
{
    if (!shading.isStream())
        return false;
    double bc = 0, bcomp = 0, bf = 0, per_row = 0;
    number_of(d.getKey("/BitsPerCoordinate"), bc);
    number_of(d.getKey("/BitsPerComponent"), bcomp);
    number_of(d.getKey("/BitsPerFlag"), bf);
    number_of(d.getKey("/VerticesPerRow"), per_row);
    if (bc < 1 || bc > 32 || bcomp < 1 || bcomp > 16 || (type != 5 && (bf < 1 || bf > 8)))
        return false;
    if (type == 5 && per_row < 2)
        return false;
    const int ncomps = cs->family == pdfc::CsSpace::Indexed ? 1 : cs->ncomps;
    const int nvalues = fn ? 1 : ncomps;
    std::vector<double> dec = array_numbers(d.getKey("/Decode"));
    if (dec.size() < static_cast<size_t>(4 + 2 * nvalues))
        return false;
    DecodedStream data = decode_stream_data(shading, in.doc.limits.max_decoded_stream);
    if (data.unsupported)
        return false;
    const int coord_bits = static_cast<int>(bc), comp_bits = static_cast<int>(bcomp), flag_bits = static_cast<int>(bf);
    const double cmax = std::ldexp(1.0, coord_bits) - 1, vmax = std::ldexp(1.0, comp_bits) - 1;
    // Vertices or patches may each start on a byte boundary: when the data
    // length fits that layout exactly, read it so.
    const int vertex_bits = 2 * coord_bits + nvalues * comp_bits + (type == 4 ? flag_bits : 0);
    bool align_vertices = false;
    if (type == 4 && vertex_bits % 8 != 0) {
        const size_t per = static_cast<size_t>((vertex_bits + 7) / 8);
        align_vertices = data.data.size() % per == 0 &&
                         (data.data.size() * 8) % static_cast<size_t>(vertex_bits) != 0;
    }
    BitReader r(data.data);
    auto read_point = [&]() {
        gfx::Point p;
        p.x = dec[0] + r.read(coord_bits) * (dec[1] - dec[0]) / cmax;
        p.y = dec[2] + r.read(coord_bits) * (dec[3] - dec[2]) / cmax;
        return p;
    };
    auto read_colour = [&](float* c) {
        for (int i = 0; i < nvalues; ++i)
            c[i] = static_cast<float>(dec[static_cast<size_t>(4 + 2 * i)] +
                                      r.read(comp_bits) *
                                          (dec[static_cast<size_t>(5 + 2 * i)] - dec[static_cast<size_t>(4 + 2 * i)]) /
                                          vmax);
    };
    auto to_colour = [&](const float* v) -> gfx::Color4f {
        float comps[kMaxColorComponents] = {};
        if (fn) {
            const double t = v[0];
            fn->eval(&t, comps);
        } else {
            for (int i = 0; i < ncomps; ++i)
                comps[i] = v[i];
        }
        gfx::Color4f c = in.to_rgb(cs.get(), comps);
        return c;
    };
    std::vector<gfx::CoonsPatch> patches;
    // Colours are blended across a patch in the shading's own space (of t
    // when there is a function): where the way to display colours is not
    // linear (a function of t, Lab, tint transforms) a patch whose corners
    // differ is drawn as a grid of smaller ones (each a part of the same
    // surface), converted at their corners.
    const bool blend_in_space = fn || cs->family == pdfc::CsSpace::Lab ||
                                cs->family == pdfc::CsSpace::Separation || cs->family == pdfc::CsSpace::DeviceN;
    // Pixels as the mesh is finally drawn (in a tiling cell, those the
    // pattern covers on the page).
    const gfx::Matrix device = in.recording_to_device * in.base * ctm;
    // A tensor patch's four interior points (p11, p12, p22, p21 as stored):
    // null where the patch is a Coons patch, or a tensor patch whose interior
    // lies within a fraction of a device pixel of the points its boundary
    // implies (the Coons surface is then the same).
    auto real_interior = [&](const gfx::Point* pts, const gfx::Point* inner) -> const gfx::Point* {
        if (!inner)
            return nullptr;
        const gfx::Point* q = pts;
        // The interior a Coons patch of this boundary has: p11, p12, p22, p21.
        const gfx::Point implied[4] = {
            (q[0] * -4.0 + (q[1] + q[11]) * 6.0 - (q[3] + q[9]) * 2.0 + (q[8] + q[4]) * 3.0 - q[6]) * (1.0 / 9),
            (q[3] * -4.0 + (q[2] + q[4]) * 6.0 - (q[0] + q[6]) * 2.0 + (q[7] + q[11]) * 3.0 - q[9]) * (1.0 / 9),
            (q[6] * -4.0 + (q[7] + q[5]) * 6.0 - (q[9] + q[3]) * 2.0 + (q[2] + q[10]) * 3.0 - q[0]) * (1.0 / 9),
            (q[9] * -4.0 + (q[8] + q[10]) * 6.0 - (q[6] + q[0]) * 2.0 + (q[1] + q[5]) * 3.0 - q[3]) * (1.0 / 9),
        };
        for (int i = 0; i < 4; ++i) {
            const gfx::Point a = device.mapPoint(inner[i]), b = device.mapPoint(implied[i]);
            if (std::abs(a.x - b.x) + std::abs(a.y - b.y) > 0.25)
                return inner;
        }
        return nullptr;
    };
    auto draw_patch = [&](const gfx::Point* pts, const gfx::Point* inner, const float* const* cols, int n_cap) {
        if (patches.size() >= kMaxMeshPatches)
            return;
        gfx::CoonsPatch p;
        for (int i = 0; i < 12; ++i)
            p.cubics[static_cast<size_t>(i)] = pts[i];
        int n = 1;
        if (inner || blend_in_space) {
            gfx::Rect box = gfx::Rect::LTRB(1e300, 1e300, -1e300, -1e300);
            for (int i = 0; i < 12; ++i) {
                const gfx::Point q = device.mapPoint(pts[i]);
                box = gfx::Rect::LTRB(std::min(box.left, q.x), std::min(box.top, q.y), std::max(box.right, q.x),
                                      std::max(box.bottom, q.y));
            }
            // The largest change of a value across the patch, in 64ths of
            // its range through a function (whose bands may be sharp), in
            // 8ths in a colour space (whose conversion bends gently); at
            // most a patch per 2 device pixels (4 in a colour space).
            const double per_range = fn ? 64.0 : 8.0, min_px = fn ? 2.0 : 4.0;
            double steps = 0;
            for (int k = 0; k < nvalues; ++k) {
                const double span = std::abs(dec[static_cast<size_t>(5 + 2 * k)] - dec[static_cast<size_t>(4 + 2 * k)]);
                const float c0 = cols[0][k], c1 = cols[1][k], c2 = cols[2][k], c3 = cols[3][k];
                const double dv = std::max({c0, c1, c2, c3}) - std::min({c0, c1, c2, c3});
                if (span > 0)
                    steps = std::max(steps, per_range * dv / span);
            }
            const double side = std::max(box.width(), box.height());
            double want = blend_in_space ? std::min(steps, side / min_px) : 1;
            // A tensor surface is followed by pieces of about 8 device pixels,
            // each a Coons patch whose edges lie on it exactly.
            if (inner)
                want = std::max(want, side / 8);
            const size_t room = kMaxMeshPatches - patches.size();
            n = static_cast<int>(std::clamp(std::ceil(want), 1.0, static_cast<double>(n_cap)));
            while (n > 1 && static_cast<size_t>(n) * static_cast<size_t>(n) > room)
                --n;
        }
        if (n == 1) {
            for (int i = 0; i < 4; ++i)
                p.colors[static_cast<size_t>(i)] = to_colour(cols[i]);
            patches.push_back(p);
            return;
        }
        // The surface: (1-v) top(u) + v bottom(u) + (1-u) left(v) + u right(v)
        // less the corners' bilinear blend; top runs 0..3, right 3..6, bottom
        // 9..6 and left 0..9 (as u and v grow). A tensor patch's surface is
        // the sum over its 4 x 4 control points of each weighted by the
        // Bernstein polynomials of u and v.
        auto bez = [](gfx::Point a, gfx::Point b, gfx::Point c, gfx::Point d, double t) {
            const double s = 1 - t;
            return a * (s * s * s) + b * (3 * s * s * t) + c * (3 * s * t * t) + d * (t * t * t);
        };
        const gfx::Point* q = pts;
        gfx::Point grid[4][4];  // [along u][along v]
        if (inner) {
            const int order[12][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2},
                                      {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}};
            for (int i = 0; i < 12; ++i)
                grid[order[i][0]][order[i][1]] = q[i];
            // Stored as p11 p12 p22 p21, where pij is grid[j][i].
            grid[1][1] = inner[0];
            grid[2][1] = inner[1];
            grid[2][2] = inner[2];
            grid[1][2] = inner[3];
        }
        auto at = [&](double u, double v) {
            if (inner) {
                const double su = 1 - u, sv = 1 - v;
                const double bu[4] = {su * su * su, 3 * su * su * u, 3 * su * u * u, u * u * u};
                const double bv[4] = {sv * sv * sv, 3 * sv * sv * v, 3 * sv * v * v, v * v * v};
                gfx::Point sum = {0, 0};
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b)
                        sum = sum + grid[a][b] * (bu[a] * bv[b]);
                return sum;
            }
            const gfx::Point top = bez(q[0], q[1], q[2], q[3], u), bottom = bez(q[9], q[8], q[7], q[6], u);
            const gfx::Point left = bez(q[0], q[11], q[10], q[9], v), right = bez(q[3], q[4], q[5], q[6], v);
            const gfx::Point corners = q[0] * ((1 - u) * (1 - v)) + q[3] * (u * (1 - v)) + q[6] * (u * v) +
                                       q[9] * ((1 - u) * v);
            return top * (1 - v) + bottom * v + left * (1 - u) + right * u - corners;
        };
        auto values_at = [&](double u, double v, float* out) {
            for (int k = 0; k < nvalues; ++k)
                out[k] = static_cast<float>(cols[0][k] * (1 - u) * (1 - v) + cols[1][k] * u * (1 - v) +
                                            cols[2][k] * u * v + cols[3][k] * (1 - u) * v);
        };
        // The control points of the cubic through f(0), f(1/3), f(2/3), f(1),
        // into out[0..3] (every line of constant u or v on the surface is a
        // cubic, so this is exact).
        auto cubic = [](gfx::Point f0, gfx::Point f1, gfx::Point f2, gfx::Point f3, gfx::Point* out) {
            out[0] = f0;
            out[1] = (f0 * -5.0 + f1 * 18.0 - f2 * 9.0 + f3 * 2.0) * (1.0 / 6);
            out[2] = (f0 * 2.0 - f1 * 9.0 + f2 * 18.0 - f3 * 5.0) * (1.0 / 6);
            out[3] = f3;
        };
        // Where the surface folds over itself, the part of larger v as PDF
        // names them (the parameter across the first edge, our u) lies on
        // top, and of larger u (our v) where those are equal: the pieces are
        // painted in that order.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double u0 = static_cast<double>(i) / n, u1 = static_cast<double>(i + 1) / n;
                const double v0 = static_cast<double>(j) / n, v1 = static_cast<double>(j + 1) / n;
                auto along_u = [&](double v, gfx::Point* out) {
                    cubic(at(u0, v), at(u0 + (u1 - u0) / 3, v), at(u0 + 2 * (u1 - u0) / 3, v), at(u1, v), out);
                };
                auto along_v = [&](double u, gfx::Point* out) {
                    cubic(at(u, v0), at(u, v0 + (v1 - v0) / 3), at(u, v0 + 2 * (v1 - v0) / 3), at(u, v1), out);
                };
                gfx::Point top[4], bottom[4], left[4], right[4];
                along_u(v0, top);
                along_u(v1, bottom);
                along_v(u0, left);
                along_v(u1, right);
                gfx::CoonsPatch sub;
                sub.cubics = {top[0], top[1], top[2], top[3], right[1], right[2], right[3], bottom[2], bottom[1],
                              bottom[0], left[2], left[1]};
                const double us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
                for (int k = 0; k < 4; ++k) {
                    float vals[kMaxColorComponents] = {};
                    values_at(us[k], vs[k], vals);
                    sub.colors[static_cast<size_t>(k)] = to_colour(vals);
                }
                patches.push_back(sub);
            }
    };
    // Patches to be cut are kept until the mesh is read, so that the cuts
    // share a budget (about 40000 patches) whatever the mesh's size.
    // Each kept patch is 12 boundary points, then 4 interior ones and
    // whether they shape it.
    std::vector<gfx::Point> kept_pts;
    std::vector<float> kept_vals;
    std::vector<bool> kept_tensor;
    auto emit = [&](const gfx::Point* pts, const gfx::Point* inner, const float* const* cols) {
        // Tensor meshes are kept too, so that the patches whose interiors
        // shape them share the budget of pieces and all stay in the order read.
        if (!blend_in_space && type != 7) {
            draw_patch(pts, nullptr, cols, 1);
            return;
        }
        inner = real_interior(pts, inner);
        if (kept_tensor.size() >= kMaxMeshPatches)
            return;
        kept_pts.insert(kept_pts.end(), pts, pts + 12);
        if (inner)
            kept_pts.insert(kept_pts.end(), inner, inner + 4);
        else
            kept_pts.insert(kept_pts.end(), 4, gfx::Point{0, 0});
        kept_tensor.push_back(inner != nullptr);
        for (int i = 0; i < 4; ++i)
            kept_vals.insert(kept_vals.end(), cols[i], cols[i] + nvalues);
    };
    auto triangle = [&](const Vertex& a, const Vertex& b, const Vertex& c) {
        auto lerp = [](gfx::Point u, gfx::Point v, double t) { return u + (v - u) * t; };
        const gfx::Point pts[12] = {a.p, lerp(a.p, b.p, 1.0 / 3), lerp(a.p, b.p, 2.0 / 3), b.p,
                                    lerp(b.p, c.p, 1.0 / 3), lerp(b.p, c.p, 2.0 / 3), c.p, c.p, c.p, c.p,
                                    lerp(c.p, a.p, 1.0 / 3), lerp(c.p, a.p, 2.0 / 3)};
        const float* cols[4] = {a.c, b.c, c.c, c.c};
        emit(pts, nullptr, cols);
    };
    if (type == 4) {
        Vertex va, vb, vc;
        int have = 0;
        while (r.has(vertex_bits) && patches.size() + kept_tensor.size() < kMaxMeshPatches) {
            const uint32_t flag = r.read(flag_bits);
            Vertex v;
            v.p = read_point();
            read_colour(v.c);
            if (align_vertices)
                r.align();
            if (have < 3) {
                (have == 0 ? va : have == 1 ? vb : vc) = v;
                if (++have == 3)
                    triangle(va, vb, vc);
                continue;
            }
            if (flag == 0) {
                va = v;
                have = 1;
                continue;
            }
            if (flag > 2)
                break;  // not a vertex flag: the data is damaged
            if (flag == 1) {
                va = vb;
                vb = vc;
            } else {
                vb = vc;
            }
            vc = v;
            triangle(va, vb, vc);
        }
    } else if (type == 5) {
        const int n = static_cast<int>(per_row);
        std::vector<Vertex> prev, cur;
        while (r.has(2 * coord_bits + nvalues * comp_bits) && patches.size() + kept_tensor.size() < kMaxMeshPatches) {
            Vertex v;
            v.p = read_point();
            read_colour(v.c);
            cur.push_back(v);
            if (static_cast<int>(cur.size()) == n) {
                // Each cell splits along the diagonal from the next vertex of
                // the row before to this row's vertex below it.
                if (!prev.empty())
                    for (int i = 0; i + 1 < n; ++i) {
                        triangle(prev[static_cast<size_t>(i)], prev[static_cast<size_t>(i + 1)],
                                 cur[static_cast<size_t>(i)]);
                        triangle(prev[static_cast<size_t>(i + 1)], cur[static_cast<size_t>(i)],
                                 cur[static_cast<size_t>(i + 1)]);
                    }
                prev = std::move(cur);
                cur.clear();
            }
        }
    } else {
        const int interior = type == 7 ? 4 : 0;
        gfx::Point prev_pts[12];
        float prev_cols[4][kMaxColorComponents] = {};
        bool have_prev = false;
        while (r.has(flag_bits) && patches.size() + kept_tensor.size() < kMaxMeshPatches) {
            const uint32_t flag = r.read(flag_bits);
            if (flag > 3)
                break;  // not a patch flag: the data is damaged
            gfx::Point pts[12];
            float cols[4][kMaxColorComponents] = {};
            int first = 0, first_col = 0;
            if (flag != 0 && have_prev) {
                const int edge = static_cast<int>(flag) * 3;  // 3, 6 or 9
                for (int i = 0; i < 4; ++i)
                    pts[i] = prev_pts[(edge + i) % 12];
                const int c0 = static_cast<int>(flag), c1 = (static_cast<int>(flag) + 1) % 4;
                std::memcpy(cols[0], prev_cols[c0], sizeof cols[0]);
                std::memcpy(cols[1], prev_cols[c1], sizeof cols[1]);
                first = 4;
                first_col = 2;
            }
            const int need = (12 - first + interior) * 2 * coord_bits + (4 - first_col) * nvalues * comp_bits;
            if (!r.has(need))
                break;
            for (int i = first; i < 12; ++i)
                pts[i] = read_point();
            gfx::Point inner[4];
            for (int i = 0; i < interior; ++i)
                inner[i] = read_point();
            for (int i = first_col; i < 4; ++i)
                read_colour(cols[i]);
            const float* corner_cols[4] = {cols[0], cols[1], cols[2], cols[3]};
            emit(pts, interior ? inner : nullptr, corner_cols);
            std::memcpy(prev_pts, pts, sizeof pts);
            std::memcpy(prev_cols, cols, sizeof cols);
            have_prev = true;
        }
    }
    if (!kept_tensor.empty()) {
        const size_t count = kept_tensor.size();
        const int n_cap = static_cast<int>(std::clamp(std::floor(std::sqrt(40000.0 / static_cast<double>(count))), 1.0,
                                                      64.0));
        for (size_t i = 0; i < count; ++i) {
            const float* v = kept_vals.data() + i * 4 * static_cast<size_t>(nvalues);
            const float* cols[4] = {v, v + nvalues, v + 2 * nvalues, v + 3 * nvalues};
            const gfx::Point* pts = kept_pts.data() + i * 16;
            draw_patch(pts, kept_tensor[i] ? pts + 12 : nullptr, cols, n_cap);
        }
    }
    if (patches.size() >= kMaxMeshPatches)
        in.stats.images_over_budget++;
    if (patches.empty())
        return true;
    in.apply_matrix(ctm);
    gfx::Paint p;
    p.setShader(gfx::Shader::MakeCoonsMesh(std::move(patches)));
    p.setAlphaf(alpha);
    p.setBlendMode(in.gs.blend);
    p.setAntiAlias(true);
    in.canvas->drawPaint(p);
    return true;
}

}  // namespace

void Interp::shade(const std::string& name, const ResScope& scope)
{
    QPDFObjectHandle sh = scope.lookup(Res::Shading, name);
    if (!sh.isDictionary() && !sh.isStream())
        throw OperatorSkipped("sh: no such shading");
    if (outline) {
        outline->fail("shading");
        return;
    }
    if (!draw_shading(sh, gs.ctm, gs.fill_alpha, false))
        stats.shadings_failed++;
}

bool Interp::draw_shading(QPDFObjectHandle shading, const gfx::Matrix& ctm, double alpha, bool use_background)
{
    if (!canvas || no_draw)
        return true;
    QPDFObjectHandle d = shading.isStream() ? shading.getDict() : shading;
    if (!d.isDictionary())
        return false;
    double type_v = 0;
    if (!number_of(d.getKey("/ShadingType"), type_v))
        return false;
    const int type = static_cast<int>(type_v);
    ColorSpaceRef cs = color_space(d.getKey("/ColorSpace"), nullptr);
    if (!cs || cs->family == pdfc::CsSpace::Pattern)
        return false;
    const int ncomps = cs->family == pdfc::CsSpace::Indexed ? 1 : cs->ncomps;
    ShadingFunction fn;
    const bool has_fn = !d.getKey("/Function").isNull();
    if (has_fn && !fn.read(d.getKey("/Function"), ncomps))
        return false;
    if (type >= 1 && type <= 3 && fn.empty())
        return false;

    gfx::Matrix inv;
    if (!(base * ctm).invert(&inv))
        return false;

    const int saved = canvas->save();
    // /BBox clips in shading space.
    std::vector<double> bbox = array_numbers(d.getKey("/BBox"));
    if (bbox.size() == 4) {
        apply_matrix(ctm);
        canvas->clipRect(gfx::Rect::LTRB(bbox[0], bbox[1], bbox[2], bbox[3]).sorted(), true);
    }
    if (use_background) {
        std::vector<double> bg = array_numbers(d.getKey("/Background"));
        if (bg.size() == static_cast<size_t>(ncomps)) {
            float c[kMaxColorComponents] = {};
            for (int i = 0; i < ncomps; ++i)
                c[i] = static_cast<float>(bg[static_cast<size_t>(i)]);
            gfx::Paint p;
            gfx::Color4f rgb = to_rgb(cs.get(), c);
            rgb.a = static_cast<float>(clamp_unit(alpha));
            p.setColor4f(rgb);
            p.setBlendMode(gs.blend);
            canvas->drawPaint(p);
        }
    }
    auto colour_of = [&](const float* comps) { return to_rgb(cs.get(), comps); };
    bool ok = true;
    if (type >= 1 && type <= 3) {
        const gfx::Rect clip = canvas->getDeviceClipBounds();
        if (clip.isEmpty()) {
            canvas->restoreToCount(saved);
            return true;
        }
        // In a tiling cell the canvas is the cell's recording, which the
        // pattern draws `k` times larger: the samples are taken k to a unit
        // of it, as fine as the pixels the cell covers (fewer where that
        // would pass the budget), never coarser than the recording's units.
        double k = std::max(1.0, recording_to_device.maxScale());
        if (!std::isfinite(k))
            k = 1;
        const double clip_area = std::max(1.0, clip.width() * clip.height());
        k = std::max(1.0, std::min(k, std::sqrt(static_cast<double>(kMaxShadingPixels) / 4 / clip_area)));
        const gfx::Matrix to_canvas = gfx::Matrix::Scale(1 / k, 1 / k);
        const gfx::Rect area = gfx::Matrix::Scale(k, k).mapRect(clip).roundOut();
        const uint64_t pixels = static_cast<uint64_t>(std::max(0.0, area.width())) *
                                static_cast<uint64_t>(std::max(0.0, area.height()));
        if (pixels > kMaxShadingPixels || !take_image_bytes(pixels * 4)) {
            stats.images_over_budget++;
            canvas->restoreToCount(saved);
            return false;
        }
        const int W = static_cast<int>(area.width()), H = static_cast<int>(area.height());
        std::vector<uint32_t> px(static_cast<size_t>(W) * H, 0);
        if (type == 1) {
            std::vector<double> domain = array_numbers(d.getKey("/Domain"));
            if (domain.size() != 4)
                domain = {0, 1, 0, 1};
            gfx::Matrix m;
            read_matrix(d.getKey("/Matrix"), m);
            gfx::Matrix to_domain;
            if (!(base * ctm * m).invert(&to_domain)) {
                canvas->restoreToCount(saved);
                return false;
            }
            // Evaluate on a grid of 2-pixel cells (functions are smooth in
            // practice) and fill each cell.
            const int step = 2;
            for (int y = 0; y < H; y += step)
                for (int x = 0; x < W; x += step) {
                    const gfx::Point p = to_domain.mapPoint(
                        to_canvas.mapPoint({area.left + x + step * 0.5, area.top + y + step * 0.5}));
                    if (p.x < domain[0] || p.x > domain[1] || p.y < domain[2] || p.y > domain[3])
                        continue;
                    const double in[2] = {p.x, p.y};
                    float c[kMaxColorComponents] = {};
                    fn.eval(in, c);
                    const uint32_t v = pack(colour_of(c), 1);
                    for (int dy = 0; dy < step && y + dy < H; ++dy)
                        for (int dx = 0; dx < step && x + dx < W; ++dx)
                            px[static_cast<size_t>(y + dy) * W + x + dx] = v;
                }
        } else {
            std::vector<double> coords = array_numbers(d.getKey("/Coords"));
            if (coords.size() != (type == 2 ? 4u : 6u)) {
                canvas->restoreToCount(saved);
                return false;
            }
            std::vector<double> domain = array_numbers(d.getKey("/Domain"));
            if (domain.size() != 2)
                domain = {0, 1};
            bool extend[2] = {false, false};
            QPDFObjectHandle ext = d.getKey("/Extend");
            if (ext.isArray() && ext.getArrayNItems() == 2)
                for (int i = 0; i < 2; ++i)
                    extend[i] = ext.getArrayItem(i).isBool() && ext.getArrayItem(i).getBoolValue();
            // Colour table over the domain, one entry per device pixel along
            // the shading's length (at most 1024): small shadings evaluate
            // their functions a few times only.
            const gfx::Matrix device = gfx::Matrix::Scale(k, k) * base * ctm;
            const auto device_length = [&](double x0, double y0, double x1, double y1) {
                const gfx::Point v = device.mapVector({x1 - x0, y1 - y0});
                return std::hypot(v.x, v.y);
            };
            double extent = device_length(coords[0], coords[1], coords[2], coords[3]);
            if (type == 3) {
                const double rmax = std::max(std::fabs(coords[2]), std::fabs(coords[5]));
                extent = device_length(coords[0], coords[1], coords[3], coords[4]) +
                         std::max(device_length(0, 0, rmax, 0), device_length(0, 0, 0, rmax));
            }
            const int kLut = std::isfinite(extent) ? static_cast<int>(std::clamp(std::ceil(extent) + 1, 16.0, 1024.0))
                                                   : 1024;
            std::vector<uint32_t> lut(static_cast<size_t>(kLut) + 1);
            for (int i = 0; i <= kLut; ++i) {
                const double t = domain[0] + (domain[1] - domain[0]) * i / kLut;
                float c[kMaxColorComponents] = {};
                fn.eval(&t, c);
                lut[static_cast<size_t>(i)] = pack(colour_of(c), 1);
            }
            auto colour_at = [&](double s) -> uint32_t {
                // s is the parameter in [0, 1] (already extended or rejected).
                const int i = static_cast<int>(std::lround(std::clamp(s, 0.0, 1.0) * kLut));
                return lut[static_cast<size_t>(i)];
            };
            for (int y = 0; y < H; ++y) {
                uint32_t* row = &px[static_cast<size_t>(y) * W];
                for (int x = 0; x < W; ++x) {
                    const gfx::Point p = inv.mapPoint(to_canvas.mapPoint({area.left + x + 0.5, area.top + y + 0.5}));
                    double s;
                    if (type == 2) {
                        const double dx = coords[2] - coords[0], dy = coords[3] - coords[1];
                        const double den = dx * dx + dy * dy;
                        // An axis of no length gives no parameter to any
                        // point: nothing is painted, extended or not.
                        if (!(den > 0))
                            continue;
                        s = ((p.x - coords[0]) * dx + (p.y - coords[1]) * dy) / den;
                        if (s < 0 && !extend[0])
                            continue;
                        if (s > 1 && !extend[1])
                            continue;
                    } else {
                        // The largest s with the point on circle(s) and radius >= 0.
                        const double x0 = coords[0], y0 = coords[1], r0 = coords[2];
                        const double x1 = coords[3], y1 = coords[4], r1 = coords[5];
                        const double cdx = x1 - x0, cdy = y1 - y0, dr = r1 - r0;
                        const double pdx = p.x - x0, pdy = p.y - y0;
                        const double a = cdx * cdx + cdy * cdy - dr * dr;
                        const double b = pdx * cdx + pdy * cdy + r0 * dr;
                        const double c = pdx * pdx + pdy * pdy - r0 * r0;
                        bool found = false;
                        s = 0;
                        auto accept = [&](double t) {
                            if (r0 + t * dr < 0)
                                return false;
                            if (t < 0 && !extend[0])
                                return false;
                            if (t > 1 && !extend[1])
                                return false;
                            s = t;
                            return true;
                        };
                        if (std::fabs(a) < 1e-12) {
                            if (std::fabs(b) > 1e-12)
                                found = accept(c / (2 * b));
                        } else {
                            const double disc = b * b - a * c;
                            if (disc >= 0) {
                                const double sq = std::sqrt(disc);
                                const double t1 = (b + sq) / a, t2 = (b - sq) / a;
                                const double hi = std::max(t1, t2), lo = std::min(t1, t2);
                                found = accept(hi) || accept(lo);
                            }
                        }
                        if (!found)
                            continue;
                    }
                    row[x] = colour_at(s);
                }
            }
        }
        const gfx::Matrix saved_matrix = canvas->getTotalMatrix();
        canvas->setMatrix(to_canvas);
        gfx::Paint p;
        p.setAlphaf(alpha);
        p.setBlendMode(gs.blend);
        canvas->drawImage(gfx::Image::MakeRaster(W, H, std::move(px)), area.left, area.top, {}, &p);
        canvas->setMatrix(saved_matrix);
    } else if (type >= 4 && type <= 7) {
        ok = draw_mesh_shading(*this, shading, d, type, cs, fn.empty() ? nullptr : &fn, ctm, alpha);
    } else {
        ok = false;
    }
    canvas->restoreToCount(saved);
    if (ok)
        stats.shadings_drawn++;
    return ok;
}

}  // namespace pdfi::detail
