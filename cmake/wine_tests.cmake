# The Wine harness for tests of the win32 tree. One state folder per build tree
# (build/win32/wine): the prefix, Xvfb and a persistent wineserver, set up by
# the fixture "wine" and torn down after the last test that needs it.
set(MOSUN_WINE_STATE "${CMAKE_BINARY_DIR}/wine")
file(MAKE_DIRECTORY "${MOSUN_WINE_STATE}")
set(MOSUN_WINE_RUN "${CMAKE_SOURCE_DIR}/tools/wine-run")
# GoogleTest discovery takes the emulator as one path: a small script with
# this tree's state folder baked in.
set(MOSUN_WINE_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
file(WRITE "${MOSUN_WINE_EMULATOR}" "#!/bin/sh\nexec \"${MOSUN_WINE_RUN}\" --state \"${MOSUN_WINE_STATE}\" \"$@\"\n")
file(CHMOD "${MOSUN_WINE_EMULATOR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${MOSUN_WINE_EMULATOR}")

add_executable(acp_probe tools/acp_probe.c)
set_target_properties(acp_probe PROPERTIES OUTPUT_NAME acp-probe RUNTIME_OUTPUT_DIRECTORY "${MOSUN_WINE_STATE}")

add_test(NAME wine.setup COMMAND "${MOSUN_WINE_RUN}" --state "${MOSUN_WINE_STATE}" --setup)
set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME wine.teardown COMMAND "${MOSUN_WINE_RUN}" --state "${MOSUN_WINE_STATE}" --teardown)
set_tests_properties(wine.teardown PROPERTIES FIXTURES_CLEANUP wine)
# wine-run itself when the wineserver dies under a program, in a state folder
# of its own (it kills that folder's server).
add_executable(wait_probe tests/harness/wait_probe.c)
add_test(NAME harness.WineRunOutlivesItsServer
  COMMAND bash "${CMAKE_SOURCE_DIR}/tests/harness/server_loss_test" "${MOSUN_WINE_RUN}"
    "${CMAKE_BINARY_DIR}/wine-loss" $<TARGET_FILE:acp_probe> $<TARGET_FILE:wait_probe>)
set_tests_properties(harness.WineRunOutlivesItsServer PROPERTIES TIMEOUT 300)

include(GoogleTest)
# A GoogleTest program run under Wine, discovered at test time so that
# building never starts Wine.
function(mosun_wine_gtest target)
  cmake_parse_arguments(arg "RUN_SERIAL" "TIMEOUT;PREFIX" "" ${ARGN})
  set(serial)
  if(arg_RUN_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  # wine-run's own deadline comes before ctest's time-out, whose SIGKILL
  # would lose the output and leave the program running (see tools/wine-run).
  math(EXPR deadline "${arg_TIMEOUT} * 9 / 10")
  gtest_discover_tests(${target}
    TEST_PREFIX "${arg_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${arg_TIMEOUT} ENVIRONMENT MOSUN_RUN_DEADLINE=${deadline} ${serial})
endfunction()

# Every test program gets a slot of its own (1 to 254), which loopback.h
# puts into the addresses it hands out, so that tests of different programs
# never share an address.
set_property(GLOBAL PROPERTY MOSUN_TEST_PROGRAM_SLOTS 0)
function(mosun_test_program_slot target)
  get_property(slot GLOBAL PROPERTY MOSUN_TEST_PROGRAM_SLOTS)
  math(EXPR slot "${slot} + 1")
  if(slot GREATER 254)
    message(FATAL_ERROR "more than 254 test programs: the loopback addresses have no room for ${target}")
  endif()
  set_property(GLOBAL PROPERTY MOSUN_TEST_PROGRAM_SLOTS ${slot})
  target_compile_definitions(${target} PRIVATE MOSUN_TEST_PROGRAM_SLOT=${slot})
endfunction()

# What a desktop under Wine does to a bare Win32 program (tools/desktop-measure).
add_executable(desktop_probe tools/desktop_probe.c)
