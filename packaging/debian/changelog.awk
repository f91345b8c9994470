# CHANGELOG.md, a Keep a Changelog file, as the Debian changelog of a
# package the project makes itself: one entry for each release ("## [X.Y.Z]
# - YYYY-MM-DD"), newest first as there; "### Added" as "Added:", "- "
# items as "* " items, every line indented. What comes before the first
# release (the preamble, the unreleased changes) belongs to no release.
#
#   awk -v package=NAME -v maintainer='NAME <ADDRESS>' -f changelog.awk CHANGELOG.md
#
# Fails on a release heading it cannot read, and on a file with no release.

function fail(message) {
    printf "changelog.awk: %s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
    failed = 1
    exit 1
}

function end_entry() {
    if (version == "") return
    if (!lines) fail("release " version " lists no change")
    printf "\n -- %s  %s\n", maintainer, date
}

# Out of the text of an entry, one blank line at most between two others.
function put(line) {
    if (blank && lines) print ""
    blank = 0
    print "  " line
    lines++
}

/^## / {
    end_entry()
    version = ""
    if ($0 ~ /^## \[Unreleased\]$/) {
        if (releases) fail("unreleased changes below a release")
        next
    }
    if ($0 !~ /^## \[[0-9][0-9A-Za-z.+~]*\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)
        fail("not a release heading (\"## [X.Y.Z] - YYYY-MM-DD\"): " $0)
    version = substr($2, 2, length($2) - 2)
    command = "date -u -R -d " $4
    if ((command | getline date) <= 0 || date == "") fail("no such date: " $4)
    close(command)
    if (releases) print ""
    printf "%s (%s) unstable; urgency=medium\n\n", package, version
    releases++
    lines = 0
    blank = 0
    next
}

version == "" { next }
# Link definitions ("[0.1.0]: https://...") are for the Markdown alone.
/^\[[^]]*\]: / { next }
/^[ \t]*$/ { blank = 1; next }
/^### / { put(substr($0, 5) ":"); next }
/^- / { put("* " substr($0, 3)); next }
{ put($0) }

END {
    if (failed) exit 1
    end_entry()
    if (!releases) fail("no release")
}
