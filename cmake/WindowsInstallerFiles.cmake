# Run as a script (cmake -DDEPLOY=... -DOUT=... -P) when the installer is
# made: lists what the deploy folder holds, so that the installer copies
# every file of it and its uninstaller removes exactly those, whatever the
# deploy target puts there.
#
# OUT gets an NSIS include with:
#   ORVANTO_SIZE_KB            the folder's size in KiB (the Uninstall key's EstimatedSize)
#   ORVANTO_EACH_FILE m        `!insertmacro m "relative\path" "source path"` for every file
#   ORVANTO_EACH_FOLDER m      `!insertmacro m "relative\path"` for every folder, deepest first
if(NOT DEPLOY OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DDEPLOY=<deploy folder> -DOUT=<include> -P WindowsInstallerFiles.cmake")
endif()
if(NOT IS_DIRECTORY "${DEPLOY}")
  message(FATAL_ERROR "${DEPLOY} is not a folder: build the deploy target first")
endif()

file(GLOB_RECURSE files RELATIVE "${DEPLOY}" LIST_DIRECTORIES false "${DEPLOY}/*")
file(GLOB_RECURSE entries RELATIVE "${DEPLOY}" LIST_DIRECTORIES true "${DEPLOY}/*")
list(SORT files)
set(folders)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${DEPLOY}/${entry}")
    list(APPEND folders "${entry}")
  endif()
endforeach()
# Deepest first: a folder is removed after the folders inside it.
list(SORT folders ORDER DESCENDING)
if(NOT files)
  message(FATAL_ERROR "${DEPLOY} holds no file")
endif()

set(bytes 0)
set(file_lines "")
foreach(file IN LISTS files)
  if(file MATCHES "[\"$`]")
    message(FATAL_ERROR "${file}: a name the installer script cannot carry")
  endif()
  file(SIZE "${DEPLOY}/${file}" size)
  math(EXPR bytes "${bytes} + ${size}")
  string(REPLACE "/" "\\" windows_name "${file}")
  string(APPEND file_lines "  !insertmacro \${m} \"${windows_name}\" \"${DEPLOY}/${file}\"\n")
endforeach()
set(folder_lines "")
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows_name "${folder}")
  string(APPEND folder_lines "  !insertmacro \${m} \"${windows_name}\"\n")
endforeach()
math(EXPR kib "(${bytes} + 1023) / 1024")

file(WRITE "${OUT}.new"
     "; Made from ${DEPLOY} by WindowsInstallerFiles.cmake: do not edit.\n"
     "!define ORVANTO_SIZE_KB ${kib}\n"
     "!macro ORVANTO_EACH_FILE m\n${file_lines}!macroend\n"
     "!macro ORVANTO_EACH_FOLDER m\n${folder_lines}!macroend\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
