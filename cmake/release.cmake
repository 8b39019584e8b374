# What users get, made with CPack in each tree:
# - win32: mosun-<version>-win32.zip, the program as a Windows user unpacks
#   it: mosun.exe (with its version resource and manifest),
#   HPSocket4C-SSL.dll and a README in Chinese. It is packed from a clean
#   staging folder holding these files alone, so nothing that a run leaves
#   behind (user配置.ini, the written SkinH_EL.dll) can reach it, whatever
#   lies in dist/.
# - native: mosun-server_<version>_<arch>.deb, the demo server with a systemd
#   unit (an unprivileged user of its own, data in /var/lib/mosun-server).
# Both are made by the build itself (target release, part of all) into
# build/<tree>/release/, so that the tests always see the package of the code
# they test; scripts/release copies them to build/release/.
set(MOSUN_VERSION 1.0.0)
string(REPLACE "." ";" version_parts "${MOSUN_VERSION}")
list(GET version_parts 0 MOSUN_VERSION_MAJOR)
list(GET version_parts 1 MOSUN_VERSION_MINOR)
list(GET version_parts 2 MOSUN_VERSION_PATCH)

set(release_dir "${CMAKE_BINARY_DIR}/release")
set(release_gen "${CMAKE_BINARY_DIR}/release-gen")
set(CPACK_PACKAGE_NAME mosun)
set(CPACK_PACKAGE_VERSION "${MOSUN_VERSION}")
set(CPACK_PACKAGE_VENDOR "墨隼团队")
set(CPACK_PACKAGE_DIRECTORY "${release_dir}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PACKAGE_CONTACT "墨隼团队 <support@example.com>")

# Stages the package's files, then runs CPack over the staging folder alone:
# nothing else can reach the package. (CPack's usual way, the project's
# install rules, first builds the tree's preinstall target: from inside the
# build that would build the tree again, recursively.)
# ARGN: pairs of a file and its path in the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(release_stage "${release_gen}/stage")
set(CPACK_INSTALLED_DIRECTORIES "${release_stage};.")
function(mosun_release_target package)
  set(stage "${release_stage}")
  set(commands)
  set(inputs)
  while(ARGN)
    list(POP_FRONT ARGN file path)
    get_filename_component(folder "${path}" DIRECTORY)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory "${stage}/${folder}"
      COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${stage}/${path}")
    list(APPEND inputs "${file}")
    if(file MATCHES "^\\$<TARGET_FILE:(.*)>$")
      # A program as users get it: without its symbols.
      list(APPEND inputs "${CMAKE_MATCH_1}")
      list(APPEND commands COMMAND ${CMAKE_STRIP} "${stage}/${path}")
    endif()
  endwhile()
  add_custom_command(OUTPUT "${release_dir}/${package}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${stage}" "${release_dir}"
    ${commands}
    COMMAND ${CMAKE_CPACK_COMMAND} --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake" -B "${release_dir}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${release_dir}/_CPack_Packages"
    DEPENDS ${inputs} ${MOSUN_RELEASE_CONTROL_FILES} "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
    COMMENT "Packing ${package}"
    VERBATIM)
  add_custom_target(release ALL DEPENDS "${release_dir}/${package}")
  set(MOSUN_RELEASE_PACKAGE "${release_dir}/${package}" PARENT_SCOPE)
endfunction()

if(WIN32)
  # The version resource and the manifest, in mosun.exe alone.
  set(MOSUN_MANIFEST_FILE "${release_gen}/mosun.manifest")
  configure_file(resources/release/mosun.manifest.in "${MOSUN_MANIFEST_FILE}" @ONLY)
  configure_file(resources/release/version.h.in "${release_gen}/version.h" @ONLY)
  target_sources(mosun PRIVATE resources/release/version.rc)
  target_include_directories(mosun PRIVATE "${release_gen}")
  set_source_files_properties(resources/release/version.rc PROPERTIES
    OBJECT_DEPENDS "${MOSUN_MANIFEST_FILE};${release_gen}/version.h")

  # Notepad shows a UTF-8 text with its byte order mark on every Windows, and
  # its lines only when they end in CR LF.
  configure_file(resources/release/README.txt.in "${release_gen}/README.txt" @ONLY NEWLINE_STYLE CRLF)

  set(CPACK_GENERATOR ZIP)
  set(zip_name "mosun-${MOSUN_VERSION}-win32")
  set(CPACK_PACKAGE_FILE_NAME "${zip_name}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  mosun_release_target("${zip_name}.zip"
    $<TARGET_FILE:mosun> mosun.exe
    $<TARGET_FILE:HPSocket4C-SSL> HPSocket4C-SSL.dll
    "${release_gen}/README.txt" README.txt)
elseif(NOT MOSUN_SANITIZE AND NOT MOSUN_FUZZ)
  set(server_files "${CMAKE_SOURCE_DIR}/packaging/server")
  file(WRITE "${release_gen}/conffiles" "/etc/default/mosun-server\n")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
  set(CPACK_DEBIAN_PACKAGE_NAME mosun-server)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "demo platform server of the 墨隼 verification-code client
A real platform server for trying the Windows client: accounts, projects,
a number pool by carrier and segment, simulated SMS and balance pushes, over
the client's TCP pack protocol on port 5555. Runs as the systemd service
mosun-server; its options are in /etc/default/mosun-server.")
  set(MOSUN_RELEASE_CONTROL_FILES "${server_files}/postinst" "${server_files}/prerm" "${server_files}/postrm")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${release_gen}/conffiles" ${MOSUN_RELEASE_CONTROL_FILES})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  include(CPack)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  mosun_release_target("mosun-server_${MOSUN_VERSION}_${deb_arch}.deb"
    $<TARGET_FILE:mosun-server> usr/bin/mosun-server
    "${server_files}/mosun-server.service" lib/systemd/system/mosun-server.service
    "${server_files}/mosun-server.default" etc/default/mosun-server)
endif()

if(TARGET release AND BUILD_TESTING)
  add_subdirectory(tests/release)
endif()
