/*
 * Produces a surface of a requested size from a sprite, choosing the source by the prefix of its
 * art key and falling back to the sprite's own pixels when no prefix matches. SVG art is drawn
 * afresh on each call, while flags and emoji are kept as base surfaces in m_bases and only
 * resampled per request. A failed base is stored as null, so it is neither tried nor logged again.
 * prepareFlags fills the same map ahead of drawing; its threads only decode, and the map is
 * touched by the calling thread alone.
 */
#include "platform/backends/sdl/ArtRasterizer.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/codec/ImageCheck.h"
#include "platform/engine/Log.h"
#include "platform/engine/Threads.h"
#include "platform/render/ArtSvg.h"
#include "platform/render/Flags.h"
#include "platform/render/Resample.h"

namespace platform::sdl {

Surface loadCheckedPng(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto checked = checkPngStructure(bytes.data(), bytes.size()); !checked.ok()) {
        error = path + ": " + checked.message();
        return nullptr;
    }
    // The decoder reads straight from `bytes`, which therefore has to outlive this call. The 1
    // makes SDL_image close the memory source itself, on failure too.
    Surface decoded(
        IMG_LoadTyped_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, "PNG"));
    if (!decoded) {
        error = path + ": " + IMG_GetError();
        return nullptr;
    }
    return toRgba(std::move(decoded));
}

namespace {

// Reads the source as four bytes per pixel in RGBA order, so callers convert first. The resampled
// rows are tightly packed while an SDL surface may pad its rows, hence the copy row by row: at
// width 10, row 3 starts at byte 120 of `pixels` but at 3 * pitch in the surface.
Surface resampledCopy(const SDL_Surface* source, int width, int height) {
    Surface out = makeRgbaSurface(width, height);
    if (!out)
        return nullptr;
    auto pixels = resampleRgba(static_cast<const std::uint8_t*>(source->pixels), source->w, source->h,
                               source->pitch, width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(out->pixels) + y * out->pitch,
                    &pixels[static_cast<std::size_t>(y) * width * 4], static_cast<std::size_t>(width) * 4);
    return out;
}

// A null thumbnail with an empty error means the file was decoded but converting or scaling it
// gave nothing; storeFlag words its log line by that.
struct DecodedFlag {
    Surface thumbnail;
    std::string error;
};

// Touches nothing but its file and its own surfaces, so that several can run at once.
DecodedFlag decodeFlag(const std::string& path) {
    DecodedFlag decoded;
    Surface full = loadCheckedPng(path, decoded.error);
    if (full)
        decoded.thumbnail = resampledCopy(full.get(), flagThumbWidth, flagThumbHeight);
    return decoded;
}

constexpr std::string_view flagPrefix = "flag:";

} // namespace

// Looking up a new key creates it as false, so the first call for a key logs and later ones stay
// silent.
void ArtRasterizer::logOnce(const std::string& key, const std::string& line) {
    if (!m_logged[key]) {
        m_logged[key] = true;
        debugLog(line);
    }
}

Surface ArtRasterizer::rasterize(const Sprite& sprite, int width, int height, float ppr) {
    if (width <= 0 || height <= 0)
        return nullptr;
    const std::string& key = sprite.artKey;
    if (key.rfind("svg:", 0) == 0)
        return svg(key.substr(4), width, height, ppr);
    if (key.rfind("flag:", 0) == 0) {
        const SDL_Surface* thumb = flagThumbnail(key.substr(5));
        return thumb ? resampled(thumb, width, height) : nullptr;
    }
    // The key may carry a drawn fallback after a bar. For "emoji:A|svg:star" `rest` is
    // "A|svg:star" and bar is 1, so "A" is tried in the font and, failing that, the art "star"
    // (from index 6) is rasterised. Without a bar the whole rest is the emoji text.
    if (key.rfind("emoji:", 0) == 0) {
        std::string rest = key.substr(6);
        std::size_t bar = rest.find('|');
        const SDL_Surface* glyph = emoji(rest.substr(0, bar));
        if (glyph)
            return resampled(glyph, width, height);
        if (bar != std::string::npos && rest.compare(bar + 1, 4, "svg:") == 0)
            return svg(rest.substr(bar + 5), width, height, ppr);
        return nullptr;
    }
    // The buffer must hold at least width * height * 4 bytes, 512 for a 16×8 sprite, because the
    // resampler is told the rows are packed at width * 4; a shorter one is never read.
    if (sprite.pixels &&
        sprite.pixels->size() >= static_cast<std::size_t>(sprite.width) * sprite.height * 4) {
        auto pixels =
            resampleRgba(sprite.pixels->data(), sprite.width, sprite.height, sprite.width * 4, width, height);
        Surface out = makeRgbaSurface(width, height);
        if (out)
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<std::uint8_t*>(out->pixels) + y * out->pitch,
                            &pixels[static_cast<std::size_t>(y) * width * 4],
                            static_cast<std::size_t>(width) * 4);
        return out;
    }
    logOnce(sprite.name,
            "render: sprite \"" + sprite.name + "\" has no pixels and no art key \"" + key + "\"");
    return nullptr;
}

namespace {

// Columns (or rows) kept between the two borders of a stretchable picture when it is rasterised small.
constexpr int stretchMiddle = 8;

// One row of `out` from row `sy` of `small`: its borders as they are, the middle filled with the
// small picture's middle pixel.
void stretchRow(const SDL_Surface* small, int sy, std::uint32_t* out, int width, int borderX) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(small->pixels) +
                                                            static_cast<std::size_t>(sy) * small->pitch);
    // This side was not shortened, so borderX plays no part and may even exceed half the width.
    if (small->w == width) {
        std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
        return;
    }
    std::memcpy(out, in, static_cast<std::size_t>(borderX) * 4);
    // With a border of 20, a 48-pixel row stretched to 200 keeps pixels 0 to 19, repeats pixel 24
    // over 20 to 179, and ends with its own pixels 28 to 47.
    std::fill(out + borderX, out + width - borderX, in[small->w / 2]);
    std::memcpy(out + width - borderX, in + small->w - borderX, static_cast<std::size_t>(borderX) * 4);
}

} // namespace

Surface stretchedFrom(const SDL_Surface* small, int width, int height, int borderX, int borderY) {
    // A side that has to grow needs at least one pixel between its borders to repeat: a border of
    // 20 fits a 48-pixel side, one of 24 does not. The format test matters because pixels are
    // moved as whole 32-bit values.
    if (!small || small->format->format != SDL_PIXELFORMAT_RGBA32 || small->w > width || small->h > height ||
        (small->w < width && 2 * borderX >= small->w) || (small->h < height && 2 * borderY >= small->h))
        return nullptr;
    Surface out = makeRgbaSurface(width, height);
    if (!out)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        // Picks the source row. From 48 to 200 rows with a border of 20, row 5 comes from 5, row
        // 100 from the middle row 24, and row 180, the first of the bottom border, from 180 - 152
        // = 28.
        int sy = small->h == height      ? y
                 : y < borderY           ? y
                 : y >= height - borderY ? y - (height - small->h)
                                         : small->h / 2;
        stretchRow(small, sy,
                   reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out->pixels) +
                                                    static_cast<std::size_t>(y) * out->pitch),
                   width, borderX);
    }
    return out;
}

Surface ArtRasterizer::svg(const std::string& name, int width, int height, float ppr) {
    // Large stretchable pictures are rasterised at their borders plus a few pixels and their
    // alike middle repeated: the SVG rasteriser's cost grows with the area it covers.
    ArtStretch stretch = artStretch(name, width, height, ppr);
    // A border of 0 leaves that side at full length. With a border of 20, a width of 200 is
    // rasterised at 48, while a width of 40 is below 48 and stays 40.
    int smallWidth = stretch.borderX > 0 ? std::min(width, 2 * stretch.borderX + stretchMiddle) : width;
    int smallHeight = stretch.borderY > 0 ? std::min(height, 2 * stretch.borderY + stretchMiddle) : height;
    if (smallWidth < width || smallHeight < height) {
        Surface small = svgAtSize(name, smallWidth, smallHeight, ppr);
        return small ? stretchedFrom(small.get(), width, height, stretch.borderX, stretch.borderY) : nullptr;
    }
    return svgAtSize(name, width, height, ppr);
}

Surface ArtRasterizer::svgAtSize(const std::string& name, int width, int height, float ppr) {
    std::string document = artSvg(name, width, height, ppr);
    if (document.empty()) {
        logOnce(name, "render: no art named \"" + name + "\"");
        return nullptr;
    }
    // IMG_LoadSizedSVG_RW, unlike the other loaders, never closes its source: close it here.
    SDL_RWops* source = SDL_RWFromConstMem(document.data(), static_cast<int>(document.size()));
    Surface surface(IMG_LoadSizedSVG_RW(source, width, height));
    SDL_RWclose(source);
    if (!surface) {
        logOnce(name, "render: cannot rasterise \"" + name + "\": " + IMG_GetError());
        return nullptr;
    }
    surface = toRgba(std::move(surface));
    // Callers count on the exact size: stretchedFrom, for one, compares the small picture's sides
    // with the target. The loader may return a slightly different size, which is evened out here.
    if (surface && (surface->w != width || surface->h != height))
        return resampled(surface.get(), width, height);
    return surface;
}

const SDL_Surface* ArtRasterizer::flagThumbnail(const std::string& path) {
    auto it = m_bases.find(path);
    // A stored null is a hit as well: the flag failed earlier and is not decoded again.
    if (it != m_bases.end())
        return it->second.get();
    DecodedFlag decoded = decodeFlag(path);
    return storeFlag(path, std::move(decoded.thumbnail), decoded.error);
}

// Takes over the thumbnail, null included, and returns a pointer that m_bases owns. It stays valid
// as more entries are added, because std::map does not move its elements.
const SDL_Surface* ArtRasterizer::storeFlag(const std::string& path, Surface thumbnail,
                                            const std::string& error) {
    if (!thumbnail)
        debugLog("flags: " + (error.empty() ? path + ": cannot scale" : error) + "; the flag is not shown");
    return m_bases.emplace(path, std::move(thumbnail)).first->second.get();
}

void ArtRasterizer::prepareFlags(const std::vector<std::string_view>& artKeys) {
    // Owned copies of the paths, which the threads read. A path is listed once even when several
    // items show the same flag, so no file is decoded twice.
    std::vector<std::string> missing;
    for (std::string_view key : artKeys) {
        if (key.substr(0, flagPrefix.size()) != flagPrefix)
            continue;
        std::string_view path = key.substr(flagPrefix.size());
        if (!m_bases.contains(path) && std::find(missing.begin(), missing.end(), path) == missing.end())
            missing.emplace_back(path);
    }
    if (missing.size() < 2)
        return; // one alone is decoded when it is drawn
    // SDL_image readies its PNG decoder on first use; done here, the threads only see it ready.
    IMG_Init(IMG_INIT_PNG);
    // Sized before the threads start and never resized; each element is written by the one thread
    // that drew its index, so no lock is needed.
    std::vector<DecodedFlag> decoded(missing.size());
    std::atomic<std::size_t> next{0};
    // Each next++ hands out an index once. With three paths the threads draw 0, 1 and 2 between
    // them, and each stops at its first index of 3 or more.
    auto work = [&] {
        for (std::size_t i = next++; i < missing.size(); i = next++)
            decoded[i] = decodeFlag(missing[i]);
    };
    // The calling thread counts as one of these. Thirteen flags on eight cores give 4, that is
    // three helpers and the caller; hardware_concurrency may return 0 when unknown, which is
    // raised to 1.
    std::size_t threads =
        !hasWorkerThreads
            ? 1
            : std::min<std::size_t>({missing.size(), 4, std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    // Only after the joins are the results complete. Storing and logging happen here, on the
    // calling thread, since m_bases has no lock.
    for (std::size_t i = 0; i < missing.size(); ++i)
        storeFlag(missing[i], std::move(decoded[i].thumbnail), decoded[i].error);
}

// Emoji share m_bases with the flags, which are stored under their bare path; the prefix keeps the
// two apart. A missing font or a refused glyph leaves a null entry, and rasterize then turns to
// the fallback in the key.
const SDL_Surface* ArtRasterizer::emoji(const std::string& text) {
    std::string key = "emoji:" + text;
    auto it = m_bases.find(key);
    if (it != m_bases.end())
        return it->second.get();
    Surface square;
    if (TTF_Font* font = m_fonts.emoji()) {
        Surface glyph(TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255}));
        glyph = toRgba(std::move(glyph));
        // A sequence the font cannot join renders as several glyphs side by side: use the drawn
        // fallback rather than a squashed pair.
        if (glyph && glyph->w > 0 && glyph->w < glyph->h * 3 / 2) {
            // The test above lets a 136×128 glyph through (136 < 192) and refuses a pair 272 wide.
            // The glyph is centred on a square so that scaling to a square size does not distort
            // it: here the side is 136 and the glyph sits 4 pixels down.
            int side = std::max(glyph->w, glyph->h);
            square = makeRgbaSurface(side, side);
            SDL_Rect at{(side - glyph->w) / 2, (side - glyph->h) / 2, glyph->w, glyph->h};
            // Copies colour and alpha as they are; blending would mix the half-transparent edge
            // pixels with the square's own.
            SDL_SetSurfaceBlendMode(glyph.get(), SDL_BLENDMODE_NONE);
            SDL_BlitSurface(glyph.get(), nullptr, square.get(), &at);
        }
    }
    return m_bases.emplace(key, std::move(square)).first->second.get();
}

Surface ArtRasterizer::resampled(const SDL_Surface* source, int width, int height) {
    return resampledCopy(source, width, height);
}

// Counts pitch times height, so row padding is included; failed entries hold no surface and add
// nothing.
std::size_t ArtRasterizer::baseBytes() const {
    std::size_t bytes = 0;
    for (const auto& [key, surface] : m_bases)
        if (surface)
            bytes += static_cast<std::size_t>(surface->pitch) * surface->h;
    return bytes;
}

} // namespace platform::sdl
