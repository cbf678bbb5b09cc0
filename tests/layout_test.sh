#!/usr/bin/env bash
# The local site's rooms depend one way: each may include only the rooms it
# names, and the third-party headers its target links. A room that reaches
# past them would link what it does not name.
set -euo pipefail
cd "$1/docsite"
status=0
# room: the project headers it may include; the system headers it may not.
check() {
  local room=$1 allowed=$2 forbidden=$3
  while IFS= read -r line; do
    file=${line%%:*}
    header=$(sed -E 's/.*#include [<"]([^>"]+)[>"].*/\1/' <<<"$line")
    if [[ $header == docsite/* || $header == site/* || $header == window/* ]]; then
      [[ $header =~ ^($allowed)$ ]] && continue
      echo "layout: $file includes $header, outside what $room may use" >&2
      status=1
    elif [[ -n $forbidden && $header =~ ^($forbidden) ]]; then
      echo "layout: $file includes $header, a library $room does not link" >&2
      status=1
    fi
  done < <(grep -H '#include' "$room"/*.h "$room"/*.cpp "$room"/*.in 2>/dev/null || true)
}
check text 'docsite/text/.*' 'microhttpd|sys/|dirent|fcntl|curl|libxml|sqlite|poppler|Q'
check names 'docsite/(text|names)/.*' 'iconv|microhttpd|sys/|dirent|fcntl|curl|libxml|sqlite|poppler|Q'
check editions 'docsite/(text|names|editions)/.*' 'iconv|microhttpd|sys/|dirent|fcntl|curl|libxml|sqlite|poppler|Q'
check store 'docsite/(text|names|store)/.*' 'iconv|microhttpd|curl|libxml|Q'
check reader 'docsite/(text|names|editions|reader)/.*' 'iconv|microhttpd|curl|sqlite|Q'
check library 'docsite/(text|names|editions|store|library)/.*|docsite/reader/(reader_process|reading_report)\.h' 'iconv|microhttpd|curl|libxml|poppler|seccomp|Q'
check http 'docsite/http/.*|site/addresses\.h' 'unicode/|iconv|curl|libxml|Q'
check web 'docsite/(text|names|editions|library|http|web)/.*|site/addresses\.h' 'iconv|curl|libxml|Q'
check app 'docsite/(library|web)/.*' 'curl|libxml|Q'
exit $status
