# klarvo's native code in layers, each its own library that links only the layers beneath it:
#
#   base      records, JSON reading, text and number rules, the worker pool   (nothing of ours)
#   texts     the two languages: language choice, the catalogues, templates   (base)
#   platform  what differs per operating system                               (base)
#   presets   the fixed preset table                                          (base, texts)
#   process   running programs: the process module, the tool server, tools   (platform, texts)
#   files     whole-file reads and replacements, pending outputs, path pieces (process)
#   formats   PNG/JPEG/TIFF structure, colour walks, ICC descriptions         (files)
#   media     probes, the media reader, luma statistics, thumbnails           (formats)
#   jobs      the video, image and PNG-sequence jobs, output naming           (media, presets)
#   app       src/app: the commands, the dispatcher, drop analysis            (jobs and below)
#   front ends: src/shell, src/bridge, src/window/linux                       (app and below)
#
# Each library sees only the headers of the layers it links: its include root holds just its own
# folder, so an include that runs upward (jobs including app/…) fails to compile.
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

file(GLOB KLARVO_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/platform/posix/*.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/linux/*.cpp)
add_library(klarvo_platform STATIC ${KLARVO_PLATFORM_SOURCES})
klarvo_include_root(klarvo_platform platform)
target_compile_definitions(klarvo_platform PRIVATE
  KLARVO_TOOL_DIR="${KLARVO_TOOL_DIR}"
  KLARVO_DATA_DIR="${KLARVO_DATA_DIR}")
target_link_libraries(klarvo_platform PUBLIC klarvo_base)

add_library(klarvo_presets STATIC ${PROJECT_SOURCE_DIR}/src/presets.cpp)
klarvo_include_root(klarvo_presets presets.h)
target_link_libraries(klarvo_presets PUBLIC klarvo_base klarvo_texts)

# One library of the folder src/NAME, linking the layers beneath it.
function(klarvo_layer target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  add_library(${target} STATIC ${sources})
  klarvo_include_root(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# The catalogues are compiled in as written; a change to one reconfigures.
set(KLARVO_CATALOGUES ${PROJECT_SOURCE_DIR}/lang/sv.json ${PROJECT_SOURCE_DIR}/lang/en.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KLARVO_CATALOGUES})
file(READ ${PROJECT_SOURCE_DIR}/lang/sv.json KLARVO_SWEDISH_CATALOGUE)
file(READ ${PROJECT_SOURCE_DIR}/lang/en.json KLARVO_ENGLISH_CATALOGUE)
configure_file(${PROJECT_SOURCE_DIR}/src/texts/catalogue_sources.cpp.in
  ${CMAKE_BINARY_DIR}/generated/catalogue_sources.cpp @ONLY)
klarvo_layer(klarvo_texts texts klarvo_base)
target_sources(klarvo_texts PRIVATE ${CMAKE_BINARY_DIR}/generated/catalogue_sources.cpp)

klarvo_layer(klarvo_process process klarvo_base klarvo_platform klarvo_texts)
klarvo_layer(klarvo_files files klarvo_process)
klarvo_layer(klarvo_formats formats klarvo_files)
# zlib's checksum, over every chunk of every frame of a sequence.
find_package(ZLIB REQUIRED)
target_link_libraries(klarvo_formats PRIVATE ZLIB::ZLIB)
klarvo_layer(klarvo_media media klarvo_formats)
# One regular expression (numbered frame names) needs Unicode digit classes; the media reader module
# is loaded on demand.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
target_link_libraries(klarvo_media PRIVATE PkgConfig::PCRE2 ${CMAKE_DL_LIBS})
klarvo_layer(klarvo_jobs jobs klarvo_media klarvo_presets)
klarvo_layer(klarvo_app app klarvo_jobs)
target_compile_definitions(klarvo_app PUBLIC KLARVO_VERSION="${PROJECT_VERSION}")
