# The VST3 form of the module: clap-wrapper presents the CLAP entry as a VST3
# plug-in. Neither clap-wrapper nor the VST3 SDK is packaged for Debian, so this
# is off by default and builds only from local trees the user points at; nothing
# is ever downloaded.
option(PUMO_VST3 "Build Pumo.vst3 through clap-wrapper (needs CLAP_WRAPPER_ROOT, VST3_SDK_ROOT and CLAP_SDK_ROOT)" OFF)
if(NOT PUMO_VST3)
  return()
endif()

set(CLAP_WRAPPER_ROOT "" CACHE PATH "Root of a clap-wrapper tree (holding cmake/make_clapfirst.cmake)")
set(VST3_SDK_ROOT "" CACHE PATH "Root of a VST3 SDK tree with its base, pluginterfaces and public.sdk parts")

set(vst3_missing "")
if(NOT EXISTS "${CLAP_WRAPPER_ROOT}/cmake/make_clapfirst.cmake")
  list(APPEND vst3_missing "  -DCLAP_WRAPPER_ROOT=<clap-wrapper tree> (holding cmake/make_clapfirst.cmake)")
endif()
if(NOT EXISTS "${VST3_SDK_ROOT}/public.sdk/source/main/pluginfactory.cpp"
   OR NOT EXISTS "${VST3_SDK_ROOT}/pluginterfaces/base/funknown.h"
   OR NOT EXISTS "${VST3_SDK_ROOT}/base/source/fobject.cpp")
  list(APPEND vst3_missing "  -DVST3_SDK_ROOT=<VST3 SDK tree> (with its base, pluginterfaces and public.sdk submodules)")
endif()
# The dpf-source fallback headers are too old for the wrapper.
if(NOT CLAP_SDK_ROOT)
  list(APPEND vst3_missing "  -DCLAP_SDK_ROOT=<official CLAP tree> (holding include/clap/clap.h)")
endif()
if(vst3_missing)
  list(JOIN vst3_missing "\n" vst3_missing)
  message(FATAL_ERROR "PUMO_VST3 is ON but these local trees are missing or incomplete:\n${vst3_missing}\n"
                      "Provide them, or configure with -DPUMO_VST3=OFF.")
endif()
# clap-wrapper's own CMakeLists sets policy CMP0149, which CMake knows from 3.27 on.
if(CMAKE_VERSION VERSION_LESS 3.27)
  message(FATAL_ERROR "PUMO_VST3 needs CMake 3.27 or newer for clap-wrapper; this is CMake ${CMAKE_VERSION}. "
                      "On Debian 12 it comes from bookworm-backports (apt-get install -t bookworm-backports cmake).")
endif()

# The wrapper takes the CLAP headers from a target named clap when there is one.
add_library(clap INTERFACE)
target_link_libraries(clap INTERFACE clap_headers)

set(CLAP_WRAPPER_DOWNLOAD_DEPENDENCIES OFF)
set(CLAP_WRAPPER_COPY_AFTER_BUILD OFF)
add_subdirectory(${CLAP_WRAPPER_ROOT} ${CMAKE_BINARY_DIR}/clap-wrapper EXCLUDE_FROM_ALL)
# The wrapper builds itself with -Werror, and SDKs newer than the one it was
# tested with deprecate calls it makes.
target_compile_options(clap-wrapper-compile-options INTERFACE -Wno-error)
# Link the wrapper to our clap_entry directly. Otherwise, on Linux, it dlopens
# its own module and dlcloses it from a static destructor, which unmaps the
# module under that destructor when the host has already unloaded it (a crash
# at host exit).
target_compile_definitions(clap-wrapper-shared-detail PRIVATE STATICALLY_LINKED_CLAP_ENTRY=1)

# The bundle: Pumo.vst3/Contents/x86_64-linux/Pumo.so, or on Windows
# Pumo.vst3/Contents/x86_64-win/Pumo.vst3 (the SDK's hosts open the binary
# named after the bundle), next to Pumo.clap.
add_library(pumo_vst3 MODULE)
target_link_libraries(pumo_vst3 PRIVATE pumo_entry)
target_add_vst3_wrapper(
  TARGET pumo_vst3
  OUTPUT_NAME Pumo
  WINDOWS_FOLDER_VST3 TRUE
  ASSET_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/products/pumo)
# MinGW would name it libPumo.vst3.
set_target_properties(pumo_vst3 PROPERTIES PREFIX "")

# clap_entry stays exported beside the VST3 entry points, so the same file also
# loads as a CLAP; nothing else is exported.
if(WIN32)
  # The .def also names the module "melvo-pumo.vst3" in its export directory.
  target_sources(pumo_vst3 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/vst3-exports.def)
else()
  target_link_options(pumo_vst3 PRIVATE
    -static-libstdc++ -static-libgcc
    -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/vst3-exports.map
    $<$<CONFIG:Release>:-s>)
  set_property(TARGET pumo_vst3 APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/vst3-exports.map)
endif()
