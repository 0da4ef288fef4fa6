#!/usr/bin/env bash
# elutra-cli answers the console commands itself and hands every other command line to
# elutra-cli-windows: whichever program answers, the output and exit code must be those of the
# whole tool, and the console tool must not load the GUI libraries (nor the shared libraries it
# carries linked in).
#   cli_split_test.sh BIN_DIR
set -u
bin="$1"
failures=0

# Output (both streams) and exit code of a command line, as one text.
answer() {
  local output
  output=$("$@" 2>&1 < /dev/null)
  echo "exit $?: $output"
}

same() {
  local console whole
  console=$(answer "$bin/elutra-cli" "$@")
  whole=$(answer "$bin/elutra-cli-windows" "$@")
  if [ "$console" != "$whole" ]; then
    echo "FAILED: elutra-cli $* answers differently from the whole tool:"
    diff <(echo "$console") <(echo "$whole")
    failures=$((failures + 1))
  fi
}

same --version
same                            # the help, listing every command
same --help
same --help read                # options before the command concern the whole tool
same read --help                # a console command
same hplc-to-csv --help
same hplc-to-csv /nonexistent-folder-of-elutra-cli-test
same settings-table
same fid-results --help         # window commands
same integrate --help
same method from-results --help
same no-such-command
same read

# Binding these shared libraries at start took most of the console tool's start-up time.
if readelf -d "$bin/elutra-cli" | grep -Eq 'NEEDED.*(libQt6|libstdc\+\+|libxml2|libicu|libfmt)'; then
  echo "FAILED: elutra-cli loads the Qt libraries, the C++ runtime or the XML reader at start:"
  readelf -d "$bin/elutra-cli" | grep NEEDED
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "the console tool and the whole tool agree" || exit 1
