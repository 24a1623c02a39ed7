#!/usr/bin/env bash
# Sourced by run.sh and test.sh: a private Wine prefix, a virtual X display when needed, and
# one warm wineserver. `wine_env_start PREFIX [need_virtual_display]` then `wine_env_stop`.

_wine_env_xvfb_pid=""

wine_env_start() {
  local prefix=$1 force_virtual=${2:-0}
  export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml="

  if [[ $force_virtual == 1 || -z ${DISPLAY:-} ]]; then
    # Xvfb picks a free display number itself and reports it, so parallel runs never collide.
    local fifo n
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    _wine_env_xvfb_pid=$!
    read -r -t 30 n <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; return 1; }
    rm -f "$fifo"
    export DISPLAY=":$n"
    echo "Virtual display $DISPLAY (Xvfb pid $_wine_env_xvfb_pid)"
  fi

  mkdir -p "$WINEPREFIX"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "Creating Wine prefix $WINEPREFIX ..."
    wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -p 2>/dev/null || true  # already running is fine
  # The families the program asks DirectWrite and GDI for, mapped to installed fonts; Wine's own
  # menus and controls draw with Tahoma, which gets a font that also holds Japanese and Chinese.
  local family replacement
  while IFS='=' read -r family replacement; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /t REG_SZ /d "$replacement" /f >/dev/null 2>&1
  done <<'FONTS'
Segoe UI=DejaVu Sans
Segoe UI Semibold=DejaVu Sans
Segoe UI Light=DejaVu Sans
Segoe UI Symbol=DejaVu Sans
Segoe UI Emoji=DejaVu Sans
Segoe MDL2 Assets=DejaVu Sans
Consolas=DejaVu Sans Mono
Arial=Liberation Sans
Tahoma=Noto Sans CJK JP
Microsoft YaHei=Noto Sans CJK SC
Yu Gothic UI=Noto Sans CJK JP
Malgun Gothic=Noto Sans CJK KR
FONTS
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [[ -n $_wine_env_xvfb_pid ]]; then
    kill "$_wine_env_xvfb_pid" 2>/dev/null || true
    wait "$_wine_env_xvfb_pid" 2>/dev/null || true
    _wine_env_xvfb_pid=""
  fi
}
