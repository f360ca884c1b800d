/*
 * Paints a draw list given in reference-canvas units onto an SDL renderer's output of whatever
 * size. draw() fits the canvas into the output, walks the list in order, so later items lie on
 * top, and paints the bars around the canvas last, over anything that spilled past its edge.
 * Solids, pictures and labels convert their rectangles with toPixels(), and the textures come from
 * m_cache with the tint already in them. Between items the renderer's draw mode is BLEND; code
 * that switches to NONE has to switch back.
 */
#include "platform/backends/sdl/SdlCanvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/Palette.h"

namespace platform::sdl {

namespace {

// Clamping comes before the conversion, so 1.2 gives 255 instead of wrapping round; 0.5 gives
// 127.5, rounded to 128.
Uint8 byte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

SDL_Color sdlColor(Color c) {
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// Rotates a point about a centre by degrees (clockwise on a y-down screen).
SDL_FPoint rotated(float x, float y, SDL_FPoint centre, float degrees) {
    if (degrees == 0)
        return {x, y};
    // At 90 degrees a point 10 to the right of the centre lands 10 below it.
    float r = degrees * 3.14159265f / 180.0f, cs = std::cos(r), sn = std::sin(r);
    float dx = x - centre.x, dy = y - centre.y;
    return {centre.x + dx * cs - dy * sn, centre.y + dx * sn + dy * cs};
}

// Colour tints are baked into the cached textures; only alpha is modulated when drawing.
void fade(SDL_Texture* texture, Color c) {
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, byte(c.a));
}

// Packs red, green and blue as 0xRRGGBB for the cache lookups. Alpha is left out, so an item that
// fades asks for the same texture at each step.
std::uint32_t rgbOf(Color c) {
    return (std::uint32_t(byte(c.r)) << 16) | (std::uint32_t(byte(c.g)) << 8) | byte(c.b);
}

// A flat colour over the whole canvas: a scene's background, or the dim layer of a screen on top.
bool coversCanvas(const DrawItem& item) {
    // Alpha is not tested here: callers that need an opaque layer check it themselves. A rotated
    // or clipped solid does not count, as it may leave parts of the canvas bare.
    return item.kind == DrawItem::Kind::Solid && item.rotation == 0 && !item.clipped && item.rect.x <= 0 &&
           item.rect.y <= 0 && item.rect.x + item.rect.w >= referenceCanvas.w &&
           item.rect.y + item.rect.h >= referenceCanvas.h;
}

} // namespace

// The smaller ratio wins, so the whole canvas fits, and the space left over is split evenly. A
// canvas of 1000×500 in an output of 2000×1200 would get scale 2, offsetX 0 and offsetY 100.
Letterbox Letterbox::fit(float w, float h) {
    Letterbox box;
    box.scale = std::min(w / referenceCanvas.w, h / referenceCanvas.h);
    box.offsetX = (w - referenceCanvas.w * box.scale) / 2;
    box.offsetY = (h - referenceCanvas.h * box.scale) / 2;
    return box;
}

// The result keeps its fractions; each caller rounds in the way its shape needs.
SDL_FRect SdlCanvas::toPixels(const Rect& r) const {
    return {m_box.offsetX + r.x * m_box.scale, m_box.offsetY + r.y * m_box.scale, r.w * m_box.scale,
            r.h * m_box.scale};
}

void SdlCanvas::draw(const DrawList& list) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(m_renderer, &width, &height);
    m_box = Letterbox::fit(static_cast<float>(width), static_cast<float>(height));
    SDL_Color night = sdlColor(palette::color(palette::night));
    // A scene usually starts with an opaque full-canvas background: then only the bars need clearing.
    bool covered = !list.empty() && coversCanvas(list.front()) && list.front().color.a >= 1;
    if (!covered) {
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(m_renderer, night.r, night.g, night.b, 255);
        SDL_RenderClear(m_renderer);
    }
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    // The flags new in this frame are decoded together before drawing (the flag picker opens on 13).
    m_flagKeys.clear();
    for (const DrawItem& item : list)
        if (item.kind == DrawItem::Kind::Picture && item.sprite && item.sprite->artKey.starts_with("flag:"))
            m_flagKeys.push_back(item.sprite->artKey);
    if (m_flagKeys.size() > 1)
        m_cache.art().prepareFlags(m_flagKeys);
    const Rect* clip = nullptr;
    for (const DrawItem& item : list) {
        // True only when the clip has to change: for a clipped item when none is set or the
        // rectangle differs, for an unclipped one when one is still set. `clip` points into the
        // list, which stays unchanged during the loop.
        if (item.clipped ? !clip || !(*clip == item.clip) : clip != nullptr) {
            clip = item.clipped ? &item.clip : nullptr;
            setClip(clip);
        }
        switch (item.kind) {
        case DrawItem::Kind::Solid:
            solid(item);
            break;
        case DrawItem::Kind::Picture:
            picture(item);
            break;
        case DrawItem::Kind::Label:
            label(item);
            break;
        }
    }
    // A clip left by the last item would cut off the bars as well.
    if (clip)
        setClip(nullptr);
    bars(width, height, list);
    m_cache.endFrame();
}

void SdlCanvas::setClip(const Rect* clip) {
    if (!clip) {
        SDL_RenderSetClipRect(m_renderer, nullptr);
        return;
    }
    const SDL_FRect p = toPixels(*clip);
    // Both edges are rounded, not the width, so two areas that share an edge still meet after
    // rounding. From 10.4 with a width of 10.4 the edges are 10 and 21, giving 11 pixels; rounding
    // the width alone would give 10.
    const int x0 = static_cast<int>(std::lround(p.x)), y0 = static_cast<int>(std::lround(p.y));
    const SDL_Rect r{x0, y0, static_cast<int>(std::lround(p.x + p.w)) - x0,
                     static_cast<int>(std::lround(p.y + p.h)) - y0};
    SDL_RenderSetClipRect(m_renderer, &r);
}

void SdlCanvas::bars(int width, int height, const DrawList& list) {
    SDL_Color night = sdlColor(palette::color(palette::night));
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_renderer, night.r, night.g, night.b, 255);
    float right = m_box.offsetX + referenceCanvas.w * m_box.scale,
          bottom = m_box.offsetY + referenceCanvas.h * m_box.scale;
    // Left, right, top and bottom. The fit leaves space on one axis at most, so normally two of
    // them have no area.
    SDL_FRect rects[4] = {{0, 0, m_box.offsetX, static_cast<float>(height)},
                          {right, 0, width - right, static_cast<float>(height)},
                          {0, 0, static_cast<float>(width), m_box.offsetY},
                          {0, bottom, static_cast<float>(width), height - bottom}};
    int count = 0;
    // Packs the rectangles worth drawing to the front of the same array. count never runs ahead of
    // the element being read, so none is overwritten before its turn. Slivers under half a pixel,
    // such as float rounding leaves, are dropped.
    for (const SDL_FRect& r : rects)
        if (r.w >= 0.5f && r.h >= 0.5f)
            rects[count++] = r;
    if (count > 0)
        SDL_RenderFillRectsF(m_renderer, rects, count);
    // The dim layers below rely on blending, as do the items of the next frame.
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    if (count == 0)
        return;
    // A screen that dims the whole canvas dims the bars with it, blended the same way, so the bars
    // stay as much darker than the canvas's edge as without it and no lighter seam shows beside
    // the dimmed canvas. Only the layers above the last opaque one count: that one hides them.
    std::size_t first = 0;
    // For an opaque background, some items and a half-transparent cover, `first` ends at 1 and the
    // cover is blended over the bars. If the cover were opaque, `first` would point past it and
    // the bars would keep their plain colour.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (coversCanvas(list[i]) && list[i].color.a >= 1)
            first = i + 1;
    for (std::size_t i = first; i < list.size(); ++i) {
        if (!coversCanvas(list[i]))
            continue;
        SDL_Color c = sdlColor(list[i].color);
        SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectsF(m_renderer, rects, count);
    }
}

void SdlCanvas::solid(const DrawItem& item) {
    SDL_FRect d = toPixels(item.rect);
    SDL_Color c = sdlColor(item.color);
    if (item.rotation == 0) {
        // Opaque fills need no blending (much cheaper on the software renderer).
        if (c.a == 255)
            SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(m_renderer, &d);
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
        return;
    }
    SDL_FPoint centre{d.x + d.w / 2, d.y + d.h / 2};
    // A filled rectangle cannot be rotated by SDL, so the turned corners, clockwise from the top
    // left, form two triangles that share the diagonal 0-2.
    SDL_Vertex v[4];
    const float xs[4] = {d.x, d.x + d.w, d.x + d.w, d.x}, ys[4] = {d.y, d.y, d.y + d.h, d.y + d.h};
    for (int i = 0; i < 4; ++i)
        v[i] = {rotated(xs[i], ys[i], centre, item.rotation), c, {0, 0}};
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_renderer, nullptr, v, 4, indices, 6);
}

void SdlCanvas::picture(const DrawItem& item) {
    SDL_FRect d = toPixels(item.rect);
    if (item.preserveAspect && item.sprite->width > 0 && item.sprite->height > 0) {
        // Shrinks the rectangle to the sprite's proportions and centres it: a square sprite in
        // 200×100 becomes 100×100, moved 50 to the right.
        float aspect = static_cast<float>(item.sprite->width) / item.sprite->height;
        float w = std::min(d.w, d.h * aspect), h = w / aspect;
        d = {d.x + (d.w - w) / 2, d.y + (d.h - h) / 2, w, h};
    }
    int pw = static_cast<int>(std::lround(d.w)), ph = static_cast<int>(std::lround(d.h));
    // The texture is requested at the rounded size on screen, so that it can usually be copied
    // pixel for pixel.
    CachedTexture t = m_cache.sprite(item.sprite, pw, ph, m_box.scale, rgbOf(item.color));
    if (!t.texture)
        return;
    fade(t.texture, item.color);
    SDL_FPoint centre{d.x + d.w / 2, d.y + d.h / 2};
    if (item.type == Image::Type::Filled && item.fillMethod == Image::FillMethod::Radial360) {
        radial(item, t, d);
        return;
    }
    SDL_Rect source{0, 0, t.width, t.height};
    SDL_FRect dest = d;
    if (item.type == Image::Type::Filled && item.fillAmount < 1) {
        // Source and destination are cut by the same fraction, so the picture is uncovered and not
        // squeezed. A quarter from the right of a 100-pixel texture takes source x 75, width 25,
        // and starts at three quarters of the rectangle.
        float f = clamp01(item.fillAmount);
        if (item.fillMethod == Image::FillMethod::Horizontal) {
            source.w = static_cast<int>(std::lround(t.width * f));
            dest.w = d.w * f;
            if (item.fillOrigin == Image::OriginRight) {
                source.x = t.width - source.w;
                dest.x = d.x + d.w - dest.w;
            }
        } else {
            source.h = static_cast<int>(std::lround(t.height * f));
            dest.h = d.h * f;
            // Vertical fills grow from the bottom unless they start at the top.
            if (item.fillOrigin != Image::OriginTop) {
                source.y = t.height - source.h;
                dest.y = d.y + d.h - dest.h;
            }
        }
        if (source.w <= 0 || source.h <= 0)
            return;
    }
    // The core is copied without blending, so it must not be faded, and its pieces only line up
    // when texture and screen pixels match one to one with nothing cut off or turned. An opaque
    // width of 0 means there is no such core.
    if (item.rotation == 0 && item.color.a >= 1 && t.opaque.w > 0 && source.w == t.width &&
        source.h == t.height && std::lround(dest.w) == t.width && std::lround(dest.h) == t.height) {
        copyWithOpaqueCore(t, dest);
        return;
    }
    // The pivot is measured from dest's corner but stays the centre of the whole picture, so a
    // partly filled one turns about the same point. In the case of the right quarter of 100 pixels
    // it is 50 - 75 = -25.
    copy(t.texture, &source, dest, item.rotation, {centre.x - dest.x, centre.y - dest.y});
}

// Draws a pie-shaped part of the picture as a fan of triangles from its centre to points on its
// edge. A fill of 0 gives two equal edge points and thus a triangle without area.
void SdlCanvas::radial(const DrawItem& item, const CachedTexture& t, const SDL_FRect& d) {
    // Origins: 0 bottom, 1 right, 2 top, 3 left; angles clockwise on screen (y down).
    static constexpr float originAngle[4] = {90, 0, 270, 180};
    float start = originAngle[std::clamp(item.fillOrigin, 0, 3)];
    float sweep = 360 * clamp01(item.fillAmount) * (item.fillClockwise ? 1 : -1);
    // Points on the square's edge at the start, at every 45° step (corners and edge middles), at the end.
    std::vector<float> angles{start};
    float step = item.fillClockwise ? 45 : -45;
    // The first multiple of 45 strictly past the start, so the start is not listed twice. From 90
    // clockwise with a fill of 0.3 the end is 198 and the list is 90, 135, 180, 198. Without the
    // corner at 135 a straight line would cut it off.
    float next = item.fillClockwise ? std::floor(start / 45 + 1) * 45 : std::ceil(start / 45 - 1) * 45;
    for (float a = next; item.fillClockwise ? a < start + sweep : a > start + sweep; a += step)
        angles.push_back(a);
    angles.push_back(start + sweep);
    SDL_FPoint centre{d.x + d.w / 2, d.y + d.h / 2};
    // Geometry takes its tint from the vertices, not from the texture's colour mod.
    SDL_SetTextureColorMod(t.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t.texture, 255);
    SDL_Color c{255, 255, 255, byte(item.color.a)}; // the tint is in the texture already
    std::vector<SDL_Vertex> vertices;
    vertices.push_back({rotated(centre.x, centre.y, centre, item.rotation), c, {0.5f, 0.5f}});
    for (float a : angles) {
        float r = a * 3.14159265f / 180.0f;
        float dx = std::cos(r), dy = std::sin(r);
        // Stretches the direction until it touches the edge of the unit square. At 45 degrees dx,
        // dy and k are all about 0.707, which gives the corner (1, 1); at 90 degrees the result is
        // (0.5, 1), the bottom middle.
        float k = 0.5f / std::max(std::fabs(dx), std::fabs(dy));
        float u = 0.5f + dx * k, v = 0.5f + dy * k;
        // The same u and v place the point on screen and in the texture, so in a rectangle that is
        // not square the corners still match.
        vertices.push_back({rotated(d.x + u * d.w, d.y + v * d.h, centre, item.rotation), c, {u, v}});
    }
    std::vector<int> indices;
    // Vertex 0 is the centre; each pair of neighbouring edge points closes one triangle, so four
    // angles give three.
    for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i)
        indices.insert(indices.end(), {0, i, i + 1});
    SDL_RenderGeometry(m_renderer, t.texture, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

// A null source means the whole texture. The pivot is relative to dest's top left corner and is
// ignored without rotation.
void SdlCanvas::copy(SDL_Texture* texture, const SDL_Rect* source, const SDL_FRect& dest, float rotation,
                     SDL_FPoint pivot) {
    // The plain copy skips the software renderer's rotation path (an intermediate surface per draw).
    if (rotation == 0)
        SDL_RenderCopyF(m_renderer, texture, source, &dest);
    else
        SDL_RenderCopyExF(m_renderer, texture, source, &dest, rotation, &pivot, SDL_FLIP_NONE);
}

void SdlCanvas::copyWithOpaqueCore(const CachedTexture& t, const SDL_FRect& dest) {
    // Pixel-aligned pieces: the core without blending, the four borders around it with blending.
    float x = std::round(dest.x), y = std::round(dest.y);
    const SDL_Rect& c = t.opaque;
    // Top and bottom span the full width, left and right only the core's height, so no pixel is
    // blended twice. A 100×60 texture with a core of 80×40 at (10, 10) has bands of 100×10 above
    // and below and 10×40 at the sides.
    const SDL_Rect pieces[5] = {{0, 0, t.width, c.y},
                                {0, c.y + c.h, t.width, t.height - c.y - c.h},
                                {0, c.y, c.x, c.h},
                                {c.x + c.w, c.y, t.width - c.x - c.w, c.h},
                                c};
    for (int i = 0; i < 5; ++i) {
        const SDL_Rect& p = pieces[i];
        if (p.w <= 0 || p.h <= 0)
            continue;
        SDL_SetTextureBlendMode(t.texture, i == 4 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_FRect d{x + p.x, y + p.y, static_cast<float>(p.w), static_cast<float>(p.h)};
        SDL_RenderCopyF(m_renderer, t.texture, &p, &d);
    }
    // The texture stays in the cache, and other draws of it expect blending.
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
}

void SdlCanvas::label(const DrawItem& item) {
    SDL_FRect d = toPixels(item.rect);
    int pixelSize = static_cast<int>(std::lround(item.fontSize * m_box.scale));
    if (pixelSize < 2)
        return;
    Vec2 anchor = anchorFraction(item.alignment);
    int align = anchor.x < 0.25f ? 0 : anchor.x > 0.75f ? 2 : 1;
    // 0 stands for no limit in both values, so a rectangle narrower than one pixel is raised to 1
    // and does not turn the limit off. Wrapping takes precedence: the ellipsis width is set only
    // for unwrapped text.
    int wrap = item.wrap ? std::max(1, static_cast<int>(d.w)) : 0;
    int fit = !item.wrap && item.ellipsis ? std::max(1, static_cast<int>(d.w)) : 0;
    CachedTexture t = m_cache.text(item.text, pixelSize, wrap, align, rgbOf(item.color), fit);
    if (!t.texture)
        return;
    fade(t.texture, item.color);
    // The anchor shares out the spare room. Text larger than the rectangle makes that room
    // negative and spills by the same rule: 140 pixels centred in 100 start 20 to the left.
    SDL_FRect dest{d.x + (d.w - t.width) * anchor.x, d.y + (d.h - t.height) * anchor.y,
                   static_cast<float>(t.width), static_cast<float>(t.height)};
    // Whole pixels keep the glyphs sharp, since the texture is copied at its own size.
    dest.x = std::round(dest.x);
    dest.y = std::round(dest.y);
    // The text turns about the centre of its rectangle, not about its own, so its alignment holds
    // under rotation.
    copy(t.texture, nullptr, dest, item.rotation, {d.x + d.w / 2 - dest.x, d.y + d.h / 2 - dest.y});
}

} // namespace platform::sdl
