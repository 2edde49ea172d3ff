; The Windows installer: a per-user install, without administrator rights,
; of the same folder the zip holds. windows/CMakeLists.txt builds it with
;   makensis -DVERSION=... -DSTAGE=<the folder> -DFILES=<files.nsh>
;            -DICON=<the programs' .ico> -DWEB=<address> -DSIGN=<windows/sign.sh>
;            -DPYTHON=<Debian's python3> -DDESCRIBE=<describe_uninstaller.py>
;            -DOUTFILE=<setup.exe>
; FILES holds the two macros that install and remove the files, made from
; the one list the zip is made from too.

!ifndef VERSION | STAGE | FILES | ICON | WEB | SIGN | PYTHON | DESCRIBE | OUTFILE
    !error "windows/CMakeLists.txt passes VERSION, STAGE, FILES, ICON, WEB, SIGN, PYTHON, DESCRIBE and OUTFILE"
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

; The uninstaller is written with the installer's version block: before it
; is embedded, it is made to say it is the uninstaller, then signed as the
; installer is once written (sign.sh signs only when a key is given).
!uninstfinalize '"${PYTHON}" "${DESCRIBE}" "%1" "${NAME} uninstaller"'
!uninstfinalize '"${SIGN}" "%1"'
!finalize '"${SIGN}" "%1"'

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
!include "LogicLib.nsh"

LangString RUNNING ${LANG_ENGLISH} "${NAME} is running from $INSTDIR ($R0).$\r$\n$\r$\nClose the launcher and the consoles of its runs, then choose Retry."
LangString RUNNING ${LANG_SPANISH} "${NAME} se está ejecutando desde $INSTDIR ($R0).$\r$\n$\r$\nCierre el lanzador y las consolas de sus ejecuciones, y pulse Reintentar."

; Whether a program of ours is running from the install folder: Windows
; lets no one open a running program's file for writing (and so neither
; replace nor delete it). Leaves the names of those that are in $R0,
; separated by ", ", or "" if none is.
!macro OSMIRA_CHECK_RUNNING name
    ${If} ${FileExists} "$INSTDIR\${name}"
        ; GENERIC_WRITE, no sharing, OPEN_EXISTING
        System::Call 'kernel32::CreateFileW(w "$INSTDIR\${name}", i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p .r0'
        ${If} $0 = -1
            ${If} $R0 == ""
                StrCpy $R0 "${name}"
            ${Else}
                StrCpy $R0 "$R0, ${name}"
            ${EndIf}
        ${Else}
            System::Call 'kernel32::CloseHandle(p r0)'
        ${EndIf}
    ${EndIf}
!macroend
!macro OSMIRA_RUNNING_PROGRAMS un
Function ${un}RunningPrograms
    Push $0
    StrCpy $R0 ""
    !insertmacro OSMIRA_CHECK_RUNNING osmiraproj.exe
    !insertmacro OSMIRA_CHECK_RUNNING osmiraconsola.exe
    !insertmacro OSMIRA_CHECK_RUNNING osmira.exe
    Pop $0
FunctionEnd

; Nothing is changed while a program of ours runs from the folder, or files
; would be left behind: a user is asked to close them and may try again; a
; silent run ends with status 2, having changed nothing.
Function ${un}EnsureNothingRuns
    again:
    Call ${un}RunningPrograms
    StrCmp $R0 "" 0 +2
        Return
    ${If} ${Silent}
        SetErrorLevel 2
        Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" /SD IDCANCEL IDRETRY again
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro OSMIRA_RUNNING_PROGRAMS ""
!insertmacro OSMIRA_RUNNING_PROGRAMS "un."

Section "Install"
    SetShellVarContext current
    ; Installing over a running install would leave its old programs.
    Call EnsureNothingRuns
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
    ; Started in its folder (_?=), the uninstaller can look for programs of
    ; ours still running before it hands over to a copy of itself, and so
    ; tell whoever started it, by its status, that it changed nothing.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    ; The size of what the section installs, in KiB, for the installed apps.
    SectionGetSize 0 $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Started in the install folder (with _?=, as the installed apps' entry
; starts it), the uninstaller cannot delete itself: once nothing of ours runs
; there, it starts a copy of itself in the temporary folder, which does the
; work, and ends. Started without _?=, NSIS has made that copy already.
Function un.onInit
    SetShellVarContext current
    Call un.EnsureNothingRuns
    ${If} $EXEDIR == $INSTDIR
        GetTempFileName $0
        Delete $0
        StrCpy $0 "$0.exe"
        ClearErrors
        CopyFiles /SILENT "$EXEPATH" "$0"
        ${If} ${Silent}
            Exec '"$0" /S _?=$INSTDIR'
        ${Else}
            Exec '"$0" _?=$INSTDIR'
        ${EndIf}
        ; Quit alone would say "aborted by the script" (2).
        ${If} ${Errors}
            SetErrorLevel 1
        ${Else}
            SetErrorLevel 0
        ${EndIf}
        Quit
    ${EndIf}
FunctionEnd

; Exactly what was installed, one file at a time: the folder may hold the
; user's own outputs and input, so it goes only if it is empty then.
Section "Uninstall"
    SetShellVarContext current
    ; A program may have been started since the uninstaller was.
    Call un.EnsureNothingRuns
    !insertmacro OSMIRA_REMOVE_FILES
    ; The sample goes only as it was written: changed, it is the user's.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "SampleTime"
    GetFileTime "$INSTDIR\egeo_loc.txt" $1 $2
    StrCmp $0 "$1 $2" 0 sample_kept
        Delete "$INSTDIR\egeo_loc.txt"
    sample_kept:
    ; The uninstaller started in the folder may take a moment to end.
    ${For} $0 1 50
        Delete "$INSTDIR\uninstall.exe"
        ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
            ${Break}
        ${EndIf}
        Sleep 100
    ${Next}
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    RMDir "$INSTDIR"
SectionEnd
