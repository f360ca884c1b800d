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
  platform/prefs/SqlitePrefs.h)
zv_forbid(${CMAKE_SOURCE_DIR} "use platform/audio/AudioDevice.h" platform/audio/SdlAudioDevice.h)
zv_forbid(${CMAKE_SOURCE_DIR} "backends are chosen by app/; use platform/render/RenderBackend.h"
  platform/backends/*.h)
zv_forbid(${CMAKE_SOURCE_DIR} "the room service is reached through platform/room/RoomClient.h"
  nexo/server/*.h nexo/client/Transport.h platform/room/NexoRoomClient.h platform/room/RoomServiceLauncher.h)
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

function(zv_game_library target)
  target_include_directories(${target} BEFORE PRIVATE ${ZV_FORBIDDEN_DIR})
  set_property(GLOBAL APPEND PROPERTY ZV_GAME_TARGETS ${target})
endfunction()

# One probe per game target and forbidden header: a one-line source compiled as that target's own
# files are (its include paths, the stand-ins first). Each must fail with the stand-in's message;
# one probe per target with the interfaces game code uses must compile.
set(ZV_FORBIDDEN_PROBES
  "<sqlite3.h>" "<boost/asio.hpp>" "<boost/beast/websocket.hpp>" "<SDL2/SDL.h>" "<SDL2/SDL_image.h>"
  "<curl/curl.h>" "<turbojpeg.h>" "\"nexo/server/Room.h\"" "\"platform/prefs/SqlitePrefs.h\""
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

function(zv_layer_probes)
  zv_check_game_folders(core board duel economy social menus scenes)
  get_property(targets GLOBAL PROPERTY ZV_GAME_TARGETS)
  foreach(target ${targets})
    zv_layer_probe_flags(${target} rsp)
    foreach(header ${ZV_FORBIDDEN_PROBES})
      string(MAKE_C_IDENTIFIER "${header}" slug)
      string(REGEX REPLACE "^_+|_+$" "" slug "${slug}")
      zv_layer_probe(${target} ${rsp} probe_${target}_refuses_${slug} TRUE ${header})
    endforeach()
    zv_layer_probe(${target} ${rsp} probe_${target}_allowed FALSE ${ZV_ALLOWED_PROBE})
  endforeach()
endfunction()
