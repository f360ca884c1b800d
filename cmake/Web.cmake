# The web build's libraries and link settings (included by the top-level CMakeLists.txt when the
# compiler is emscripten). scripts/web-deps builds the libraries into ZV_WEB_PREFIX; scripts/build web
# passes it on. Nothing here is downloaded: emscripten's ports stay unused.
set(ZV_WEB_PREFIX "$ENV{ZV_WEB_PREFIX}" CACHE PATH "The web libraries (scripts/web-deps prints it)")
if(NOT EXISTS "${ZV_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "no web libraries in '${ZV_WEB_PREFIX}': run scripts/web-deps (scripts/build web does)")
endif()

# libjpeg-turbo's TurboJPEG API, under the name the desktop's pkg-config gives it.
add_library(PkgConfig::TURBOJPEG INTERFACE IMPORTED)
set_target_properties(PkgConfig::TURBOJPEG PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ZV_WEB_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES "${ZV_WEB_PREFIX}/lib/libturbojpeg.a")

# The page runs on the browser's main thread: no worker threads (so no cross-origin isolation), the
# frame loop handed to the browser (emscripten_set_main_loop), memory that grows as needed.
add_link_options(-sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sUSE_SDL=0)

# The static SDL_ttf and SDL_image name their targets "-static"; the desktop's shared ones do not.
foreach(lib SDL2_ttf SDL2_image)
  if(NOT TARGET ${lib}::${lib} AND TARGET ${lib}::${lib}-static)
    add_library(${lib}::${lib} ALIAS ${lib}::${lib}-static)
  endif()
endforeach()

# emscripten 3.1.6's libc++ has the coroutine library only as <experimental/coroutine>
# (platform/engine/Coroutine.h); clang 14 warns that it uses those traits.
add_compile_options(-Wno-deprecated-experimental-coroutine)

