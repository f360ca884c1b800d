# The layering rule, enforced by the compiler: game code (core/ board/ duel/ economy/ social/ menus/
# scenes/) sees only platform/ interfaces, never SDL, Asio, SQLite or another real library, and never
# an implementation behind a platform interface.
#
# Every include is rooted at the repository and the system's headers sit on the compiler's default
# path, so an include path alone cannot hide them. Instead each game target gets, ahead of every
# other include path, a folder of stand-in headers: one for each forbidden header, of the same name,
# whose only line stops the compile and says what to include instead. A correct game file never
# opens one of them, so they cost nothing.
#
#   zv_game_library(<target>)   marks a target as game code (call it once, after add_library)
#   zv_layer_probes()           adds the ctest cases that prove the rule (label `layers`)

set(ZV_FORBIDDEN_DIR ${CMAKE_BINARY_DIR}/forbidden-includes)

# Writes a stand-in for every file matched by `patterns` (globs relative to `root`).
function(zv_forbid root advice)
  foreach(pattern ${ARGN})
    file(GLOB_RECURSE headers RELATIVE ${root} ${root}/${pattern})
    foreach(header ${headers})
      set(stub ${ZV_FORBIDDEN_DIR}/${header})
      if(NOT EXISTS ${stub})
        file(WRITE ${stub} "#error \"game code must not include ${header}: ${advice}\"\n")
      endif()
    endforeach()
  endforeach()
endfunction()

# Real libraries, found on the system path.
zv_forbid(/usr/include "draw, play and read input through platform/engine, platform/ui and platform/audio"
  SDL2/*.h)
zv_forbid(/usr/include "talk to the room service through platform/room/RoomClient.h"
  boost/asio.hpp boost/asio/*.hpp boost/beast.hpp boost/beast/*.hpp hiredis/*.h)
zv_forbid(/usr/include "store values through platform/prefs/Prefs.h" sqlite3.h sqlite3ext.h)
zv_forbid(/usr/include "simulate through platform/physics (PhysicsBody, Trigger)" box2d/*.h)
zv_forbid(/usr/include "fetch and decode through the web and codec services (platform::Services)"
  curl/*.h turbojpeg.h openssl/*.h)
if(CMAKE_LIBRARY_ARCHITECTURE)
  # Debian keeps libcurl's headers and some of OpenSSL's in the multiarch folder.
  zv_forbid(/usr/include/${CMAKE_LIBRARY_ARCHITECTURE} "fetch through the web service (platform::Services)"
    curl/*.h openssl/*.h)
endif()
# Implementations behind the platform interfaces, and the programs above them.
zv_forbid(${CMAKE_SOURCE_DIR} "use the interface it implements (platform/prefs/Prefs.h)"
  platform/prefs/SqlitePrefs.h platform/prefs/BrowserPrefs.h)
zv_forbid(${CMAKE_SOURCE_DIR} "use platform/audio/AudioDevice.h" platform/audio/SdlAudioDevice.h)
zv_forbid(${CMAKE_SOURCE_DIR} "backends are chosen by app/; use platform/render/RenderBackend.h"
  platform/backends/*.h)
zv_forbid(${CMAKE_SOURCE_DIR} "the room service is reached through platform/room/RoomClient.h"
  nexo/server/*.h nexo/client/*.h platform/room/NexoRoomClient.h platform/room/RoomServiceLauncher.h)
zv_forbid(${CMAKE_SOURCE_DIR} "use platform/web/WebClient.h through platform::Services"
  platform/web/CurlWebClient.h platform/web/CurlLibrary.h)
zv_forbid(${CMAKE_SOURCE_DIR} "use platform/geoip/GeoIpService.h through platform::Services"
  platform/geoip/HttpGeoIpService.h)
zv_forbid(${CMAKE_SOURCE_DIR} "use platform/codec/ImageCodec.h through platform::Services"
  platform/codec/SdlImageCodec.h)
zv_forbid(${CMAKE_SOURCE_DIR} "use platform/social/SocialSdk.h through platform::Services"
  platform/social/OfflineSocialSdk.h platform/social/HttpSocialSdk.h)
zv_forbid(${CMAKE_SOURCE_DIR} "use platform/ads/AdsSdk.h through platform::Services"
  platform/ads/HouseAdsSdk.h)
zv_forbid(${CMAKE_SOURCE_DIR} "app/ sits above the game" app/*.h)

# The same rule for links. With static libraries a target's links, private ones included, reach the
# link of every target above it: a game library that linked an implementation would carry it (and
# its real libraries) into the game's link even though no game file includes it. None of these may
# be reached from a game target, directly or through the targets it links.
set(ZV_FORBIDDEN_LINKS
  zv_room zv_room_nexo nexo_client nexo_server nexo_server_core nexo_server_redis zv_prefs_sqlite zv_prefs_browser zv_audio_sdl
  zv_backends zv_web_curl zv_geoip_http zv_codec_sdl zv_social_backends zv_ads_backends
  SQLite::SQLite3 CURL::libcurl OpenSSL::SSL OpenSSL::Crypto PkgConfig::HIREDIS PkgConfig::TURBOJPEG)
set(ZV_FORBIDDEN_LINK_PATTERNS "^SDL2" "^Boost::")

function(zv_game_library target)
  target_include_directories(${target} BEFORE PRIVATE ${ZV_FORBIDDEN_DIR})
  set_property(GLOBAL APPEND PROPERTY ZV_GAME_TARGETS ${target})
endfunction()

# One probe per game target and forbidden header: a one-line source compiled as that target's own
# files are (its include paths, the stand-ins first). Each must fail with the stand-in's message;
# one probe per target with the interfaces game code uses must compile.
set(ZV_FORBIDDEN_PROBES
  "<sqlite3.h>" "<boost/asio.hpp>" "<boost/beast/websocket.hpp>" "<SDL2/SDL.h>" "<SDL2/SDL_image.h>"
  "<curl/curl.h>" "<turbojpeg.h>" "\"nexo/server/Room.h\"" "\"nexo/client/Client.h\"" "\"platform/prefs/SqlitePrefs.h\""
  "\"platform/backends/sdl/SdlCanvas.h\"" "\"platform/audio/SdlAudioDevice.h\"" "\"app/Driver.h\""
  "\"platform/web/CurlWebClient.h\"" "\"platform/codec/SdlImageCodec.h\"" "\"platform/geoip/HttpGeoIpService.h\"" "<box2d/box2d.h>"
  "\"platform/social/OfflineSocialSdk.h\"" "\"platform/ads/HouseAdsSdk.h\"")
set(ZV_ALLOWED_PROBE
  "\"platform/engine/Engine.h\"" "\"platform/ui/Button.h\"" "\"platform/prefs/Prefs.h\""
  "\"platform/audio/AudioDevice.h\"" "\"platform/render/ArtCatalog.h\"" "\"platform/room/RoomClient.h\""
  "\"platform/web/WebClient.h\"" "\"platform/codec/ImageCodec.h\"" "\"platform/codec/Base64.h\""
  "\"platform/social/SocialSdk.h\"" "\"platform/ads/AdsSdk.h\"" "\"platform/geoip/GeoIpService.h\"")

# The compiler flags of a target's own files, as a response file for the compiler's `@file`: its
# include directories (with those its links bring), definitions and options, evaluated when the build
# system is generated. A probe compiled with them sees exactly what a file of the target sees, so a game
# target that lost its stand-ins fails its probes.
function(zv_layer_probe_flags target out)
  set(rsp ${CMAKE_BINARY_DIR}/layer-probes/${target}.rsp)
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(options "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>")
  set(lines "$<$<BOOL:${includes}>:-I$<JOIN:${includes},\n-I>>" "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>>"
    "$<JOIN:${options},\n>")
  string(JOIN "\n" content ${lines})
  file(GENERATE OUTPUT ${rsp} CONTENT "${content}\n")
  set(${out} ${rsp} PARENT_SCOPE)
endfunction()

# Each probe is one compile of its own (syntax only), run by ctest: no build of the tree, no lock, so
# the probes run side by side with each other and with every other test.
function(zv_layer_probe target rsp name expect_failure)
  set(source ${CMAKE_BINARY_DIR}/layer-probes/${name}.cpp)
  set(text "// Layer probe: compiled like a file of ${target}.\n")
  foreach(header ${ARGN})
    string(APPEND text "#include ${header}\n")
  endforeach()
  file(WRITE ${source} "${text}")
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  add_test(NAME Layers.${name}
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} -std=c++${CMAKE_CXX_STANDARD} @${rsp} -fsyntax-only ${source})
  set_tests_properties(Layers.${name} PROPERTIES LABELS layers RESOURCE_GROUPS "cores:4" TIMEOUT 120)
  if(expect_failure)
    # Passing needs the stand-in's own message: a probe failing for any other reason fails.
    set_tests_properties(Layers.${name} PROPERTIES PASS_REGULAR_EXPRESSION "game code must not include")
  endif()
endfunction()

# Every library target of a game folder must be a game target, and every game folder must have one:
# a folder that stops calling zv_game_library() stops the configure instead of losing its probes.
function(zv_check_game_folders)
  get_property(registered GLOBAL PROPERTY ZV_GAME_TARGETS)
  foreach(folder ${ARGN})
    set(dir ${CMAKE_SOURCE_DIR}/${folder})
    if(NOT EXISTS ${dir}/CMakeLists.txt OR folder IN_LIST ZV_SKIP_DIRS)
      continue()
    endif()
    set(pending ${dir})
    set(found 0)
    while(pending)
      list(POP_FRONT pending current)
      get_property(children DIRECTORY ${current} PROPERTY SUBDIRECTORIES)
      list(APPEND pending ${children})
      get_property(targets DIRECTORY ${current} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "_LIBRARY$")
          continue()
        endif()
        if(NOT target IN_LIST registered)
          message(FATAL_ERROR "${target} in ${folder}/ is game code: call zv_game_library(${target}) after its add_library")
        endif()
        math(EXPR found "${found} + 1")
      endforeach()
    endwhile()
    if(found EQUAL 0)
      message(FATAL_ERROR "${folder}/ registers no game target: call zv_game_library() on its library")
    endif()
  endforeach()
endfunction()

# Every target `target` reaches through its links, each with the chain that reaches it, as
# "name<TAB>a -> b -> name" entries in `out`. A target's own links are LINK_LIBRARIES (private ones
# too); those of what it links are INTERFACE_LINK_LIBRARIES, where CMake keeps the private links of
# a static library as $<LINK_ONLY:…>.
function(zv_link_closure target out)
  set(found "")
  set(seen ${target})
  set(queue ${target})
  string(MAKE_C_IDENTIFIER "${target}" slug)
  set(chain_${slug} ${target})
  while(queue)
    list(POP_FRONT queue item)
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(real ${item} ALIASED_TARGET)
    if(NOT real)
      set(real ${item})
    endif()
    if(item STREQUAL target)
      get_target_property(links ${real} LINK_LIBRARIES)
    else()
      get_target_property(links ${real} INTERFACE_LINK_LIBRARIES)
    endif()
    if(NOT links)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${item}" item_slug)
    foreach(link ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "^\\$<" OR link IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${link})
      string(MAKE_C_IDENTIFIER "${link}" slug)
      set(chain_${slug} "${chain_${item_slug}} -> ${link}")
      list(APPEND found "${link}\t${chain_${slug}}")
      list(APPEND queue ${link})
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# One case per game target: it passes when the target reaches none of ZV_FORBIDDEN_LINKS, and fails
# naming each one it reaches and the chain of links that brings it in.
function(zv_link_probe target)
  zv_link_closure(${target} reached)
  set(report "")
  foreach(entry ${reached})
    string(REPLACE "\t" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 chain)
    set(forbidden FALSE)
    if(name IN_LIST ZV_FORBIDDEN_LINKS)
      set(forbidden TRUE)
    endif()
    foreach(pattern ${ZV_FORBIDDEN_LINK_PATTERNS})
      if(name MATCHES "${pattern}")
        set(forbidden TRUE)
      endif()
    endforeach()
    if(forbidden)
      string(APPEND report "game code must not link ${name}: ${chain}. ")
    endif()
  endforeach()
  if(report STREQUAL "")
    set(report "${target} links interfaces only")
  endif()
  add_test(NAME Layers.links_${target} COMMAND ${CMAKE_COMMAND} -E echo "${report}")
  set_tests_properties(Layers.links_${target} PROPERTIES FAIL_REGULAR_EXPRESSION "must not link" LABELS layers
    RESOURCE_GROUPS "cores:1")
endfunction()

function(zv_layer_probes)
  zv_check_game_folders(core board duel economy social menus scenes)
  get_property(targets GLOBAL PROPERTY ZV_GAME_TARGETS)
  foreach(target ${targets})
    zv_link_probe(${target})
    zv_layer_probe_flags(${target} rsp)
    foreach(header ${ZV_FORBIDDEN_PROBES})
      string(MAKE_C_IDENTIFIER "${header}" slug)
      string(REGEX REPLACE "^_+|_+$" "" slug "${slug}")
      zv_layer_probe(${target} ${rsp} probe_${target}_refuses_${slug} TRUE ${header})
    endforeach()
    zv_layer_probe(${target} ${rsp} probe_${target}_allowed FALSE ${ZV_ALLOWED_PROBE})
  endforeach()
endfunction()
