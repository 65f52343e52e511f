# The Windows program ready to run from one folder: `deploy` lays out
# build-windows/deploy/ with the program, the stand-in gadget and what they
# load (Qt, MinGW's runtime, the platform and style plugins, Qt's Brazilian
# Portuguese texts, the artwork both programs share), and `installer` packs
# that folder with NSIS.
set(ORVANTO_DEPLOY_DIR ${CMAKE_BINARY_DIR}/deploy)

# MinGW's runtime, wherever this compiler keeps it.
set(mingw_runtime)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "MinGW runtime ${dll} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  get_filename_component(found "${found}" REALPATH)
  list(APPEND mingw_runtime "${found}")
endforeach()

# Qt's own texts (choosers, context menus) as the Linux build loads them,
# from the build machine's Qt translations (Debian qt6-translations-l10n).
find_file(ORVANTO_QTBASE_PT_BR qtbase_pt_BR.qm
          PATHS /usr/share/qt6/translations NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)

get_filename_component(qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
set(qt_plugins ${qt_prefix}/plugins)

# The database client (a 64-bit fbclient.dll and the zlib1.dll it loads for
# wire compression) and its licence texts, ready in the user's cache
# (scripts/windows-fbclient: from the prebuilt archive, else built).
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-fbclient
                OUTPUT_VARIABLE ORVANTO_FBCLIENT_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE fbclient_result)
if(NOT fbclient_result EQUAL 0 OR NOT EXISTS "${ORVANTO_FBCLIENT_DIR}/fbclient.dll")
  message(FATAL_ERROR "scripts/windows-fbclient could not prepare the Windows database client")
endif()
set(ORVANTO_FBCLIENT_DIR "${ORVANTO_FBCLIENT_DIR}" CACHE INTERNAL "The Windows database client's folder")
set(fbclient_notice ${PROJECT_SOURCE_DIR}/packaging/windows/cliente-do-banco.txt)

# Qt looks for its plugins and texts beside the program.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deploy-files/qt.conf
     CONTENT "[Paths]\nPrefix=.\nPlugins=.\nTranslations=translations\n")

add_custom_target(deploy
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANTO_DEPLOY_DIR}/platforms ${ORVANTO_DEPLOY_DIR}/styles
          ${ORVANTO_DEPLOY_DIR}/translations ${ORVANTO_DEPLOY_DIR}/licencas/cliente-do-banco
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:orvanto> $<TARGET_FILE:orvanto-gadget>
          $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
          ${mingw_runtime} ${CMAKE_BINARY_DIR}/deploy-files/qt.conf ${ORVANTO_ARTWORK_FILES} ${ORVANTO_DEPLOY_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_plugins}/platforms/qwindows.dll ${ORVANTO_DEPLOY_DIR}/platforms/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_plugins}/styles/qwindowsvistastyle.dll
          ${ORVANTO_DEPLOY_DIR}/styles/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORVANTO_QTBASE_PT_BR} ${ORVANTO_DEPLOY_DIR}/translations/
  # The client beside the program, which the system's search finds first;
  # no firebird.conf: the client would read one from its own folder.
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ORVANTO_FBCLIENT_DIR}/fbclient.dll
          ${ORVANTO_FBCLIENT_DIR}/zlib1.dll ${ORVANTO_DEPLOY_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ORVANTO_FBCLIENT_DIR}/licences
          ${ORVANTO_DEPLOY_DIR}/licencas/cliente-do-banco
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${fbclient_notice} ${ORVANTO_DEPLOY_DIR}/licencas/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${ORVANTO_DEPLOY_DIR}/firebird.conf
  # What is shipped carries no symbols (the build folder's copies keep theirs).
  COMMAND ${CMAKE_STRIP} --strip-unneeded ${ORVANTO_DEPLOY_DIR}/orvanto.exe ${ORVANTO_DEPLOY_DIR}/orvanto-gadget.exe
          ${ORVANTO_DEPLOY_DIR}/libstdc++-6.dll ${ORVANTO_DEPLOY_DIR}/libgcc_s_seh-1.dll
          ${ORVANTO_DEPLOY_DIR}/libwinpthread-1.dll
  DEPENDS orvanto orvanto-gadget orvanto_artwork ${fbclient_notice}
  COMMENT "Windows program and what it loads in ${ORVANTO_DEPLOY_DIR}"
  VERBATIM)

# The programs' icon for Windows: one group of ten images, 16, 32 and 48
# pixels each in 16 colours, in 256 colours and in 32 bits with alpha, and
# the 256-pixel PNG, all from the artwork's icon (the paletted ones reduced
# from it, their transparency a mask). Used by both programs and the installer.
set(ORVANTO_ICO ${CMAKE_BINARY_DIR}/windows/orvanto.ico)
set(icon_dir ${PROJECT_SOURCE_DIR}/src/ui/resources/images/icon)
find_program(ORVANTO_CONVERT convert REQUIRED)
find_program(ORVANTO_ICOTOOL icotool REQUIRED) # Debian icoutils
set(icon_commands)
set(icon_4 -b 4)
set(icon_8 -b 8)
set(icon_32 -b 32)
foreach(size 16 32 48)
  set(png ${icon_dir}/orvanto-${size}.png)
  set(q4 ${CMAKE_BINARY_DIR}/windows/icon-${size}-4.png)
  set(q8 ${CMAKE_BINARY_DIR}/windows/icon-${size}-8.png)
  list(APPEND icon_commands
       COMMAND ${ORVANTO_CONVERT} ${png} -channel A -threshold 50% +channel -colors 15 PNG8:${q4}
       COMMAND ${ORVANTO_CONVERT} ${png} -channel A -threshold 50% +channel -colors 255 PNG8:${q8})
  list(APPEND icon_4 ${q4})
  list(APPEND icon_8 ${q8})
  list(APPEND icon_32 ${png})
endforeach()
add_custom_command(OUTPUT ${ORVANTO_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows
  ${icon_commands}
  COMMAND ${ORVANTO_ICOTOOL} -c -o ${ORVANTO_ICO} ${icon_4} ${icon_8} ${icon_32} -r ${icon_dir}/orvanto-256.png
  DEPENDS ${icon_dir}/orvanto-16.png ${icon_dir}/orvanto-32.png ${icon_dir}/orvanto-48.png
          ${icon_dir}/orvanto-256.png
  COMMENT "Windows icon"
  VERBATIM)
add_custom_target(orvanto_icon DEPENDS ${ORVANTO_ICO})

# Each program's resources: the icon, the manifest, and the program's
# version record.
string(REPLACE "." "," version_commas "${PROJECT_VERSION}.0")
set(ORVANTO_VERSION4 "${PROJECT_VERSION}.0")
set(ORVANTO_VERSION_COMMAS "${version_commas}")
foreach(target IN ITEMS orvanto orvanto-gadget)
  if(target STREQUAL "orvanto")
    set(ORVANTO_MANIFEST_NAME "Morvelt.Orvanto")
  else()
    set(ORVANTO_MANIFEST_NAME "Morvelt.Orvanto.Gadget")
  endif()
  set(ORVANTO_MANIFEST ${CMAKE_BINARY_DIR}/windows/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/orvanto.manifest.in ${ORVANTO_MANIFEST} @ONLY)
  set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/${target}.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ORVANTO_ICO};${ORVANTO_MANIFEST}")
  add_dependencies(${target} orvanto_icon)
endforeach()

# The installer. The stand-in goes under each gadget's name of the catalogue.
find_program(ORVANTO_MAKENSIS makensis)
file(STRINGS ${PROJECT_SOURCE_DIR}/src/panel/GadgetCatalogue.h catalogue REGEX "\"[A-Za-z]+\\.exe\"")
set(gadget_copies "")
foreach(line IN LISTS catalogue)
  string(REGEX MATCH "\"([A-Za-z]+\\.exe)\"" _ "${line}")
  string(APPEND gadget_copies
         "CopyFiles /SILENT \"$INSTDIR\\orvanto-gadget.exe\" \"\${GADGETS_DIR}\\${CMAKE_MATCH_1}\"\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows/gadgets.nsh CONTENT "${gadget_copies}")
set(ORVANTO_INSTALLER ${CMAKE_BINARY_DIR}/orvanto-${PROJECT_VERSION}-setup.exe)
if(ORVANTO_MAKENSIS)
  # The installer's lists of files and folders are those of the deploy
  # folder as it is now, so that whatever it holds is installed and removed.
  set(files_nsh ${CMAKE_BINARY_DIR}/windows/deploy-files.nsh)
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -DDEPLOY=${ORVANTO_DEPLOY_DIR} -DOUT=${files_nsh}
            -P ${PROJECT_SOURCE_DIR}/cmake/WindowsInstallerFiles.cmake
    COMMAND ${ORVANTO_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DFILES=${files_nsh}
            -DDEPLOY=${ORVANTO_DEPLOY_DIR}
            -DGADGETS=${CMAKE_BINARY_DIR}/windows/gadgets.nsh -DICON=${ORVANTO_ICO}
            -DOUTFILE=${ORVANTO_INSTALLER} ${PROJECT_SOURCE_DIR}/packaging/windows/orvanto.nsi
    DEPENDS deploy ${ORVANTO_ICO} ${PROJECT_SOURCE_DIR}/packaging/windows/orvanto.nsi
            ${PROJECT_SOURCE_DIR}/cmake/WindowsInstallerFiles.cmake
    COMMENT "Windows installer ${ORVANTO_INSTALLER}"
    VERBATIM)
endif()
