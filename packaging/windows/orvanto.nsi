; The Windows installer: the program folder that the build's `deploy`
; target lays out, installed to Program Files with a Start-menu entry and
; an uninstaller; optionally the stand-in gadgets in the gadgets folder.
; makensis gets VERSION, FILES (the deploy folder's list of files and
; folders, made by WindowsInstallerFiles.cmake), DEPLOY (that folder),
; GADGETS (an include that copies the stand-in under each gadget's name),
; ICON and OUTFILE.
;
; Neither the installer nor the uninstaller ever harms what is not theirs:
; - the uninstaller removes exactly the files of that list (and the folders
;   left empty), so whatever the user keeps in the folder stays;
; - the installer goes only into an empty or new folder or over an earlier
;   installation;
; - while the program or a gadget runs from its folder nothing is changed:
;   the user is asked to close it, a silent run ends with status 3;
; - files are replaced all or none: the new ones are unpacked beside the
;   old ones first, then each old file is moved aside and the new one moved
;   in; if any move fails, every file goes back as it was (status 5).
; A folder that is refused ends a silent run with status 4.
;
; A 64-bit installer for the 64-bit program: it also runs where only 64-bit
; programs run (and Program Files is the 64-bit one).
Target amd64-unicode
SetCompressor /SOLID lzma
AllowSkipFiles off

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "${FILES}"

Name "Orvanto"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Orvanto"
InstallDirRegKey HKLM "Software\Morvelt\Orvanto" "InstallDir"
RequestExecutionLevel admin
BrandingText "Orvanto ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanto"
!define GADGETS_DIR "C:\Morvelt\Gadgets VUX"
!define SETTINGS_DIR "C:\TempVUX"
!define UNINSTALLER "Desinstalar.exe"
; Work folders inside the installation folder (same volume, so moves are
; renames); only ever the installer's own.
!define NEW_FILES ".orvanto-novos"
!define OLD_FILES ".orvanto-anteriores"
!define REMOVED_FILES ".orvanto-removidos"

!define EXIT_RUNNING 3
!define EXIT_FOLDER 4
!define EXIT_NOT_REPLACED 5

Var Running ; the programs found running, one a line
Var Failed  ; the file that could not be moved
Var KeptText
Var Started    ; 1 once the installation's files are being put in place
Var MadeFolder ; 1 when the installation folder is the installer's own

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE un.FinishPre
!define MUI_FINISHPAGE_TITLE "O Orvanto foi desinstalado"
!define MUI_FINISHPAGE_TEXT "$KeptText"
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "PortugueseBR"

; ---------------------------------------------------------------- programs running

; $Running := the programs (other than this one) that run from the
; installation folder or the gadgets folder, one full path a line.
!macro FIND_RUNNING un
Function ${un}FindRunning
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $Running ""
  System::Call 'kernel32::GetCurrentProcessId() i .r6'
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'
  ${If} $0 != -1
    ; PROCESSENTRY32W: 568 bytes, the process id at offset 8.
    System::Alloc 568
    Pop $1
    System::Call '*$1(i 568)'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    ${DoWhile} $2 <> 0
      System::Call '*$1(i, i, i .r3)'
      ${If} $3 <> $6
        System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r3) p .r4'
        ${If} $4 != 0
          System::Call 'kernel32::QueryFullProcessImageNameW(p r4, i 0, w .r5, *i ${NSIS_MAX_STRLEN}) i .r2'
          System::Call 'kernel32::CloseHandle(p r4)'
          ${If} $2 <> 0
            ${GetParent} "$5" $2
            ${If} $2 == "$INSTDIR"
            ${OrIf} $2 == "${GADGETS_DIR}"
              StrCpy $Running "$Running$\r$\n    $5"
            ${EndIf}
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Returns once nothing runs from the folders; otherwise asks the user to
; close the programs (retry / cancel). Cancelled, or silent: nothing has
; been changed, and the run ends with status EXIT_RUNNING.
Function ${un}CloseRunning
  ${Do}
    Call ${un}FindRunning
    ${If} $Running == ""
      Return
    ${EndIf}
    DetailPrint "Programas em execução:$Running"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Estes programas estão abertos e usam os arquivos do Orvanto:$Running$\r$\n$\r$\nFeche-os e clique em Repetir, ou clique em Cancelar para sair sem alterar nada." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_RUNNING}
    ${If} ${Silent}
      Quit
    ${EndIf}
    Abort "Nada foi alterado: feche os programas abertos e tente de novo."
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro FIND_RUNNING ""
!insertmacro FIND_RUNNING "un."

; ---------------------------------------------------------------- the folder

; $R0 := why the installation folder cannot take the program, or "" when it
; is new, empty or an earlier installation.
Function CheckInstallFolder
  Push $0
  Push $1
  StrCpy $R0 ""
  ${If} ${FileExists} "$INSTDIR\*.*"
    ${IfNot} ${FileExists} "$INSTDIR\orvanto.exe"
    ${OrIfNot} ${FileExists} "$INSTDIR\${UNINSTALLER}"
      FindFirst $0 $1 "$INSTDIR\*.*"
      ${DoWhile} $1 != ""
        ${If} $1 != "."
        ${AndIf} $1 != ".."
          StrCpy $R0 "A pasta $INSTDIR já contém arquivos e não é uma instalação do Orvanto.$\r$\nPara que os arquivos do Orvanto não se misturem aos que já estão nela, escolha uma pasta vazia ou uma pasta nova."
          ${Break}
        ${EndIf}
        FindNext $0 $1
      ${Loop}
      FindClose $0
    ${EndIf}
  ${ElseIf} ${FileExists} "$INSTDIR"
    StrCpy $R0 "$INSTDIR é um arquivo, não uma pasta. Escolha uma pasta vazia ou uma pasta nova."
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

Function DirectoryLeave
  Call CheckInstallFolder
  ${If} $R0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$R0"
    Abort ; stays on the page
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------- the files

!macro MAKE_FOLDER_IN base folder
  CreateDirectory "${base}\${folder}"
!macroend
!macro MAKE_OLD_FOLDER folder
  !insertmacro MAKE_FOLDER_IN "$INSTDIR\${OLD_FILES}" "${folder}"
!macroend
!macro MAKE_FOLDER folder
  !insertmacro MAKE_FOLDER_IN "$INSTDIR" "${folder}"
!macroend
!macro MAKE_NEW_FOLDER_OF folder
  !insertmacro MAKE_FOLDER_IN "$INSTDIR\${NEW_FILES}" "${folder}"
!macroend
!macro REMOVE_FOLDER_IN base folder
  RMDir "${base}\${folder}" ; only when empty
!macroend
!macro REMOVE_NEW_FOLDER folder
  !insertmacro REMOVE_FOLDER_IN "$INSTDIR\${NEW_FILES}" "${folder}"
!macroend
!macro REMOVE_OLD_FOLDER folder
  !insertmacro REMOVE_FOLDER_IN "$INSTDIR\${OLD_FILES}" "${folder}"
!macroend
!macro REMOVE_FOLDER folder
  !insertmacro REMOVE_FOLDER_IN "$INSTDIR" "${folder}"
!macroend

!macro UNPACK_FILE file src
  File "/oname=$INSTDIR\${NEW_FILES}\${file}" "${src}"
!macroend

; Moves the earlier installation's file aside.
!macro MOVE_OLD_FILE file src
  ${If} ${FileExists} "$INSTDIR\${file}"
    ClearErrors
    Rename "$INSTDIR\${file}" "$INSTDIR\${OLD_FILES}\${file}"
    ${If} ${Errors}
      StrCpy $Failed "$INSTDIR\${file}"
      Goto notReplaced
    ${EndIf}
  ${EndIf}
!macroend

; Moves the new file in.
!macro MOVE_NEW_FILE file src
  ClearErrors
  Rename "$INSTDIR\${NEW_FILES}\${file}" "$INSTDIR\${file}"
  ${If} ${Errors}
    StrCpy $Failed "$INSTDIR\${file}"
    Goto notReplaced
  ${EndIf}
!macroend

; Undoes both moves of a file, whichever were made.
!macro RESTORE_FILE file src
  ${IfNot} ${FileExists} "$INSTDIR\${NEW_FILES}\${file}"
    Delete "$INSTDIR\${file}"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${OLD_FILES}\${file}"
    Rename "$INSTDIR\${OLD_FILES}\${file}" "$INSTDIR\${file}"
  ${EndIf}
!macroend

!macro DELETE_NEW_FILE file src
  Delete "$INSTDIR\${NEW_FILES}\${file}"
!macroend
!macro DELETE_OLD_FILE file src
  Delete "$INSTDIR\${OLD_FILES}\${file}"
!macroend

; The files of the program and its uninstaller.
!macro EACH_INSTALLED_FILE m
  !insertmacro ORVANTO_EACH_FILE ${m}
  !insertmacro ${m} "${UNINSTALLER}" ""
!macroend

; Removes the work folders and what is in them (only the installer's own
; files ever are).
Function RemoveWorkFolders
  !insertmacro EACH_INSTALLED_FILE DELETE_NEW_FILE
  !insertmacro EACH_INSTALLED_FILE DELETE_OLD_FILE
  !insertmacro ORVANTO_EACH_FOLDER REMOVE_NEW_FOLDER
  !insertmacro ORVANTO_EACH_FOLDER REMOVE_OLD_FOLDER
  RMDir "$INSTDIR\${NEW_FILES}"
  RMDir "$INSTDIR\${OLD_FILES}"
FunctionEnd

Function InstallFiles
  StrCpy $Started 1
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $MadeFolder 1
  ${EndIf}
  ; Left over by an installation that was cut off (a power cut).
  Call RemoveWorkFolders
  CreateDirectory "$INSTDIR\${NEW_FILES}"
  CreateDirectory "$INSTDIR\${OLD_FILES}"
  !insertmacro ORVANTO_EACH_FOLDER MAKE_NEW_FOLDER_OF
  !insertmacro ORVANTO_EACH_FOLDER MAKE_OLD_FOLDER
  !insertmacro ORVANTO_EACH_FOLDER MAKE_FOLDER
  !insertmacro ORVANTO_EACH_FILE UNPACK_FILE
  WriteUninstaller "$INSTDIR\${NEW_FILES}\${UNINSTALLER}"

  !insertmacro EACH_INSTALLED_FILE MOVE_OLD_FILE
  !insertmacro EACH_INSTALLED_FILE MOVE_NEW_FILE
  Call RemoveWorkFolders
  Return

  notReplaced:
  !insertmacro EACH_INSTALLED_FILE RESTORE_FILE
  Call RemoveWorkFolders
  !insertmacro ORVANTO_EACH_FOLDER REMOVE_FOLDER
  ${If} $MadeFolder == 1
    RMDir "$INSTDIR"
  ${EndIf}
  SetErrorLevel ${EXIT_NOT_REPLACED}
  MessageBox MB_OK|MB_ICONSTOP "Não foi possível substituir $Failed: o arquivo está em uso ou protegido.$\r$\nNenhum arquivo da instalação foi alterado." /SD IDOK
  ${If} ${Silent}
    Quit
  ${EndIf}
  Abort "Nenhum arquivo foi alterado."
FunctionEnd

; Unpacking cut short (a full disk): the installer's own work goes.
Function .onInstFailed
  ${If} $Started == 1
    Call RemoveWorkFolders
    !insertmacro ORVANTO_EACH_FOLDER REMOVE_FOLDER
    ${If} $MadeFolder == 1
      RMDir "$INSTDIR"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Orvanto" SecProgram
  SectionIn RO
  AddSize ${ORVANTO_SIZE_KB} ; unpacked by a function, where NSIS does not count it
  Call CheckInstallFolder
  ${If} $R0 != ""
    SetErrorLevel ${EXIT_FOLDER}
    MessageBox MB_OK|MB_ICONSTOP "$R0" /SD IDOK
    ${If} ${Silent}
      Quit
    ${EndIf}
    Abort "Nada foi instalado."
  ${EndIf}
  Call CloseRunning
  Call InstallFiles
  SetOutPath "$INSTDIR"
  WriteRegStr HKLM "Software\Morvelt\Orvanto" "InstallDir" "$INSTDIR"

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Orvanto"
  CreateShortcut "$SMPROGRAMS\Orvanto\Orvanto.lnk" "$INSTDIR\orvanto.exe"
  CreateShortcut "$SMPROGRAMS\Orvanto\Desinstalar o Orvanto.lnk" "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Orvanto"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Morvelt"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvanto.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${ORVANTO_SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Off by default: an installation's own gadgets live in that folder, so it
; is only filled when it does not exist yet.
Section /o "Gadgets de demonstração em ${GADGETS_DIR}" SecGadgets
  IfFileExists "${GADGETS_DIR}\*.*" gadgetsFolderExists
  SetOutPath "${GADGETS_DIR}"
  ; Each stand-in loads the same libraries as the program, from its folder.
  File /r /x "orvanto.exe" /x "orvanto-gadget.exe" "${DEPLOY}\*.*"
  !include "${GADGETS}"
  Goto gadgetsDone
  gadgetsFolderExists:
  DetailPrint "A pasta ${GADGETS_DIR} já existe: nenhuma gadget de demonstração foi copiada."
  gadgetsDone:
SectionEnd

Function .onInit
  ; "/GADGETS" selects the demo gadgets (for silent installs with /S).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/GADGETS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecGadgets}
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------- uninstall

!macro UN_MAKE_REMOVED_FOLDER folder
  CreateDirectory "$INSTDIR\${REMOVED_FILES}\${folder}"
!macroend
!macro UN_REMOVE_REMOVED_FOLDER folder
  RMDir "$INSTDIR\${REMOVED_FILES}\${folder}"
!macroend

; Moves a file of the installation aside, to be deleted once all are.
!macro UN_MOVE_FILE file src
  ${If} ${FileExists} "$INSTDIR\${file}"
    ClearErrors
    Rename "$INSTDIR\${file}" "$INSTDIR\${REMOVED_FILES}\${file}"
    ${If} ${Errors}
      StrCpy $Failed "$INSTDIR\${file}"
      Goto notRemoved
    ${EndIf}
  ${EndIf}
!macroend
!macro UN_RESTORE_FILE file src
  ${If} ${FileExists} "$INSTDIR\${REMOVED_FILES}\${file}"
    Rename "$INSTDIR\${REMOVED_FILES}\${file}" "$INSTDIR\${file}"
  ${EndIf}
!macroend
!macro UN_DELETE_FILE file src
  Delete "$INSTDIR\${REMOVED_FILES}\${file}"
!macroend

Section "Uninstall"
  Call un.CloseRunning
  ; Every file first moves aside, so that a file in use leaves the
  ; installation whole; only then are they deleted.
  !insertmacro ORVANTO_EACH_FOLDER UN_MAKE_REMOVED_FOLDER
  !insertmacro EACH_INSTALLED_FILE UN_MOVE_FILE
  !insertmacro EACH_INSTALLED_FILE UN_DELETE_FILE
  !insertmacro ORVANTO_EACH_FOLDER UN_REMOVE_REMOVED_FOLDER
  RMDir "$INSTDIR\${REMOVED_FILES}"
  !insertmacro ORVANTO_EACH_FOLDER REMOVE_FOLDER
  RMDir "$INSTDIR" ; only when nothing else is left in it

  SetShellVarContext all
  Delete "$SMPROGRAMS\Orvanto\Orvanto.lnk"
  Delete "$SMPROGRAMS\Orvanto\Desinstalar o Orvanto.lnk"
  RMDir "$SMPROGRAMS\Orvanto"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Morvelt\Orvanto"
  DeleteRegKey /ifempty HKLM "Software\Morvelt"
  Return

  notRemoved:
  !insertmacro EACH_INSTALLED_FILE UN_RESTORE_FILE
  !insertmacro ORVANTO_EACH_FOLDER UN_REMOVE_REMOVED_FOLDER
  RMDir "$INSTDIR\${REMOVED_FILES}"
  SetErrorLevel ${EXIT_NOT_REPLACED}
  MessageBox MB_OK|MB_ICONSTOP "Não foi possível remover $Failed: o arquivo está em uso ou protegido.$\r$\nNenhum arquivo foi removido." /SD IDOK
  ${If} ${Silent}
    Quit
  ${EndIf}
  Abort "Nenhum arquivo foi removido."
SectionEnd

; The last page says what stays.
Function un.FinishPre
  StrCpy $KeptText "O Orvanto foi removido deste computador. Foram mantidas:$\r$\n$\r$\n- a pasta de configurações ${SETTINGS_DIR}, com o arquivo ConfigGadGet.Ini, que as gadgets também usam;$\r$\n- a pasta das Gadgets ${GADGETS_DIR}."
  ${If} ${FileExists} "$INSTDIR\*.*"
    StrCpy $KeptText "$KeptText$\r$\n- os arquivos de $INSTDIR que não foram instalados pelo Orvanto."
  ${EndIf}
FunctionEnd
