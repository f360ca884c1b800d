#pragma once
// Turns a sprite into pixels at a requested size: SVG art is rasterised at exactly that size
// (SDL2_image's SVG loader; large stretchable pictures at their borders, their middle repeated),
// flags are decoded once from the package (after the PNG structure
// check) into 128×96 thumbnails, emoji are rendered once from the colour font; both are then
// resampled to the size asked for. Sprites that carry their own pixels are resampled too.
//
// Thread safety: main thread only. prepareFlags decodes on short-lived threads of its own, which
// touch only their own files and surfaces, and joins them before it returns.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/sdl/Fonts.h"
#include "platform/backends/sdl/SdlHandles.h"
#include "platform/ui/Sprite.h"

namespace platform::sdl {

class ArtRasterizer {
  public:
    explicit ArtRasterizer(Fonts& fonts) : m_fonts(fonts) {}
    // An RGBA32 surface of exactly width×height, or null (and one log line per key) when the
    // sprite has no pixels to give. pixelsPerRef sizes the corners of stretchable art.
    Surface rasterize(const Sprite& sprite, int width, int height, float pixelsPerRef);
    // Decodes the flags among the art keys ("flag:<path>") that have no thumbnail yet, several at
    // once on up to four threads: a frame that shows many new flags (the flag picker's first, 13
    // of about 1.6 ms each) then waits for the slowest few rather than for all in a row. Failures
    // are logged here as when a flag is decoded on its own. Other keys are ignored.
    void prepareFlags(const std::vector<std::string_view>& artKeys);
    // Bytes held by decoded thumbnails and emoji.
    std::size_t baseBytes() const;

  private:
    Surface svg(const std::string& name, int width, int height, float pixelsPerRef);
    Surface svgAtSize(const std::string& name, int width, int height, float pixelsPerRef);
    const SDL_Surface* flagThumbnail(const std::string& path);
    const SDL_Surface* storeFlag(const std::string& path, Surface thumbnail, const std::string& error);
    const SDL_Surface* emoji(const std::string& text);
    Surface resampled(const SDL_Surface* source, int width, int height);
    void logOnce(const std::string& key, const std::string& line);

    Fonts& m_fonts;
    std::map<std::string, Surface, std::less<>> m_bases; // thumbnails and emoji by key; null = failed
    std::map<std::string, bool> m_logged;
};

// A width×height RGBA32 picture made from `small` (RGBA32, at most that size) whose columns between
// the first and the last `borderX` are alike (likewise its rows and `borderY`): the borders are
// copied, the middle repeated. A side of `small` equal to the target is copied as it is. Null when
// `small` cannot be stretched so.
Surface stretchedFrom(const SDL_Surface* small, int width, int height, int borderX, int borderY);

// Reads a PNG file after checking its structure; null and `error` set when it is unfit.
Surface loadCheckedPng(const std::string& path, std::string& error);

} // namespace platform::sdl
