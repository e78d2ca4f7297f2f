# Installs the module where hosts look for it, with the licences it must
# carry. The default prefix is the platform's own root for those places:
#   Linux    /usr              -> /usr/lib/clap/Pumo.clap, /usr/lib/vst3/Pumo.vst3,
#                                 /usr/share/doc/pumo
#   Windows  C:/Program Files  -> Common Files/CLAP/Pumo.clap (%COMMONPROGRAMFILES%\CLAP),
#                                 Common Files/VST3/Pumo.vst3, Pumo (licences)
#   Linux    /usr              -> /usr/bin/pumo-render, /usr/share/man/man1/pumo-render.1
# For one user on Linux: --prefix ~ with -DPUMO_INSTALL_CLAP_DIR=.clap -DPUMO_INSTALL_VST3_DIR=.vst3.
# scripts/package.sh stages these trees and packs them.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  if(WIN32)
    set(CMAKE_INSTALL_PREFIX "C:/Program Files" CACHE PATH "Install prefix" FORCE)
  else()
    set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
  endif()
endif()
if(WIN32)
  set(PUMO_INSTALL_CLAP_DIR "Common Files/CLAP" CACHE STRING "Folder of Pumo.clap, under the prefix")
  set(PUMO_INSTALL_VST3_DIR "Common Files/VST3" CACHE STRING "Folder of Pumo.vst3, under the prefix")
  set(PUMO_INSTALL_DOC_DIR Pumo CACHE STRING "Folder of the licences, under the prefix")
  set(license_name LICENSE.txt)
else()
  set(PUMO_INSTALL_CLAP_DIR lib/clap CACHE STRING "Folder of Pumo.clap, under the prefix")
  set(PUMO_INSTALL_VST3_DIR lib/vst3 CACHE STRING "Folder of Pumo.vst3, under the prefix")
  set(PUMO_INSTALL_DOC_DIR share/doc/pumo CACHE STRING "Folder of the licences, under the prefix")
  set(license_name LICENSE)
endif()

# A module is loaded, never run: no execute bits.
set(module_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS pumo_clap LIBRARY DESTINATION ${PUMO_INSTALL_CLAP_DIR} PERMISSIONS ${module_permissions})

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${PUMO_INSTALL_DOC_DIR} RENAME ${license_name})
install(FILES ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md DESTINATION ${PUMO_INSTALL_DOC_DIR})
set(licenses ${KIT_FONT_LICENSES})
while(licenses)
  list(POP_FRONT licenses file name)
  install(FILES ${KIT_FONT_ROOT}/${file} DESTINATION ${PUMO_INSTALL_DOC_DIR} RENAME ${name})
endwhile()

# pumo-render (Linux only) with its man page; installed, it plays through the
# module where these rules put it, or where the Linux archive does (bin/ below
# Pumo.clap, as scripts/package.sh lays it out).
if(TARGET pumo-render)
  target_compile_definitions(pumo-render PRIVATE PUMO_INSTALLED_PLUGIN="../${PUMO_INSTALL_CLAP_DIR}/Pumo.clap"
    PUMO_ARCHIVE_PLUGIN="../Pumo.clap")
  install(TARGETS pumo-render RUNTIME DESTINATION bin)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/pumo-render.1 DESTINATION share/man/man1)
endif()

# The VST3 bundle, which holds the module itself.
install(DIRECTORY ${PUMO_VST3_BUNDLE} DESTINATION ${PUMO_INSTALL_VST3_DIR} FILE_PERMISSIONS ${module_permissions})

# Every module form the install rules take (the LV2 bundle's rules are beside
# its target): scripts/package.sh builds this and nothing more.
add_custom_target(pumo_install_parts)
foreach(part pumo_clap pumo_lv2 pumo-render)
  if(TARGET ${part})
    add_dependencies(pumo_install_parts ${part})
  endif()
endforeach()
