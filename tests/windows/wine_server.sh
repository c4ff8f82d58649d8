#!/bin/sh
# The Wine server of the Windows tests: `start` makes the tests' Wine prefix
# ($WINEPREFIX, inside the build tree) when it is not there yet and keeps one
# server and Wine's services running for the whole run, so that each test's
# start of a program does not wait for them; `stop` ends them. Without Wine it
# does nothing and the tests skip.
if ! command -v wineserver >/dev/null 2>&1 || ! command -v wine >/dev/null 2>&1; then
  echo "Wine is not installed: the Windows tests skip (make windows installs it)"
  exit 0
fi
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the tests}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
case "$1" in
  start)
    mkdir -p "$WINEPREFIX" || exit 1
    # Up to two minutes after the last Wine process, should the stop not come.
    wineserver -p120 </dev/null >/dev/null 2>&1
    # The services start here, away from the tests' pipes: started by a test's
    # program they would hold its output open for as long as the server runs.
    if [ -f "$WINEPREFIX/system.reg" ]; then
      wineboot </dev/null >/dev/null 2>&1 || exit 1
    else
      echo "making the Wine prefix $WINEPREFIX"
      wineboot -i </dev/null >/dev/null 2>&1 || exit 1
    fi
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
exit 0
