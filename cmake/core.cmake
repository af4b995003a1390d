# The application core: everything the desktop window and klarvo-bridge share.
file(GLOB KLARVO_CORE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/lib/*.cpp
  ${PROJECT_SOURCE_DIR}/src/runner/*.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/linux/*.cpp
  ${PROJECT_SOURCE_DIR}/src/presets.cpp)

add_library(klarvo_core STATIC ${KLARVO_CORE_SOURCES})
target_include_directories(klarvo_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(klarvo_core PUBLIC KLARVO_VERSION="${PROJECT_VERSION}")
target_compile_definitions(klarvo_core PRIVATE
  KLARVO_TOOL_DIR="${KLARVO_TOOL_DIR}"
  KLARVO_DATA_DIR="${KLARVO_DATA_DIR}")
target_link_libraries(klarvo_core PUBLIC nlohmann_json::nlohmann_json Threads::Threads)

# One regular expression (numbered frame names) needs Unicode digit classes.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
target_link_libraries(klarvo_core PRIVATE PkgConfig::PCRE2)
