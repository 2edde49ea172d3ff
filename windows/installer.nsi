; The Windows installer: a per-user install, without administrator rights,
; of the same folder the zip holds. windows/CMakeLists.txt builds it with
;   makensis -DVERSION=... -DSTAGE=<the folder> -DFILES=<files.nsh>
;            -DICON=<the launcher's .ico> -DWEB=<address> -DOUTFILE=<setup.exe>
; FILES holds the two macros that install and remove the files, made from
; the one list the zip is made from too.

!ifndef VERSION | STAGE | FILES | ICON | WEB | OUTFILE
    !error "windows/CMakeLists.txt passes VERSION, STAGE, FILES, ICON, WEB and OUTFILE"
!endif

!define NAME "Osmira RIV-K VNTX"
!define PUBLISHER "QUERNA"
; The installed apps' entry, under the user's own hive.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Osmira"
!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"

; The programs are 64-bit, so the installer is too.
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

Name "${NAME}"
BrandingText "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
; The user's own programs folder: writable without rights, so a relative
; output beside the calculator works.
InstallDir "$LOCALAPPDATA\Programs\Osmira"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\osmiraproj.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The language follows the user's: Spanish, as the program speaks, or English.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Spanish"

!include "${FILES}"

Section "Install"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    !insertmacro OSMIRA_INSTALL_FILES
    ; The sample is what a run without arguments reads, so the user may have
    ; made it theirs: it is written only where there is none, and the time
    ; it was written with kept, for the uninstaller to see it unchanged.
    IfFileExists "$INSTDIR\egeo_loc.txt" sample_there
        File "${STAGE}\egeo_loc.txt"
        GetFileTime "$INSTDIR\egeo_loc.txt" $0 $1
        WriteRegStr HKCU "${UNINSTALL_KEY}" "SampleTime" "$0 $1"
    sample_there:
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; Made while the output path is the install folder, which thus becomes
    ; its working folder: a default run reads egeo_loc.txt there.
    CreateShortCut "${SHORTCUT}" "$INSTDIR\osmiraproj.exe" "" "$INSTDIR\osmiraproj.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${WEB}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\osmiraproj.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Exactly what was installed, one file at a time: the folder may hold the
; user's own outputs and input, so it goes only if it is empty then.
Section "Uninstall"
    SetShellVarContext current
    !insertmacro OSMIRA_REMOVE_FILES
    ; The sample goes only as it was written: changed, it is the user's.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "SampleTime"
    GetFileTime "$INSTDIR\egeo_loc.txt" $1 $2
    StrCmp $0 "$1 $2" 0 sample_kept
        Delete "$INSTDIR\egeo_loc.txt"
    sample_kept:
    Delete "$INSTDIR\uninstall.exe"
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    RMDir "$INSTDIR"
SectionEnd
