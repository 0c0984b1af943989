# Sourced by the host test scripts with the library's path as $library: a
# library built with AddressSanitizer/UndefinedBehaviorSanitizer is tested
# with the sanitizer runtimes preloaded into the host process (leak checks
# off: the interpreters keep memory until exit). Sets preload, empty for any
# other library.
preload=""
if readelf -d "$library" | grep -q 'NEEDED.*libasan'; then
  preload="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
