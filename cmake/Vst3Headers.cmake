# The VST3 interfaces as plain C structures that Debian's dpf-source ships
# (its travesty folder). Only that folder is put on the include path: its
# neighbour, an old copy of the CLAP headers, must not stand in front of the
# CLAP headers chosen (cmake/ClapHeaders.cmake).
if(NOT EXISTS ${DPF_ROOT}/distrho/src/travesty/audio_processor.h)
  message(FATAL_ERROR "VST3 interface headers missing: run scripts/setup.sh (installs dpf-source)")
endif()
set(vst3_include_dir ${CMAKE_BINARY_DIR}/vst3-include)
file(MAKE_DIRECTORY ${vst3_include_dir})
file(CREATE_LINK ${DPF_ROOT}/distrho/src/travesty ${vst3_include_dir}/travesty SYMBOLIC)
add_library(vst3_headers INTERFACE)
target_include_directories(vst3_headers SYSTEM INTERFACE ${vst3_include_dir})
