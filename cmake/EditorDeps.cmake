# Pugl and NanoVG, compiled from Debian's dpf-source into static libraries of
# this build (no warnings flags: they are not our code).
set(DPF_PUGL ${DPF_ROOT}/dgl/src/pugl-upstream)
set(DPF_NANOVG ${DPF_ROOT}/dgl/src/nanovg)
if(NOT EXISTS ${DPF_PUGL}/include/pugl/pugl.h OR NOT EXISTS ${DPF_NANOVG}/nanovg.c)
  message(FATAL_ERROR "Pugl/NanoVG sources missing under ${DPF_ROOT}: run scripts/setup.sh (installs dpf-source)")
endif()

if(WIN32)
  set(pugl_platform_sources ${DPF_PUGL}/src/win.c ${DPF_PUGL}/src/win_gl.c)
else()
  set(pugl_platform_sources ${DPF_PUGL}/src/x11.c ${DPF_PUGL}/src/x11_gl.c
    ${PROJECT_SOURCE_DIR}/kit/ui/PuglCreateWindow_x11.c)
  # Its window may be deeper than the host's: kitPuglCreateWindow gives it a border of its own.
  set_source_files_properties(${DPF_PUGL}/src/x11.c PROPERTIES COMPILE_DEFINITIONS XCreateWindow=kitPuglCreateWindow)
  # Its swap may show part of a frame: kitPuglSwapBuffers (kit/ui/Window_x11.cpp).
  set_source_files_properties(${DPF_PUGL}/src/x11_gl.c PROPERTIES COMPILE_DEFINITIONS glXSwapBuffers=kitPuglSwapBuffers)
endif()
add_library(pugl STATIC ${DPF_PUGL}/src/common.c ${DPF_PUGL}/src/internal.c ${pugl_platform_sources})
set_target_properties(pugl PROPERTIES C_STANDARD 99 C_EXTENSIONS ON)
target_include_directories(pugl SYSTEM PUBLIC ${DPF_PUGL}/include)
# PUGL_API empty keeps Pugl's functions out of the module's exports.
target_compile_definitions(pugl PUBLIC PUGL_API= PUGL_DISABLE_DEPRECATED PUGL_NO_INCLUDE_GLU_H)
if(WIN32)
  target_link_libraries(pugl PUBLIC opengl32 gdi32 dwmapi)
else()
  find_package(X11 REQUIRED)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
  target_compile_definitions(pugl PRIVATE _POSIX_C_SOURCE=200809L HAVE_XRANDR HAVE_XCURSOR HAVE_XSYNC)
  target_link_libraries(pugl PUBLIC X11::X11 X11::Xext X11::Xrandr X11::Xcursor OpenGL::GL OpenGL::GLX)
endif()

# nanovg.c does not compile as C; its stb_image warnings are not ours.
set(nanovg_source ${CMAKE_CURRENT_BINARY_DIR}/nanovg.cpp)
configure_file(${DPF_NANOVG}/nanovg.c ${nanovg_source} COPYONLY)
add_library(nanovg STATIC ${nanovg_source})
target_include_directories(nanovg SYSTEM PUBLIC ${DPF_NANOVG})
target_compile_options(nanovg PRIVATE -w)
