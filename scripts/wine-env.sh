#!/usr/bin/env bash
# Sourced by run.sh and test.sh: a private Wine prefix, a virtual X display when needed (of the
# size in WINE_ENV_SCREEN, 1920x1080x24 by default), and one warm wineserver.
# `wine_env_start PREFIX [need_virtual_display]` (once or more: each start exports its own
# DISPLAY and WINEPREFIX) then `wine_env_stop`, which stops only what the starts started: a
# wineserver that was already serving a prefix (another run's, with its programs) and an X
# display that was already there are left alone.

_wine_env_xvfb_pids=()
_wine_env_own_servers=()

# `wine_reg_add ARGS...`: `wine reg add ARGS /f`, tried again when Wine fails to start the tool
# (a start can fail now and then, more often on a loaded machine and in a prefix just made): a
# value the programs depend on is never silently missing, and one lost start does not end the run.
wine_reg_add() {
  local attempt
  for attempt in 1 2 3 4; do
    if wine reg add "$@" /f >/dev/null 2>&1; then
      return 0
    fi
    sleep "$attempt"
  done
  echo "Could not set the registry value: reg add $*" >&2
  return 1
}

wine_env_start() {
  local prefix=$1 force_virtual=${2:-0}
  export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml="

  if [[ $force_virtual == 1 || -z ${DISPLAY:-} ]]; then
    # Xvfb picks a free display number itself and reports it, so parallel runs never collide.
    local fifo n
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${WINE_ENV_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    _wine_env_xvfb_pids+=($!)
    read -r -t 30 n <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; return 1; }
    rm -f "$fifo"
    export DISPLAY=":$n"
    echo "Virtual display $DISPLAY (Xvfb pid $!)"
  fi

  mkdir -p "$WINEPREFIX"
  # A persistent server for the whole run; exit code 2 says the prefix has one running already.
  local server_status=0
  wineserver -p 2>/dev/null || server_status=$?
  if [[ $server_status == 0 ]]; then
    _wine_env_own_servers+=("$WINEPREFIX")
  fi
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "Creating Wine prefix $WINEPREFIX ..."
    wineboot -i >/dev/null 2>&1 || true
  fi
  # A program that crashes prints Wine's backtrace and ends, rather than waiting on a crash dialog
  # that nobody on the virtual display will answer (a test would sit until its time-out).
  wine_reg_add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
  # The families the program asks DirectWrite and GDI for, mapped to installed fonts. Wine's own
  # menus and controls draw with Tahoma: it is replaced by a font that holds every European letter
  # (the language lists show "Čeština"), linked to a font that holds Japanese and Chinese for the
  # rest. The link is the replacement's, not Tahoma's own: Wine writes Tahoma's links anew whenever
  # a process starts with another code page than the last (the program runs in UTF-8), so a link
  # of Tahoma's held only until the program's first start, and the programs started before it
  # (the first Notepad of a fresh prefix) drew their lines with the linked font's taller metrics.
  wine_reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'DejaVu Sans' \
    /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP'
  # Wine draws the glyphs of title-bar buttons, scrollbar arrows and menu checks from Marlett,
  # which this build of Wine ships (fonts-wine) but does not find by itself: without it they show
  # as letters ("0 1 r").
  if [[ -f /usr/share/wine/fonts/marlett.ttf ]]; then
    wine_reg_add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'Marlett (TrueType)' /t REG_SZ \
      /d 'Z:\usr\share\wine\fonts\marlett.ttf'
  fi
  local family replacement
  while IFS='=' read -r family replacement; do
    wine_reg_add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /t REG_SZ /d "$replacement"
  done <<'FONTS'
Segoe UI=DejaVu Sans
Segoe UI Semibold=DejaVu Sans
Segoe UI Light=DejaVu Sans
Segoe UI Symbol=DejaVu Sans
Segoe UI Emoji=DejaVu Sans
Segoe MDL2 Assets=DejaVu Sans
Consolas=DejaVu Sans Mono
Arial=Liberation Sans
Tahoma=DejaVu Sans
Microsoft YaHei=Noto Sans CJK SC
Yu Gothic UI=Noto Sans CJK JP
Malgun Gothic=Noto Sans CJK KR
FONTS
}

# `wine_env_unmanaged PROGRAM.exe...`, after a start: without a window manager, Wine leaves
# top-level windows to a manager that never comes. They get no title bar to move or close them
# by, and every hide of a shown window holds its thread about 2 s while Wine waits for the
# manager to withdraw it. Where no manager runs on the display, the programs named are told that
# nothing manages their windows (for them alone, in the prefix's per-program settings): Wine
# draws their frames itself and hides them at once, as Windows does. Where one runs, they are
# left to it.
wine_env_unmanaged() {
  local program key managed=0
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    managed=1
  fi
  for program in "$@"; do
    key="HKCU\\Software\\Wine\\AppDefaults\\$program\\X11 Driver"
    if [[ $managed == 1 ]]; then
      wine reg delete "$key" /v Managed /f >/dev/null 2>&1 || true
    else
      wine_reg_add "$key" /v Managed /t REG_SZ /d N
    fi
  done
}

# `wine_env_own_user_folders`, after a start: a fresh prefix makes the user's Pictures,
# Documents, Desktop, Music, Videos and Downloads symbolic links to the Unix home folder. A test
# that saves into Pictures (where profiles without a folder save) would write into the machine's
# home; each link becomes an empty folder of the prefix instead.
wine_env_own_user_folders() {
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/{Pictures,Documents,Desktop,Music,Videos,Downloads}; do
    if [[ -L $link ]]; then
      rm -f "$link"
      mkdir -p "$link"
    fi
  done
}

wine_env_stop() {
  local prefix pid
  for prefix in "${_wine_env_own_servers[@]}"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
  _wine_env_own_servers=()
  for pid in "${_wine_env_xvfb_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  _wine_env_xvfb_pids=()
}
