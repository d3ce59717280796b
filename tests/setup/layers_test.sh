#!/bin/sh
# The layer check passes on the source tree and refuses a tree whose contract
# includes a window, whose window includes the engine's headers, whose
# holders of C objects include the browser core and whose engine part builds
# a window of its own, naming each.
# usage: layers_test.sh CMAKE SOURCE_DIR
set -u
cmake=$1 src=$2
"$cmake" -DROOT="$src" -P "$src/cmake/check_layers.cmake" || { echo "the source tree fails the check"; exit 1; }
out=$("$cmake" -DROOT="$src/tests/setup/layers" -P "$src/cmake/check_layers.cmake" 2>&1) && {
  echo "an upward include passed the check"; exit 1; }
for expected in "engine/upward.h: engine/ may not include dialogs/window.h" \
                "dialogs/window.h: dialogs/ may not include the engine's <webkit/webkit.h>" \
                "engine/webkit/glib/upward.h: engine/webkit/glib/ may not include engine/webkit/browser/webkit_browser.h" \
                "engine/webkit/downloads/list_window.h: engine/webkit/downloads/ may not include the window toolkit/tool_window.h" \
                "engine/webkit/downloads/list_window.h: engine/webkit/downloads/ may not include the window <gtkmm/window.h>"; do
  case $out in
    *"$expected"*) ;;
    *) echo "not reported: $expected"; echo "$out"; exit 1 ;;
  esac
done
# An include of the layer's own folder and of one below is allowed.
case $out in
  *"may not include engine/upward.h"*) echo "dialogs/ including engine/ was refused"; echo "$out"; exit 1 ;;
  *"toolkit/services.h"*) echo "the engine's use of the toolkit's services was refused"; echo "$out"; exit 1 ;;
esac
echo ok
