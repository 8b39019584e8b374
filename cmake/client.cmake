# The Windows program: mosun.exe from shell/, net/, ui/ and env/ plus the
# resources, laid out in dist/ beside the pack socket library.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

if(EXISTS "${CMAKE_SOURCE_DIR}/cmake/libpng.cmake")
  include(cmake/libpng.cmake)
endif()

file(GLOB MOSUN_CLIENT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/shell/*.cpp ${CMAKE_SOURCE_DIR}/net/*.cpp
  ${CMAKE_SOURCE_DIR}/ui/*.cpp ${CMAKE_SOURCE_DIR}/env/*.cpp)
list(FILTER MOSUN_CLIENT_SOURCES EXCLUDE REGEX "/shell/main\\.cpp$")
add_library(mosun_client STATIC ${MOSUN_CLIENT_SOURCES})
target_include_directories(mosun_client PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(mosun_client PUBLIC mosun_protocol
  ws2_32 comctl32 crypt32 version msimg32 gdi32 user32 shlwapi)
if(TARGET mosun_png)
  target_link_libraries(mosun_client PUBLIC mosun_png)
endif()

file(GLOB MOSUN_RC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.rc)
add_executable(mosun WIN32 ${CMAKE_SOURCE_DIR}/shell/main.cpp ${MOSUN_RC})
target_link_libraries(mosun PRIVATE mosun_client)

# dist/: exactly what a user gets. Nothing ever runs inside it.
set(dist_files mosun)
if(TARGET HPSocket4C-SSL)
  list(APPEND dist_files HPSocket4C-SSL)
endif()
set(dist_commands)
foreach(t ${dist_files})
  list(APPEND dist_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}> "${MOSUN_DIST_DIR}/")
endforeach()
add_custom_target(dist ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${MOSUN_DIST_DIR}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${MOSUN_DIST_DIR}"
  ${dist_commands}
  DEPENDS ${dist_files}
  COMMENT "Laying out dist/")
