#!/bin/sh
# Runs a Windows program under Wine in the tests' Wine prefix ($WINEPREFIX):
# the emulator through which CTest starts the cross-built test binaries, and
# the way the Linux build's tests start tidlist.exe. wine_server.sh starts the
# prefix's server first.
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the tests}"
export WINEPREFIX
export WINEDEBUG=-all
# No .NET or HTML engine to offer to install in a new prefix.
export WINEDLLOVERRIDES='mscoree,mshtml='
exec wine "$@"
