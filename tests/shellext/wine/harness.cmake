# Programs the Wine tests run; included by shellext/win/CMakeLists.txt in its 64-bit build.
#   harness/shellext_com_test.exe    loads the libraries and plays Explorer
#   units/shellext_units_test.exe    links the libraries' code and watches the launcher
#   fake/Pressa.exe                  records how it was started
set(harness_src ${PRESSA_SOURCE_DIR}/tests/shellext/wine)
set(gtest_root ${PRESSA_GTEST_SOURCE_DIR}/googletest)

add_library(pressa_wine_gtest STATIC ${gtest_root}/src/gtest-all.cc)
target_include_directories(pressa_wine_gtest PUBLIC ${gtest_root}/include PRIVATE ${gtest_root})

add_executable(pressa_fake_program ${harness_src}/fake_pressa.cpp)
set_target_properties(pressa_fake_program PROPERTIES OUTPUT_NAME Pressa
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake)
target_link_options(pressa_fake_program PRIVATE -municode)

add_executable(shellext_com_test
  ${harness_src}/harness_main.cpp ${harness_src}/shell_fakes.cpp ${harness_src}/library_under_test.cpp
  ${harness_src}/explorer_command_test.cpp ${harness_src}/context_menu_test.cpp ${harness_src}/server_test.cpp)
set_target_properties(shellext_com_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/harness)
target_link_libraries(shellext_com_test PRIVATE pressa_shellext_win pressa_wine_gtest version)
add_dependencies(shellext_com_test PressaCmdExt PressaMenuExt pressa_fake_program)

# The unit program carries icon group 201 itself, as the libraries do.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/units.rc "201 ICON \"${PRESSA_ICON}\"\n")
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/units.rc PROPERTIES OBJECT_DEPENDS ${PRESSA_ICON})
add_executable(shellext_units_test
  ${harness_src}/harness_main.cpp ${harness_src}/units_test.cpp ${CMAKE_CURRENT_BINARY_DIR}/units.rc)
set_target_properties(shellext_units_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/units)
target_link_libraries(shellext_units_test PRIVATE pressa_shellext_win pressa_wine_gtest crypt32)
