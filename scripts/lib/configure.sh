# configure DIR CMAKE-ARGS...: configures the build folder DIR with Ninja (which keeps both cores
# busy across targets and starts no shell per step). A folder an earlier version made with
# another generator is configured afresh; what it built is rebuilt.
configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}
