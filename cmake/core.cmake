# klarvo's native code in layers, each its own library that links only the layers beneath it:
#
#   base      records, JSON reading, text and number rules, the worker pool   (nothing of ours)
#   platform  what differs per operating system                               (base)
#   presets   the fixed preset table                                          (base)
#   runner    everything that runs an external program                        (base, platform, presets)
#   app       src/lib: the commands, the dispatcher, drop analysis            (runner and below)
#   front ends: src/shell, src/bridge, the window                             (app and below)
#
# Each library sees only the headers of the layers it links: its include root holds just its own
# folder, so an include that runs upward (runner including lib/…) fails to compile.
function(klarvo_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  file(MAKE_DIRECTORY ${root})
  foreach(entry ${ARGN})
    get_filename_component(name ${entry} NAME)
    if(NOT EXISTS ${root}/${name})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${entry} ${root}/${name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

file(GLOB KLARVO_BASE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/base/*.cpp)
add_library(klarvo_base STATIC ${KLARVO_BASE_SOURCES})
klarvo_include_root(klarvo_base base)
target_link_libraries(klarvo_base PUBLIC nlohmann_json::nlohmann_json Threads::Threads)

# The platform's headers sit in a folder of their own so that the window's files beside them stay
# out of every other layer's reach.
file(GLOB KLARVO_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/platform/posix/*.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/linux/*.cpp)
add_library(klarvo_platform STATIC ${KLARVO_PLATFORM_SOURCES})
set(platform_root ${CMAKE_BINARY_DIR}/include-roots/klarvo_platform/platform)
file(MAKE_DIRECTORY ${platform_root})
foreach(header platform.h system_calls.h)
  if(NOT EXISTS ${platform_root}/${header})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/platform/${header} ${platform_root}/${header} SYMBOLIC)
  endif()
endforeach()
target_include_directories(klarvo_platform PUBLIC ${CMAKE_BINARY_DIR}/include-roots/klarvo_platform)
target_compile_definitions(klarvo_platform PRIVATE
  KLARVO_TOOL_DIR="${KLARVO_TOOL_DIR}"
  KLARVO_DATA_DIR="${KLARVO_DATA_DIR}")
target_link_libraries(klarvo_platform PUBLIC klarvo_base)

add_library(klarvo_presets STATIC ${PROJECT_SOURCE_DIR}/src/presets.cpp)
klarvo_include_root(klarvo_presets presets.h)
target_link_libraries(klarvo_presets PUBLIC klarvo_base)

file(GLOB KLARVO_RUNNER_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/runner/*.cpp)
add_library(klarvo_runner STATIC ${KLARVO_RUNNER_SOURCES})
klarvo_include_root(klarvo_runner runner)
target_link_libraries(klarvo_runner PUBLIC klarvo_base klarvo_platform klarvo_presets)
# One regular expression (numbered frame names) needs Unicode digit classes.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
target_link_libraries(klarvo_runner PRIVATE PkgConfig::PCRE2 ${CMAKE_DL_LIBS})

file(GLOB KLARVO_APP_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/lib/*.cpp)
add_library(klarvo_app STATIC ${KLARVO_APP_SOURCES})
klarvo_include_root(klarvo_app lib)
target_compile_definitions(klarvo_app PUBLIC KLARVO_VERSION="${PROJECT_VERSION}")
target_link_libraries(klarvo_app PUBLIC klarvo_runner)
