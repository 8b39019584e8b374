# The Windows program: mosun.exe from shell/, net/, ui/ and env/ plus the
# resources, laid out in dist/ beside the pack socket library.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

include(cmake/libpng.cmake)

file(GLOB MOSUN_CLIENT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/shell/*.cpp ${CMAKE_SOURCE_DIR}/net/*.cpp
  ${CMAKE_SOURCE_DIR}/ui/*.cpp ${CMAKE_SOURCE_DIR}/env/*.cpp)
list(FILTER MOSUN_CLIENT_SOURCES EXCLUDE REGEX "/shell/main\\.cpp$")
add_library(mosun_client STATIC ${MOSUN_CLIENT_SOURCES})
target_include_directories(mosun_client PUBLIC ${CMAKE_SOURCE_DIR})
# comctl32 and crypt32 are not linked: the client binds them late
# (shell/late_binding.h), so that a start loads neither before LoginWindow
# is shown. Programs that call them directly (the tests) link them.
target_link_libraries(mosun_client PUBLIC mosun_protocol mosun_png window_chain
  ws2_32 version msimg32 gdi32 user32 shlwapi)

# The resources, compiled once into an object library that the program and
# the Windows tests link (a static library would drop them: nothing refers to
# a resource by symbol). The .rc files include headers from the source tree
# and files under resources/ by paths from the top of the tree.
file(GLOB MOSUN_RC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.rc)
file(GLOB MOSUN_RC_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/pictures/*.png
  ${CMAKE_SOURCE_DIR}/resources/*.ico ${CMAKE_SOURCE_DIR}/resources/skins/*.she)
if(NOT MOSUN_RC)
  message(FATAL_ERROR "no resource scripts in ${CMAKE_SOURCE_DIR}/resources: the program needs its pictures")
endif()
# The skin engine's whole file image, as built in this tree, is a resource of
# the program too (written beside it when missing).
set(MOSUN_ENGINE_RC "${CMAKE_BINARY_DIR}/skin_engine.rc")
set(MOSUN_ENGINE_FILE "${CMAKE_BINARY_DIR}/bin/SkinH_EL.dll")
file(WRITE "${MOSUN_ENGINE_RC}.in"
  "#include \"env/skin_resources.h\"\nMOSUN_SKIN_ENGINE_RESOURCE RCDATA \"${MOSUN_ENGINE_FILE}\"\n")
configure_file("${MOSUN_ENGINE_RC}.in" "${MOSUN_ENGINE_RC}" COPYONLY)
add_library(mosun_resources OBJECT ${MOSUN_RC} ${MOSUN_ENGINE_RC})
target_include_directories(mosun_resources PRIVATE ${CMAKE_SOURCE_DIR})
# windres reports no dependencies: rebuild when a picture (or the engine) changes.
set_source_files_properties(${MOSUN_RC} PROPERTIES OBJECT_DEPENDS "${MOSUN_RC_FILES}")
set_source_files_properties(${MOSUN_ENGINE_RC} PROPERTIES OBJECT_DEPENDS "${MOSUN_ENGINE_FILE}")
add_dependencies(mosun_resources SkinH_EL)
add_executable(mosun WIN32 ${CMAKE_SOURCE_DIR}/shell/main.cpp)
target_link_libraries(mosun PRIVATE mosun_client mosun_resources)

# dist/: exactly what a user gets. Nothing ever runs inside it.
set(dist_files mosun HPSocket4C-SSL)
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
