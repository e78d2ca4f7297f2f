# Warnings for our own code only; third-party sources are compiled without them.
add_library(kit_warnings INTERFACE)
target_compile_options(kit_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
# GCC 12 reports std::string concatenation at -O3 as overlapping memcpy
# (a known false -Wrestrict of that release).
target_compile_options(kit_warnings INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
# Tables written with designated initialisers leave out the members whose
# defaults they keep; GCC 12 reports each as missing all the same.
target_compile_options(kit_warnings INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-missing-field-initializers>)
