#!/bin/sh
# Grows a built library to SOUNDS sounds, as a large library is, without analysing thousands of
# files: each further sound is a hard link (in MEDIA, a folder of its own) to one of the library's
# own sounds, listed in every database with that sound's rows under a new id. Links take no room,
# and each sound still has a file of its own, so two libraries grown into two media folders share
# no sound file.
#
# usage: GrowLibrary.sh LIBRARY_FOLDER MEDIA_FOLDER SOUNDS
set -eu

library=$1
media=$2
sounds=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ -d "$library" ] || fail "no library folder at $library"
databases=$(find "$library" -name 'Clustered_*.db' -type f)
[ -n "$databases" ] || fail "no database in $library"
rm -rf "$media"
mkdir -p "$media"

first=$(printf '%s\n' "$databases" | head -n 1)
own=$(sqlite3 "$first" "SELECT COUNT(*) FROM hashcodeTOfilename WHERE hashcodeInt != 1111111;")
[ "$own" -gt 0 ] || fail "the library lists no sound"
grown=$((sounds - own))
[ "$grown" -gt 0 ] || fail "the library has $own sounds already"

# The n-th further sound repeats the sound of row 1 + n % own: linked under its own name, by one
# perl (Debian's essential perl-base) rather than a process per link.
sqlite3 -separator '|' "$first" "SELECT filename, fileURL FROM hashcodeTOfilename WHERE hashcodeInt != 1111111 ORDER BY rowid;" |
    perl -e '
        my ($media, $grown) = @ARGV;
        my @rows = map { chomp; [split /\|/, $_, 2] } <STDIN>;
        for my $i (1 .. $grown) {
            my ($name, $source) = @{$rows[$i % @rows]};
            link $source, "$media/grown${i}_$name" or die "could not link $source: $!\n";
        }' "$media" "$grown" || fail "could not link the further sounds"

quoted=$(printf '%s' "$media" | sed "s/'/''/g")
printf '%s\n' "$databases" | while IFS= read -r database; do
    sqlite3 "$database" "
        CREATE TEMP TABLE n AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < $grown) SELECT i FROM c;
        CREATE TEMP TABLE own AS SELECT ROW_NUMBER() OVER (ORDER BY rowid) AS row, hashcodeInt FROM hashcodeTOfilename WHERE hashcodeInt != 1111111;
        CREATE TEMP TABLE m AS SELECT n.i AS i, own.hashcodeInt AS real FROM n JOIN own ON own.row = 1 + n.i % $own;
        BEGIN;
        INSERT INTO hashcodeTOfilename SELECT 3000000 + m.i, h.hashcode, 'grown' || m.i || '_' || h.filename,
            '$quoted/grown' || m.i || '_' || h.filename FROM m JOIN hashcodeTOfilename h ON h.hashcodeInt = m.real;
        INSERT INTO AllTablesSC SELECT a.ID, 3000000 + m.i, a.x, a.y, a.z, a.w, a.p, a.q, a.r, a.s FROM m JOIN AllTablesSC a ON a.name = m.real;
        COMMIT;" || fail "could not grow $database"
done
count=$(sqlite3 "$first" "SELECT COUNT(*) FROM hashcodeTOfilename WHERE hashcodeInt != 1111111;")
[ "$count" -eq "$sounds" ] || fail "the library lists $count sounds, not $sounds"
echo "grown $library to $count sounds, their further files linked in $media"
