# Every link writes the files it read (objects, libraries, the compiler's own
# start files and runtimes) into link-inputs/<target>.d of the build folder.
# scripts/check-setup.sh maps them to the packages that scripts/setup.sh must
# bring, so a library that only this machine happens to have is noticed.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:--dependency-file=${CMAKE_BINARY_DIR}/CMakeFiles/link-inputs-check.d"
                  KIT_LINKER_DEPENDENCY_FILE)
if(KIT_LINKER_DEPENDENCY_FILE)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/link-inputs)
  add_link_options("LINKER:--dependency-file=${CMAKE_BINARY_DIR}/link-inputs/$<TARGET_PROPERTY:NAME>.d")
endif()
