; The Windows installer. Pumo.clap goes where CLAP hosts look
; (%COMMONPROGRAMFILES%\CLAP), the Pumo.vst3 bundle where VST3
; hosts look (%COMMONPROGRAMFILES%\VST3), and the licences and the uninstaller
; into %PROGRAMFILES%\Pumo; Add/Remove Programs lists it. /S installs and
; uninstalls silently. While a running program (a host that has Pumo loaded)
; holds a module, Windows lets no one write or delete it: both then change
; nothing and end with exit code 2 (after a message, unless silent), and
; succeed once the host is closed. scripts/package.sh runs:
;   makensis -DVERSION=1.0.0 -DSTAGE=<tree installed with the prefix "C:/Program Files">
;            -DOUTFILE=<setup.exe> -DSIZE_KB=<installed size> pumo.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
; A file that cannot be written ends the run instead of being skipped.
AllowSkipFiles off

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pumo"
!define PUBLISHER "Melvo"

Name "Pumo ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Pumo"
BrandingText "${PUBLISHER} Pumo ${VERSION}"
LicenseData "${STAGE}/Pumo/LICENSE.txt"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Pumo"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "Pumo ${VERSION} installer"
VIAddVersionKey "LegalCopyright" "Copyright (c) ${PUBLISHER}, MIT License"

Page license
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; For all users, in the 64-bit views of the file system and the registry.
Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; Checked before anything changes, so that a refused run leaves the install
; whole and Add/Remove Programs true to it. $R0 is a file the run replaces or
; removes; opening it for writing fails while a program has it loaded.
!macro RefuseIfHeld UN
Function ${UN}RefuseIfHeld
retry:
  IfFileExists "$R0" 0 free
  ClearErrors
  FileOpen $R1 "$R0" a
  IfErrors held
  FileClose $R1
  Goto free
held:
  MessageBox MB_RETRYCANCEL|MB_ICONSTOP "$R0 is in use: a running program, a host with Pumo loaded, holds it.$\n$\nClose the programs that use Pumo and click Retry, or click Cancel to leave Pumo as it is." /SD IDCANCEL IDRETRY retry
  Abort "$R0 is in use; Pumo is left as it was."
free:
FunctionEnd
!macroend
!insertmacro RefuseIfHeld ""
!insertmacro RefuseIfHeld "un."

!macro RefuseIfModulesHeld UN
  StrCpy $R0 "$COMMONFILES64\CLAP\Pumo.clap"
  Call ${UN}RefuseIfHeld
  StrCpy $R0 "$COMMONFILES64\VST3\Pumo.vst3\Contents\x86_64-win\Pumo.vst3"
  Call ${UN}RefuseIfHeld
!macroend

; A program can also hold a file open for reading without letting it be
; deleted, which the check above lets through: the uninstaller removes the
; modules first and stops, its entry kept, while one is left.
!macro AbortIfLeft FILE
  IfFileExists "${FILE}" 0 +3
    MessageBox MB_OK|MB_ICONSTOP "${FILE} cannot be removed: a running program holds it.$\n$\nClose the programs that use Pumo and uninstall again." /SD IDOK
    Abort "${FILE} cannot be removed; the uninstaller stopped."
!macroend

Section "Pumo"
  !insertmacro RefuseIfModulesHeld ""
  SetOutPath "$COMMONFILES64\CLAP"
  File "${STAGE}/Common Files/CLAP/Pumo.clap"
  SetOutPath "$COMMONFILES64\VST3"
  File /r "${STAGE}/Common Files/VST3/Pumo.vst3"
  SetOutPath "$INSTDIR"
  File "${STAGE}/Pumo/*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Pumo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes only what the installer wrote: $INSTDIR may have been moved with /D.
Section "Uninstall"
  !insertmacro RefuseIfModulesHeld "un."
  Delete "$COMMONFILES64\CLAP\Pumo.clap"
  !insertmacro AbortIfLeft "$COMMONFILES64\CLAP\Pumo.clap"
  RMDir /r "$COMMONFILES64\VST3\Pumo.vst3"
  !insertmacro AbortIfLeft "$COMMONFILES64\VST3\Pumo.vst3"
  Delete "$INSTDIR\LICENSE*.txt"
  Delete "$INSTDIR\OFL-*.txt"
  Delete "$INSTDIR\THIRD-PARTY.md"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
