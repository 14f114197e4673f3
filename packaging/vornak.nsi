; Windows installer of the Vornak launcher: per machine, under Program Files,
; with Start-menu and desktop shortcuts, an entry in the installed programs
; and the browser control's newest document mode for the program; /S
; installs and uninstalls silently. The "installer" target of the
; win32 and win64 presets (packaging/CMakeLists.txt) builds it and defines:
;   BRAND     the brand's brand.nsh (cmake/brand.py), which defines as NSIS
;             strings ("$" doubled, quotes escaped): EXE_NAME, the program's
;             name when installed; VERSION, PRODUCT_NAME, COMPANY_NAME and
;             COPYRIGHT, the uninstall entry's; VI_PRODUCT_NAME, VI_COMPANY_NAME
;             and VI_COPYRIGHT, the same for the version record (VIAddVersionKey
;             leaves "$$" doubled: "$" single); PRODUCT_LABEL, the name as the
;             pages' labels show it ("&" doubled: no underlined letter)
;   ARCH      x86 or amd64: the installer's stubs and the Program Files folder
;   EXE       the Vornak.exe to install
;   ICON      the program's icon
;   OUTFILE   the installer to write
;   CMAKE, SIGN_UNINSTALLER: "CMAKE -P SIGN_UNINSTALLER FILE" signs the
;             uninstaller when the build signs (cmake/sign.cmake.in)
;   UPDATE    (only in a launcher that updates itself) the mode the launcher
;             runs it in: "/S /UPDATE=<pid>" waits for that launcher to end,
;             installs over it and starts the new one

Unicode true
!include "${BRAND}"
Target ${ARCH}-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
; The uninstaller is packed signed, so that the one the installer puts down
; carries the publisher's signature too.
!uninstfinalize '"${CMAKE}" -P "${SIGN_UNINSTALLER}" "%1"' = 0

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_NAME}"
; The browser control's document mode per program. The key is shared with
; other programs: only the value named after ours is ours.
!define EMULATION_KEY "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
!define IE11_EDGE 11001 ; IE 11's edge mode, whatever the page declares
!define SHORTCUT "${PRODUCT_NAME}.lnk"

Name "${PRODUCT_NAME}" "${PRODUCT_LABEL}"
OutFile "${OUTFILE}"
!if "${ARCH}" == "amd64"
    InstallDir "$PROGRAMFILES64\${PRODUCT_NAME}"
!else
    InstallDir "$PROGRAMFILES\${PRODUCT_NAME}"
!endif
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${VI_PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${VI_COMPANY_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${VI_COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${VI_PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

; Both halves work for all users: shortcuts in the common folders, the
; registry's 64-bit view for the 64-bit build (the view its program reads;
; the 32-bit product reads the 32-bit one, which is the default here), and
; only as an administrator (anyone else would get a half-made installation).
!macro PREPARE
    SetShellVarContext all
    !if "${ARCH}" == "amd64"
        ${IfNot} ${RunningX64}
            MessageBox MB_ICONSTOP "This installer is for 64-bit Windows." /SD IDOK
            SetErrorLevel 216 ; ERROR_EXE_MACHINE_TYPE_MISMATCH
            Quit
        ${EndIf}
        SetRegView 64
    !endif
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "admin"
        MessageBox MB_ICONSTOP "${PRODUCT_NAME} is installed for all users: run this as an administrator." /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
!macroend

!ifdef UPDATE
Var UpdatePid
; A file that cannot be replaced (a program still running) fails the
; install rather than being skipped: an update is done or not at all.
AllowSkipFiles off
!endif

Function .onInit
    !insertmacro PREPARE
!ifdef UPDATE
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/UPDATE=" $UpdatePid
    ${IfNot} ${Errors}
        ; The launcher that ran this ends at once, but holds its program
        ; file open until it has: wait for it, a minute at most.
        System::Call "kernel32::OpenProcess(i 0x00100000, i 0, i $UpdatePid) p .r1" ; SYNCHRONIZE
        ${If} $1 P<> 0
            System::Call "kernel32::WaitForSingleObject(p r1, i 60000) i .r2"
            System::Call "kernel32::CloseHandle(p r1)"
        ${EndIf}
        ; Over the installed one, wherever it was put. Read here, in the
        ; registry view PREPARE chose: InstallDirRegKey reads before it.
        ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
        ${If} $0 != ""
            StrCpy $INSTDIR $0
        ${EndIf}
    ${EndIf}
!endif
FunctionEnd

!ifdef UPDATE
; Back to the player: the new launcher takes the old one's place, or the
; old one comes back when the update could not be made.
!macro START_LAUNCHER
    ${If} $UpdatePid != ""
        Exec '"$INSTDIR\${EXE_NAME}"'
    ${EndIf}
!macroend

Function .onInstSuccess
    !insertmacro START_LAUNCHER
FunctionEnd

Function .onInstFailed
    !insertmacro START_LAUNCHER
FunctionEnd
!endif

Function un.onInit
    !insertmacro PREPARE
FunctionEnd

Section
    SetOutPath "$INSTDIR"
    ; The program's time stays out of the installer: the same source makes
    ; the same installer.
    SetDateSave off
    File "/oname=${EXE_NAME}" "${EXE}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; The shortcuts start in $INSTDIR (the output path) and show the
    ; program's own icon.
    CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0
    CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

    WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT_NAME}"
    WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${COMPANY_NAME}"
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
    WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0

    ; Left alone, the browser control shows every page in IE 7's document
    ; mode (and may put intranet addresses into compatibility view): no
    ; canvas, no modern layout or script. This value gives the launcher the
    ; newest mode, in the registry view that the installed program reads.
    WriteRegDWORD HKLM "${EMULATION_KEY}" "${EXE_NAME}" ${IE11_EDGE}
SectionEnd

; Removes exactly what the installer made; the folder goes only if nothing
; else was put there. A running launcher's file goes at the next restart.
Section "Uninstall"
    Delete "$DESKTOP\${SHORTCUT}"
    Delete "$SMPROGRAMS\${SHORTCUT}"
    Delete /REBOOTOK "$INSTDIR\${EXE_NAME}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
    DeleteRegKey HKLM "${UNINST_KEY}"
    DeleteRegValue HKLM "${EMULATION_KEY}" "${EXE_NAME}"
SectionEnd
