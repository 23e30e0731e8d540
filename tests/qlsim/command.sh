#!/bin/bash
# Tests qlsim as a command, one case a call, in a folder of its own.
#     tests/qlsim/command.sh CASE QLSIM... [-- OTHER_QLSIM...]
# A QLSIM is the program, behind its emulator if it needs one. Only same_listings looks at the other one.
set -euo pipefail
PATH=$PATH:/usr/sbin

case=$1
shift
qlsim=() other=()
declare -n words=qlsim
for word in "$@"; do
    if [[ $word == -- ]]; then
        declare -n words=other
    elif [[ $word == */* ]]; then
        words+=("$(realpath "$word")")
    else
        words+=("$word")
    fi
done

sources=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
trap 'rm -r "$work"' EXIT
# The job is not in the working directory: its paths are relative to the job file.
mkdir "$work/job"
cd "$work"

fail() {
    echo "FAILED: $*"
    tail -n 40 job/job.toml output.txt
    exit 1
}

# [report=FILE] run STATUS [OPTION...] <JOB
run() {
    local expected=$1 status=0
    shift
    cat >job/job.toml
    rm -f report.json
    "${qlsim[@]}" job/job.toml --report "${report:-report.json}" "$@" >output.txt 2>&1 || status=$?
    ((status == expected)) || fail "exit status $status, not $expected"
    ! grep -E '^(Violation|Leak):' output.txt || fail "the module misbehaves"
}

# reported FILTER VALUE
reported() {
    local actual
    actual=$(jq -c "$1" report.json)
    [[ $actual == "$2" ]] || fail "$1 is $actual, not $2"
}

printed() {
    grep -qF -- "$1" output.txt || fail "not printed: $1"
}

# stray: fails if the job's folder holds files that the job does not leave.
stray() {
    [[ $(echo job/*) == "$1" ]] || fail "stray files:" job/*
}

# image BYTES: no two pages of it are alike.
image() {
    seq 1000000 $((1000000 + $1 / 8)) >job/image.bin
    truncate -s "$1" job/image.bin
}

skip='parameters = { "Bad block handling type" = 1, "Check BB Marker In DataFile" = 0 }'
large='device = { blocks = 40, pages_per_block = 16 }'
wide='device = { blocks = 40, pages_per_block = 16, main_words = 1024, spare_words = 32, bus_bits = 16 }'
small='device = { blocks = 40, pages_per_block = 32, main_words = 512, spare_words = 16 }'
narrow='device = { blocks = 40, pages_per_block = 32, main_words = 256, spare_words = 8, bus_bits = 16 }'

jffs2_round_trip() {
    local image=job/image.bin
    mkfs.jffs2 --root "$sources/schemes" --eraseblock 128KiB --no-cleanmarkers --compression-mode none -o $image
    run 0 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["id", "erase", "blank", "program", "verify"]
device.blocks = 64
$skip
socket = [{ number = 3, bad_blocks = [1, 2], flash = "3.nand" }]
JOB
    (($(stat -c %s job/3.nand) == 64 * 64 * 2112)) || fail "the dump is not the whole device"
    cmp -n 2048 -i $((128 << 10)):$((3 * 64 * 2112)) $image job/3.nand || fail "block 1 is not in block 3"

    # The dump alone tells this job of the bad blocks. What was read is the image of the verify behind it.
    run 0 <<JOB
spare_in_image = false
operations = ["read", "verify"]
read_to = "copy.bin"
device.blocks = 64
$skip
socket = [{ number = 1, flash = "3.nand" }]
JOB
    cmp -n "$(stat -c %s $image)" $image job/copy.bin || fail "the copy differs"
}

dump_and_listing() {
    image $((3 * 2112))
    run 0 <<JOB
image = "image.bin"
operations = ["program"]
$wide
parameters = { "Bad block handling type" = 0, "Check BB Marker In DataFile" = 0 }
socket = [{ number = 2, flash = "2.nand", listing = "2.txt" }]
JOB
    cmp -n $((3 * 2112)) job/image.bin job/2.nand || fail "the dump is not the image"
    # A gzip file ends with the CRC-32 of its contents and their length.
    for page in 0 1 2; do
        echo "0 $page $(dd if=job/image.bin bs=2112 skip=$page count=1 status=none | gzip | tail -c 8 |
            od -An -N4 -tx4 --endian=little | tr -d ' ')"
    done | diff -i - job/2.txt || fail "wrong listing"
    stray "job/2.nand job/2.txt job/image.bin job/job.toml"
}

# erased BYTES: that many bytes of 0xFF.
erased() {
    head -c "$1" /dev/zero | tr '\0' '\377'
}

partial_pages() {
    # An image that ends in the middle of a page, with and without its spare areas.
    local spare bytes
    for spare in true false; do
        bytes=$(($([[ $spare == true ]] && echo 2112 || echo 2048) + 100))
        image $bytes
        run 0 <<JOB
image = "image.bin"
spare_in_image = $spare
operations = ["erase", "program", "verify"]
$large
parameters = { "Bad block handling type" = 0, "Check BB Marker In DataFile" = 0 }
socket = [{ number = 1, flash = "1.nand" }]
JOB
        if [[ $spare == true ]]; then
            { cat job/image.bin; erased $((2 * 2112 - bytes)); } >expected.nand
        else
            { head -c 2048 job/image.bin; erased 64; tail -c 100 job/image.bin; erased $((2112 - 100)); } >expected.nand
        fi
        cmp -n $((2 * 2112)) expected.nand job/1.nand || fail "spare_in_image = $spare: the last page is not the image's"
        [[ -z $(tail -c +$((2 * 2112 + 1)) job/1.nand | tr -d '\377') ]] || fail "written behind the image"
        rm job/1.nand
    done

    # A short dump leaves the rest of the device erased; a read shows it.
    image $((2112 + 1000))
    mv job/image.bin job/1.nand
    cp job/1.nand short.nand
    run 0 <<JOB
operations = ["read"]
read_to = "copy.bin"
$large
parameters = { "Bad block handling type" = 0 }
socket = [{ number = 1, flash = "1.nand" }]
JOB
    { cat short.nand; erased $((40 * 16 * 2112 - 2112 - 1000)); } | cmp - job/copy.bin || fail "the read is not the dump"
}

# skip_job CONTROLLER: the beginning of a job that programs and verifies image.bin under the skip scheme.
skip_job() {
    cat <<JOB
image = "image.bin"
spare_in_image = false
operations = ["erase", "program", "verify"]
controller = "$1"
$large
$skip
JOB
}

planted_faults() {
    image $((6 * 16 * 2048))
    local controller fault verdict
    for controller in standard accelerated streaming; do
        # Physical block 3 is logical block 2. A program status is collected, and reported, a page later.
        while IFS='|' read -r fault verdict; do
            run 1 <<JOB
$(skip_job "$controller")
socket = [{ number = 4 }, { number = 2, bad_blocks = [1], faults = [{ $fault }] }, { number = 1 }]
JOB
            reported '[.sockets[] | [.number, .passed, .violations]]' '[[1,true,0],[2,false,0],[4,true,0]]'
            reported ".sockets[1] | [.operation, (.address / 4096 | floor), .address % 4096] | $verdict" true
            printed "Socket 2: failed in "
            printed "Socket 4: passed"
        done <<'FAULTS'
kind = "erase", block = 3|. == [2, 3, 0]
kind = "program", block = 3, page = 7|IN([3, 2, 7], [3, 2, 8])
kind = "hang", block = 3, page = 7|IN([3, 2, 7], [3, 2, 8])
kind = "flip", block = 3, page = 8, byte = 10, mask = 0x03|. == [5, 2, 8]
FAULTS
    done
}

report_and_status() {
    image 2048
    local job="image = 'image.bin'
$large
socket = [{ number = 4, listing = '4.txt', faults = [{ kind = 'erase', block = 9 }] }]"

    run 0 <<<"$job"$'\n'"$skip"$'\n''operations = ["id", "program"]'
    reported '[has("error"), [.operations[] | .name, .result]]' '[false,["id",0,"program",0]]'
    reported '.event_log | any(. == "FPGA version (0xF111; revision 6)")' true
    printed "FPGA version (0xF111; revision 6)"
    [[ $(tail -n 1 output.txt) == "Socket 4: passed" ]] || fail "the last line is not the socket's"
    ! grep -q LmAlgInit output.txt || fail "debug text without --verbose"

    run 1 --verbose <<<"$job"$'\n'"$skip"$'\n''operations = ["erase", "program"]'
    reported '[.operations[] | .name, .result]' '["erase",10]'
    printed "Socket 4: failed in erase at device block 9 (address 0x9000)"
    printed LmAlgInit

    # Only a terminal gets the progress line, and it is wiped before the next line comes.
    ! grep -q "erase: 0 blocks" output.txt || fail "a progress line in a file"
    script -qec "$(printf '%q ' "${qlsim[@]}") job/job.toml" /dev/null >terminal.txt || :
    grep -q $'erase: 0 blocks\r\e\\[K' terminal.txt || fail "no progress line on a terminal"

    # No scheme has this ID.
    run 3 <<<"$job"$'\n''operations = ["id"]'$'\n''parameters."Bad block handling type" = -2'
    reported '[(.error.code | type), (.error.text | type), .operations, .sockets[0].passed]' '["number","string",[],false]'
    printed "Fatal error"
}

# dump_and_listing_job: erases and programs socket 4, with a dump and a listing.
dump_and_listing_job() {
    cat <<JOB
image = "image.bin"
operations = ["erase", "program"]
$large
$skip
[[socket]]
number = 4
flash = "4.nand"
listing = "4.txt"
JOB
}

refused_jobs() {
    image 2048
    truncate -s $((40 * 16 * 2112 + 1)) job/huge.bin
    truncate -s $((40 * 16 * 2048 + 1)) job/main.bin
    truncate -s $((2 * 16 * 2112)) job/two.bin
    echo old >job/4.nand
    ln -s image.bin job/link.bin
    ln job/image.bin job/hard.bin
    local before change message long
    long=$(printf '%0256d' 0)
    before=$(md5sum job/*)
    while IFS='|' read -r change message; do
        # A name one byte longer than the file system takes.
        change=${change//LONG/$long} message=${message//LONG/$long}
        run 2 < <(sed "$change" < <(dump_and_listing_job))
        printed "job/job.toml:$message"
        [[ $(wc -l <output.txt) == 1 && $(grep -o 'job\.toml:[0-9]*:' output.txt | wc -l) == 1 ]] ||
            fail "$change: not one message"
        rm job/job.toml
        [[ $(md5sum job/*) == "$before" && ! -e report.json ]] || fail "$change: a file has changed"
    done <<'CASES'
2s/]//|3:
1a colour = 1|2: unknown key "colour"
$a colour = 1|9: unknown key "colour"
1a spare_in_image = 1|2: "spare_in_image" must be true or false
1a controller = "fast"|2: "controller" cannot be "fast"
1a window_blocks = 0|2: "window_blocks" is out of range
3s/40/16384/; 1a window_blocks = 15888|2: "window_blocks" is too large: 15888 blocks of 33792 bytes are more than the 512 MiB that a window holds; at most 15887
3s/40/16384/; 1a window_blocks = 65536|2: "window_blocks" is too large: 65536 blocks of 33792 bytes are more than the 512 MiB that a window holds; at most 15887
1s/image.bin/absent.bin/|1: "image" cannot be used: job/absent.bin: No such file
1s/image.bin/huge.bin/|1: "image" cannot be used: job/huge.bin: too large
1s/image.bin/main.bin/; 1a spare_in_image = false|1: "image" cannot be used: job/main.bin: too large
1s/image.bin/./|1: "image" cannot be used: job/.: not a regular file
1s/image.bin//|1: "image" must name a file
1d|1: "operations" has "program", which needs an "image"
2d|1: "operations" is missing
2s/erase/burn/|2: "operations" cannot be "burn"
2s/.*/operations = []/|2: "operations" must name at least one operation
1a read_to = "copy.bin"|2: "read_to" needs a "read" among the "operations"
2s/erase/read/|2: "operations" has "read", which needs "read_to"
2s/erase/read/; $a [[socket]]\nnumber = 1|2: "operations" has "read", which takes exactly one socket
2s/erase/read/; 2a read_to = "copy.bin"|1: "image" is of no use: the "read" on line 2 comes before every "program" and "verify", which then take what it read; put the "read" behind them, or leave "image" out
2s/"program"/"read", "verify"/; 2a read_to = "copy.bin"|1: "image" is of no use: the "read" on line 2 comes before every
3s/40/40, bus_bits = 12/|3: "bus_bits" must be 8 or 16
3s/= 16/= 8/|3: "pages_per_block" is out of range
3s/40/65537/|3: "blocks" is out of range
3s/.*/device = { blocks = 2048, pages_per_block = 256, main_words = 4096, spare_words = 4096 }/|3: "device" must be smaller than 4 GiB
3s/40/40, max_bad = 41/|3: "max_bad" is out of range: 41 is not within 0 to 40
3s/40/19/|3: "blocks" is 19, fewer than "max_bad", which is 20 unless it is given: set "max_bad" too
3s/40/40, spare_words = 0/|3: "spare_words" is out of range: 0 is not within 1 to 8192
4s/= 1,/= 0x100000000,/|4: "Bad block handling type" is out of range
4s/= 1,/= 1.5,/|4: "Bad block handling type" must be a text or a whole number
4s/= 1,/= 1, "" = 2,/|4: a parameter's name must not be empty
5,$d|1: "socket" is missing
6s/4/5/|6: "number" is out of range
$a [[socket]]\nnumber = 4|10: "number" names socket 4 a second time
7s/4.nand/huge.bin/|7: "flash" cannot be used
7s/4.nand//|7: "flash" must name a file
8s/4.txt/4.nand/|8: "listing" is the same file as "flash" on line 7: job/4.nand
7s/4.nand/image.bin/|7: "flash" is the same file as "image" on line 1: job/image.bin
7s/4.nand/link.bin/|7: "flash" is the same file as "image" on line 1: job/link.bin
8s/4.txt/hard.bin/|8: "listing" is the same file as "image" on line 1: job/hard.bin
8s/4.txt/job.toml/|8: "listing" is the job file itself: job/job.toml
1a read_to = "4.txt"|9: "listing" is the same file as "read_to" on line 2: job/4.txt
$a [[socket]]\nnumber = 3\nflash = "link.bin"|11: "flash" is the same file as "image" on line 1: job/link.bin
$a [[socket]]\nnumber = 3\nlisting = "4.nand"|11: "listing" is the same file as "flash" on line 7: job/4.nand
8s/4.txt/absent\/4.txt/|8: "listing" cannot be used: job/absent/4.txt: No such file
8s/4.txt/image.bin\/4.txt/|8: "listing" cannot be used: job/image.bin/4.txt: Not a directory
8s/4.txt/LONG/|8: "listing" cannot be used: job/LONG: File name too long
8s/4.txt/4.txt\//|8: "listing" names a folder, not a file: job/4.txt/
7s/4.nand/4.nand\//|7: "flash" names a folder, not a file: job/4.nand/
1s/.*/read_to = "copy\/"/; 2s/.*/operations = ["read"]/|1: "read_to" names a folder, not a file: job/copy/
$a bad_blocks = [40]|9: "bad_blocks" is out of range
1a deselected_for_program = [40]|2: "deselected_for_program" is out of range: 40 is not within 0 to 39
1a deselected_for_program = [-1]|2: "deselected_for_program" is out of range: -1 is not within 0 to 39
1a deselected_for_erase = [3, 5, 3]|2: "deselected_for_erase" names block 3 a second time
1a deselected_for_erase = 3|2: "deselected_for_erase" must be a list
3s/40/40, image_blocks = 0/|3: "image_blocks" is out of range: 0 is not within 1 to 40
3s/40/40, image_blocks = 41/|3: "image_blocks" is out of range: 41 is not within 1 to 40
1s/image.bin/two.bin/; 3s/40/40, image_blocks = 1/|3: "image_blocks" is too small: the image job/two.bin has 67584 bytes, more than the 33792 that 1 block holds
$a faults = [{ kind = "program", block = 1 }]|9: "page" is missing
$a faults = [{ kind = "erase", block = 1, page = 0 }]|9: "page" does not go with
$a faults = [{ kind = "flip", block = 1, page = 0, byte = 2112, mask = 1 }]|9: "byte" is out of range
CASES

    local status=0
    "${qlsim[@]}" absent.toml >output.txt 2>&1 || status=$?
    ((status == 2)) || fail "a missing job file gives $status"

    # A read behind the program and the verify reads what they wrote: the image served them first.
    run 0 <<JOB
image = "image.bin"
operations = ["erase", "program", "verify", "read"]
read_to = "copy.bin"
$large
$skip
socket = [{ number = 4 }]
JOB
    cmp -n 2048 job/image.bin job/copy.bin || fail "the read behind the verify is not the image"
}

# Every job that the pages show runs as written, with an image of data for each that it names; a block without
# "operations" holds keys of a socket: with its faults, that socket fails. A job may say what its image holds, in a
# comment of its own ("# image.bin: 4096 bytes of 0xFF"; else no two of its pages are alike), and may be followed by a
# block of the bytes that it leaves, one line a place ("4.nand 0x1F800: 42 64 4D 42", hexadecimal, in the file's byte
# order); each must stand there after the run. Lines "# image.bin: at 0x8400: 4D 54 4B" write those bytes over the image at that offset.
# A job whose page shows a warning says so in a comment of its own, the whole line ("# qlsim: warning: ..."); no other
# warning may come.
documented_jobs() {
    local page example job name expected count=0 bytes fill file offset want got unexpected
    mkdir examples
    for page in "$sources"/README.md "$sources"/docs/*.md "$sources"/docs/*/*.md; do
        awk -v prefix="examples/$(basename "$page" .md)-" '
            /^```toml$/ { file = prefix (++count) ".toml"; last = file; next }
            /^```dump$/ && last { file = last; sub(/\.toml$/, ".dump", file); next }
            /^```/ { if (file ~ /\.dump$/) last = ""; file = "" }
            /^$/ && !file { next }
            !file && !/^```/ { last = "" }
            file { print > file }' "$page"
    done
    for example in examples/*.toml; do
        rm -rf job build
        mkdir job
        if grep -q '^operations' "$example"; then
            job=$(<"$example") expected=0
        else
            job="image = 'image.bin'
operations = ['erase', 'program', 'verify']
$large
$skip
[[socket]]
number = 1
$(<"$example")" expected=1
        fi
        for name in $(sed -nE "s/^image = [\"']([^\"']*)[\"'].*/\1/p" <<<"$job"); do
            mkdir -p "$(dirname "job/$name")"
            if read -r bytes fill < <(sed -nE "s|^# $name: ([0-9]+) bytes of 0x([0-9A-Fa-f]{2})$|\1 \2|p" <<<"$job"); then
                head -c "$bytes" /dev/zero | tr '\0' "\\$(printf %o $((16#$fill)))" >"job/$name"
            else
                image $((64 * 2048))
                [[ $name == image.bin ]] || mv job/image.bin "job/$name"
            fi
            while read -r offset bytes; do
                printf "$(sed -E 's/([0-9A-Fa-f]{2}) */\\x\1/g' <<<"$bytes")" |
                    dd of="job/$name" bs=1 seek=$((16#$offset)) conv=notrunc status=none
            done < <(sed -nE "s|^# $name: at 0x([0-9A-Fa-f]+): (.*)$|\1 \2|p" <<<"$job")
        done
        echo "$example"
        run $expected <<<"$job"
        # Each grep reads to the end: one that stopped early could break the pipe of the one before it.
        unexpected=$(grep '^qlsim:' output.txt | grep -vxF -f <(sed -n 's/^# \(qlsim: .*\)$/\1/p' <<<"$job") || true)
        [[ -z $unexpected ]] || fail "$example: $unexpected"
        if ((expected == 0)); then
            unexpected=$(grep '^Socket' output.txt | grep -v ': passed$' || true)
            [[ -z $unexpected ]] || fail "$example: $unexpected"
        fi
        if [[ -f ${example%.toml}.dump ]]; then
            while read -r file offset want; do
                want=$(tr -d ' ' <<<"${want,,}")
                got=$(od -An -v -tx1 -j $((offset)) -N $((${#want} / 2)) "job/$file" | tr -d ' \n')
                [[ $got == "$want" ]] || fail "$example: $file at $offset holds $got, not $want"
            done < <(sed 's/: / /' "${example%.toml}.dump")
        fi
        ((++count))
    done
    ((count >= 3)) || fail "only $count examples in the pages"
}

# parts COUNT: a dotted key of that many parts. repeat COUNT TEXT: the text that many times.
parts() {
    yes a | head -n "$1" | paste -sd .
}
repeat() {
    yes "$2" | head -n "$1" | tr -d '\n'
}

# Deeper than the TOML library can descend without running out of stack; the limit and the line are the reader's.
deep_job_files() {
    image 2048
    local job="image = 'image.bin'
operations = ['erase', 'program']
$large
$skip
socket = [{ number = 4, flash = '4.nand', listing = '4.txt' }]"
    local deep message key="a key has more than 64 parts" levels="nest more than 64 levels deep"
    while IFS='|' read -r deep message; do
        deep=$(eval "printf '%s' \"$deep\"")
        deep=${deep//'\n'/$'\n'} message=$(eval "printf '%s' \"$message\"")
        run 2 < <(printf '# %s\n%s\n%s\n' "a line before" "$deep" "$job")
        [[ $(head -n 1 output.txt) == "qlsim: job/job.toml:$message"* ]] || fail "${deep:0:40}: $(head -c 200 output.txt)"
        stray "job/image.bin job/job.toml"
        [[ ! -e report.json ]] || fail "${deep:0:40}: a report"
    done <<'CASES'
$(parts 150000) = 1|2: $key
$(parts 1000000) = 1|2: $key
[$(parts 150000)]|2: $key
[[$(parts 150000)]]|2: $key
x = { $(parts 150000) = 1 }|2: $key
x = $(repeat 100000 '[')$(repeat 100000 ']')|2: keys, tables and lists $levels
x = $(repeat 100000 '{a=')1$(repeat 100000 '}')|2: keys, tables and lists $levels
x = $(repeat 50000 '[{a=')1$(repeat 50000 '}]')|2: keys, tables and lists $levels
x = $(repeat 100000 '[')|2: keys, tables and lists $levels
x = [\n$(repeat 100000 '[')|3: keys, tables and lists $levels
$(parts 64) = 1|2: unknown key \"a\"
$(parts 65) = 1|2: $key
x = $(repeat 63 '[')$(repeat 63 ']')|2: unknown key \"x\"
x = $(repeat 64 '[')$(repeat 64 ']')|2: keys, tables and lists $levels
x = $(repeat 31 '{a=')1$(repeat 31 '}')|2: unknown key \"x\"
x = $(repeat 32 '{a=')1$(repeat 32 '}')|2: keys, tables and lists $levels
x = $(repeat 21 '{ a . b = ')1$(repeat 21 '}')|2: unknown key \"x\"
x = $(repeat 22 '{ a . b = ')1$(repeat 22 '}')|2: keys, tables and lists $levels
[$(parts 32)]\n$(parts 32) = 1|2: unknown key \"a\"
[$(parts 32)]\n$(parts 33) = 1|3: keys, tables and lists $levels
[[$(parts 32)]]\n$(parts 32) = 1|3: keys, tables and lists $levels
CASES

    # Brackets, braces and dots in texts and comments are no levels.
    run 0 <<JOB
# $(repeat 100 '[{a.')
${job//$skip}
["parameters"] # $(repeat 100 ']}')
"Bad block handling type" = 1
"Check BB Marker In DataFile" = 0
"Unused [{" = "$(repeat 100 '[{\".')"
'Unused ]}' = '''$(repeat 100 "{[.'")
$(repeat 100 "}].'")'''
JOB
    printed 'parameter "Unused [{" was never read'
}

# Where toml++ 3.3.0 looks for white space, it takes parts of three ranges of characters for impossible.
characters_the_library_misreads() {
    local text message
    while IFS='|' read -r text message; do
        run 2 < <(printf "$text")
        [[ $(head -n 1 output.txt) == "qlsim: job/job.toml:$message"* ]] || fail "$text: $(head -c 200 output.txt)"
    done <<'CASES'
x = 1 \302\241|1: the TOML library cannot read character U+00A1 here
x = 1 \304\265|1: the TOML library cannot read character U+0135 here
x = 1 \322\231|1: the TOML library cannot read character U+0499 here
x = 1 \322\232|1: Error while parsing key-value pair
x = 1 \302\240|1: Error while parsing key-value pair
x = 1 \343\200\200|1: Error while parsing key-value pair
x = 1 \343\200\201|1: the TOML library cannot read character U+3001 here
x = 1 \342\262\216|1: the TOML library cannot read character U+2C8E here
x = 1 \357\273\276|1: the TOML library cannot read character U+FEFE here
x = 1 \357\273\277|1: Error while parsing key-value pair
[a \304\265]|1: the TOML library cannot read character U+0135 here
x = [1, \n\304\265]|2: the TOML library cannot read character U+0135 here
x = """\\\n\n  \304\265"""|3: the TOML library cannot read character U+0135 here
x = """\\ \t\304\265"""|1: the TOML library cannot read character U+0135 here
x = """\\\304\265"""|1: the TOML library cannot read character U+0135 here
x = "\\\304\265"|1: Error while parsing
x = '''\\\n\304\265'''|1: unknown key "x"
x = "\304\265 "|1: unknown key "x"
x = 6v"""\304\265"""|1: the TOML library cannot read character U+0135 here
x = [1, 2"\304\265"]|1: the TOML library cannot read character U+0135 here
x = true"\304\265"|1: the TOML library cannot read character U+0135 here
x = 1\n"\304\265" = 2|1: unknown key "x"
# \304\265\nx = 1|2: unknown key "x"
CASES
}

# Bytes that are no job file, each a printf format: refused, never by an abort or a signal, and nothing is left.
spoiled_job_files() {
    image 2048
    local spoiled status
    while read -r spoiled; do
        printf "$spoiled" >job/job.toml
        status=0
        "${qlsim[@]}" job/job.toml --report report.json >output.txt 2>&1 || status=$?
        ((status == 2)) || fail "$spoiled: exit status $status, not 2"
        [[ $(head -n 1 output.txt) == "qlsim: job/job.toml"* ]] || fail "$spoiled: $(head -c 200 output.txt)"
        stray "job/image.bin job/job.toml"
        [[ ! -e report.json ]] || fail "$spoiled: a report"
    done <<'CASES'
[\000]
[\001a]
[.]
[[=]]
[ = 1
[[[]]
image = 'image.bin'\noperations = ['id']\nsocket = [{ number = 1 }]\n[#]
image = 'image.bin'\n[\033parameters]\n'Bad block handling type' = 1
\000
\377\376
\357\273\277
"\\uD800" = 1
x = """\\
x = '''
x = { a = 1,
x = [1, "a", {}, []]
[a]\n[a]
a.b = 1\n[a.b]
device.blocks = 6vice"""\305\254"""
CASES
}

# spoiled TEXT: the text with one to three bytes replaced, added or taken out, at random.
spoiled() {
    local LC_ALL=C text=$1 count at byte marks=$'[]{}.=,#"\'\\\n\t '
    for ((count = RANDOM % 3 + 1; count > 0; --count)); do
        at=$((RANDOM % (${#text} + 1)))
        if ((RANDOM % 2)); then
            byte=${marks:RANDOM % ${#marks}:1}
        else
            printf -v byte %02x $((RANDOM % 255 + 1))
            printf -v byte "\\x$byte"
        fi
        case $((RANDOM % 3)) in
        0) text=${text:0:at}$byte${text:at+1} ;;
        1) text=${text:0:at}$byte${text:at} ;;
        2) text=${text:0:at}${text:at+1} ;;
        esac
    done
    printf '%s' "$text"
}

# A passing job, spoiled at random: every run ends with an exit status, and leaves no temporary file.
randomly_spoiled_job_files() {
    image 2048
    local job="image = 'image.bin'
operations = ['erase', 'program', 'verify']
window_blocks = 4
[device]
blocks = 40
pages_per_block = 16
[parameters]
'Bad block handling type' = 1
\"Check BB Marker In DataFile\" = 0
[[socket]]
number = 4
listing = '4.txt'
[[socket]]
number = 2
flash = '2.nand'
faults = [{ kind = 'erase', block = 9 }]"
    local try status counts=(0 0 0 0)
    run 1 <<<"$job"
    RANDOM=27
    for ((try = 0; try < 400; ++try)); do
        spoiled "$job" >job/job.toml
        status=0
        "${qlsim[@]}" job/job.toml --report report.json >output.txt 2>&1 || status=$?
        ((status <= 3)) || fail "spoiled job $try: exit status $status"
        ! compgen -G 'job/qlsim-*.tmp' >/dev/null && ! compgen -G 'qlsim-*.tmp' >/dev/null ||
            fail "spoiled job $try: a temporary file is left"
        ((++counts[status]))
        find job -mindepth 1 ! -name image.bin -delete
        rm -f report.json
    done
    # Most spoiled jobs are refused, and some still run.
    ((counts[2] > 100 && counts[0] + counts[1] + counts[3] > 10)) || fail "exit statuses 0 to 3: ${counts[*]}"
}

device_at_its_limits() {
    # A limit of every block, and a spare area of the mark's word alone, can still be served.
    image $((16 * 2048))
    run 0 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["erase", "program", "verify"]
device = { blocks = 40, pages_per_block = 16, spare_words = 1, max_bad = 40 }
$skip
socket = [{ number = 1, bad_blocks = [1, 39] }]
JOB
    reported '[.sockets[0].passed, (.event_log | any(. == "Skt1 bad blocks= < 2> 1, 39,"))]' '[true,true]'

    # The largest window that the host holds, 512 MiB, of blocks of 33792 bytes: 15887 of them.
    run 0 <<JOB
operations = ["id"]
window_blocks = 15887
device = { blocks = 16384, pages_per_block = 16 }
$skip
socket = [{ number = 1 }]
JOB
}

reports_never_land_on_inputs() {
    image 2048
    echo old >job/4.nand
    ln -s image.bin job/link.bin
    # No scheme has this ID: the job would end in a fatal error, and still write its report.
    local job="image = 'image.bin'
operations = ['id']
$large
parameters.'Bad block handling type' = -2
socket = [{ number = 4, flash = '4.nand' }]"
    cat >job/job.toml <<<"$job"
    local before report message
    before=$(md5sum job/*)
    while IFS='|' read -r report message; do
        report=$report run 2 <<<"$job"
        printed "qlsim: $message"
        [[ $(md5sum job/*) == "$before" ]] || fail "--report $report: a file has changed"
    done <<'CASES'
job/image.bin|job/job.toml:1: "--report" is the same file as "image": job/image.bin
job/../job/link.bin|job/job.toml:1: "--report" is the same file as "image": job/../job/link.bin
job/job.toml|"--report" is the job file itself: job/job.toml
job/4.nand|job/job.toml:5: "--report" is the same file as "flash": job/4.nand
CASES
}

outputs_are_known_writable_before_the_job() {
    image 2048
    echo old >job/4.nand
    local job="image = 'image.bin'
operations = ['erase', 'program']
$large
$skip
socket = [{ number = 4, flash = '4.nand' }]"

    # The longest name that the file system takes; its temporary file must not need a longer one.
    local name
    name=$(printf '%0250d' 0).json
    report=job/$name run 0 <<<"$job"
    [[ $(jq -c '.sockets[0].passed' "job/$name") == true ]] || fail "no report under the longest name"
    rm "job/$name"

    echo old >job/4.nand
    report=job/x$name run 2 <<<"$job"
    printed "qlsim: \"--report\" cannot be used: job/x$name: File name too long"
    [[ $(cat job/4.nand) == old ]] || fail "a device was touched"

    # A killed run leaves its temporary files behind. Their names hold no process id, so that a run in a container,
    # always process 1, finds none of its own in the way; those of others it leaves as they are.
    long_job
    started "${qlsim[@]}" job/job.toml --report report.json
    kill -KILL $pid
    wait $pid || :
    local left
    left=$(md5sum job/qlsim-*.tmp) || fail "the killed run left no temporary file"
    image 2048
    run 0 <<<"$job"
    [[ $(md5sum job/qlsim-*.tmp) == "$left" ]] || fail "the files of a killed run were touched"
    rm job/qlsim-*.tmp
    (($(stat -c %s job/4.nand) == 40 * 16 * 2112)) || fail "no dump"
}

# as_root WHY: true where the run is root; elsewhere says that the case is skipped.
as_root() {
    ((EUID == 0)) && return
    echo "skipped without root: $1"
    return 1
}

# mounted OPTION... FOLDER: mounts, and unmounts before the work folder goes.
mounted() {
    mount "$@"
    trap "umount '${*: -1}'; rm -r '$work'" EXIT
}

# limited ROOM QLSIM...: runs qlsim where a file may hold 64 KiB ("limit"), or in a job folder of 1 MiB ("room").
limited() {
    if [[ $1 == room ]]; then
        "${@:2}"
    else
        bash -c 'ulimit -f 64; trap "" XFSZ; exec "$@"' - "${@:2}"
    fi
}

# Each output on its own, the report last: one that cannot be written leaves the others written, and the report names
# it. A dump of 40 blocks is 1.3 MiB.
outputs_are_written_each_on_its_own() {
    local job="image = 'image.bin'
$large
$skip
operations = ['erase', 'program']
socket = [{ number = 4, flash = '4.nand', listing = '4.txt' }]"
    image 2048
    run 0 <<<"$job"
    reported '.unwritten_outputs' '[]'

    # The report is the one that fails: the listing is still written.
    rm job/4.nand job/4.txt
    local wrapped=("${qlsim[@]}")
    local qlsim=(bash -c 'ulimit -f 1; trap "" XFSZ; exec "$@"' - "${wrapped[@]}")
    run 3 <<<"${job/flash = \'4.nand\', /}"
    qlsim=("${wrapped[@]}")
    printed "qlsim: report.json: File too large"
    [[ ! -e report.json && $(wc -l <job/4.txt) == 1 ]] || fail "the listing is not written, or the report is"
    ! compgen -G 'qlsim-*.tmp' >/dev/null || fail "a temporary file is left"

    local room reason
    while IFS='|' read -r room reason; do
        [[ $room == limit ]] || as_root "a file system of 1 MiB" || continue
        if [[ $room == room ]]; then
            rm -r job/*
            mounted -t tmpfs -o size=1m tmpfs "$work/job"
            image 2048
        fi
        echo old >job/4.nand
        rm -f job/4.txt
        local qlsim=(limited "$room" "${wrapped[@]}")
        run 3 <<<"$job"
        printed "qlsim: job/4.nand: $reason"
        reported '.unwritten_outputs | map([.file, .error])' "[[\"4.nand\",\"$reason\"]]"
        [[ $(cat job/4.nand) == old ]] || fail "$room: the old dump is lost"
        [[ $(wc -l <job/4.txt) == 1 ]] || fail "$room: the listing is not written"
        stray "job/4.nand job/4.txt job/image.bin job/job.toml"
        qlsim=("${wrapped[@]}")
    done <<'CASES'
limit|File too large
room|No space left on device
CASES
}

# A read that has no room for what it reads fails, and says where and how much; the report is written. 40 blocks are
# 1.3 MiB.
reads_without_room() {
    local room reason
    while IFS='|' read -r room reason; do
        [[ $room == limit ]] || as_root "a file system of 1 MiB" || continue
        [[ $room == limit ]] || mounted -t tmpfs -o size=1m tmpfs "$work/job"
        local wrapped=("${qlsim[@]}")
        local qlsim=(limited "$room" "${wrapped[@]}")
        run 3 <<JOB
operations = ["read"]
read_to = "copy.bin"
$large
parameters = { "Bad block handling type" = 0 }
socket = [{ number = 1 }]
JOB
        printed "qlsim: job/: cannot hold what is read, $((40 * 16 * 2112)) bytes: $reason"
        reported '[.operations, (.unwritten_outputs | map([.file, .error]))]' \
            "[[{\"name\":\"read\",\"result\":12}],[[\"copy.bin\",\"$reason\"]]]"
        stray "job/job.toml"
        qlsim=("${wrapped[@]}")
    done <<'CASES'
limit|File too large
room|No space left on device
CASES
}

# An output that is a link is written through it, also to a file that does not exist yet, and the clash check follows
# it there.
outputs_through_links() {
    image 2048
    mkdir job/out
    echo old >job/out/r.json
    ln -s out/4.nand job/4.nand
    ln -s 4.lst job/4.txt
    ln -s out/4.lst job/4.lst
    ln -s out/r.json job/r.json
    ln -s nowhere/1.txt job/astray.txt
    ln -s 1.txt job/to1.txt
    local job="image = 'image.bin'
$large
$skip
operations = ['erase', 'program']
[[socket]]
number = 4
flash = '4.nand'
listing = '4.txt'"
    report=job/r.json run 0 <<<"$job"
    [[ -L job/4.nand && -L job/4.txt && -L job/4.lst && -L job/r.json ]] || fail "a link is replaced"
    (($(stat -c %s job/out/4.nand) == 40 * 16 * 2112)) || fail "no dump behind the link"
    [[ $(wc -l <job/out/4.lst) == 1 && $(jq -c '.sockets[0].passed' job/out/r.json) == true ]] ||
        fail "no listing or report behind the links"
    stray "job/4.lst job/4.nand job/4.txt job/astray.txt job/image.bin job/job.toml job/out job/r.json job/to1.txt"

    local change message before
    before=$(md5sum job/out/*)
    while IFS='|' read -r change message; do
        run 2 < <(sed "$change" <<<"$job")
        printed "job/job.toml:$message"
        [[ $(md5sum job/out/*) == "$before" && ! -e report.json ]] || fail "$change: a file has changed"
    done <<'CASES'
8s/4.txt/astray.txt/|8: "listing" cannot be used: job/astray.txt: a link to nowhere/1.txt: No such file or directory
$a [[socket]]\nnumber = 1\nlisting = "to1.txt"\n[[socket]]\nnumber = 2\nlisting = "1.txt"|14: "listing" is the same file as "listing" on line 11: job/1.txt
$a [[socket]]\nnumber = 1\nlisting = "out/4.nand"|11: "listing" is the same file as "flash" on line 7: job/out/4.nand
CASES
}

# An output that the rename at the end could not replace is refused at its line, before any device work: a bound file, someone
# else's file in a sticky folder, a file that the user may not write. Root may replace anybody's file.
outputs_that_cannot_be_replaced() {
    as_root "a bind mount, and another user" || return 0
    chmod 755 "$work"
    image 2048
    mkdir -m 1777 job/shared
    mkdir job/own
    echo old | tee job/4.nand job/shared/4.txt job/own/4.txt job/bound.txt >job/elsewhere.txt
    # Anyone may write the file in the sticky folder: only the sticky rule keeps another user from replacing it.
    chmod 666 job/shared/4.txt
    chown -R nobody job/own
    chmod 444 job/own/4.txt
    mounted --bind job/elsewhere.txt "$work/job/bound.txt"
    local listing user message before
    before=$(md5sum job/4.nand job/*/4.txt job/bound.txt)
    while IFS='|' read -r listing user message; do
        local wrapped=("${qlsim[@]}")
        [[ $user == root ]] || local qlsim=(setpriv --reuid="$user" --regid=nogroup --clear-groups "${wrapped[@]}")
        # The job of a dump and a listing, with the listing alone, on line 7.
        report=job/shared/report.json run "$([[ $message ]] && echo 2 || echo 0)" \
            < <(sed "/^flash/d; s|\"4.txt\"|\"$listing\"|" < <(dump_and_listing_job))
        qlsim=("${wrapped[@]}")
        [[ $message ]] || continue
        printed "qlsim: job/job.toml:7: \"listing\" cannot be used: job/$listing: $message"
        [[ $(md5sum job/4.nand job/*/4.txt job/bound.txt) == "$before" && ! -e job/shared/report.json ]] ||
            fail "$listing: a file has changed"
    done <<'CASES'
bound.txt|root|a mount point, which cannot be replaced
shared/4.txt|nobody|someone else's file in a sticky folder, which cannot be replaced
own/4.txt|nobody|Permission denied
shared/4.txt|root|
CASES
}

# A replaced output keeps its permission bits, and is on the disk before it has its name, which is on the disk after.
outputs_keep_their_mode_and_reach_the_disk() {
    image 2048
    # Root may write a file that is only to be read; other users may not, and are refused it.
    local kept=600
    ((EUID != 0)) || kept=400
    echo old >job/4.nand
    echo old >job/4.txt
    chmod $kept job/4.nand
    chmod 640 job/4.txt
    local job="image = 'image.bin'
$large
$skip
operations = ['erase', 'program']
socket = [{ number = 4, flash = '4.nand', listing = '4.txt' }]"
    run 0 <<<"$job"
    [[ $(stat -c %a job/4.nand job/4.txt) == "$kept"$'\n640' ]] || fail "the modes are" $(stat -c %a job/4.nand job/4.txt)

    if ! strace -o /dev/null true 2>/dev/null; then
        echo "skipped without strace, or where it may not trace: the syncs"
        return
    fi
    local wrapped=("${qlsim[@]}")
    # The leak check of a sanitized build cannot run under a tracer.
    local qlsim=(env ASAN_OPTIONS=detect_leaks=0 strace -f -y -qq -o trace.txt
        -e trace=openat,fsync,rename,renameat,renameat2 "${wrapped[@]}")
    run 0 <<<"$job"
    qlsim=("${wrapped[@]}")
    # Each file is made, synced and renamed through a descriptor of its folder, which a folder that is replaced
    # meanwhile cannot redirect: openat(3</folder>, "qlsim-1234abcd.tmp", O_WRONLY|O_CREAT...),
    # fsync(4</folder/qlsim-1234abcd.tmp>), renameat(3</folder>, "qlsim-1234abcd.tmp", 3</folder>, "4.nand"),
    # fsync(3</folder>). A rename through names, rename("/folder/qlsim-1234abcd.tmp", "/folder/4.nand"), has "-".
    local steps=() step renames=0 at
    mapfile -t steps < <(sed -nE 's/^[0-9]+ +//
        s/^openat\(([0-9]+)<([^>]*)>, "(qlsim-[0-9a-f]+\.tmp)", O_WRONLY.*/make \1 \2\/\3/p
        s/^fsync\(([0-9]+)<(.*)>\).*/fsync \1 \2/p
        s/^renameat2?\(([0-9]+)<([^>]*)>, "([^"]*)", ([0-9]+)<([^>]*)>, "([^"]*)".*/rename \1 \2\/\3 \4 \5\/\6/p
        s/^rename(at2?)?\((AT_FDCWD[^,]*, )?"([^"]*)", (AT_FDCWD[^,]*, )?"([^"]*)".*/rename - \3 - \5/p' trace.txt)
    for at in "${!steps[@]}"; do
        read -ra step <<<"${steps[at]}"
        [[ ${step[0]} == rename ]] || continue
        ((++renames))
        [[ ${step[1]} != - && ${step[1]} == "${step[3]}" ]] || fail "${step[4]} is renamed through names: ${steps[at]}"
        printf '%s\n' "${steps[@]}" | grep -qxF "make ${step[1]} ${step[2]}" ||
            fail "${step[2]} is not made through the descriptor that renames it"
        [[ ${steps[at - 1]} == "fsync "*" ${step[2]}" ]] || fail "${step[4]} is renamed before it is synced"
        [[ ${steps[at + 1]:-} == "fsync ${step[1]} ${step[4]%/*}" ]] ||
            fail "the folder of ${step[4]} is not synced after, through its descriptor"
    done
    ((renames == 3)) || fail "$renames renames, not 3:" "${steps[@]}"
}

temporary_files_vanish() {
    image 2048
    echo old >job/4.nand
    local job="image = 'image.bin'
$large
socket = [{ number = 4, flash = '4.nand', listing = '4.txt' }]"

    # A fatal error writes the report and the dump, and not the copy of a read.
    run 3 <<<"$job"$'\n''operations = ["read"]'$'\n''read_to = "copy.bin"'$'\n''parameters."Bad block handling type" = -2'
    [[ -e report.json ]] || fail "no report"
    stray "job/4.nand job/4.txt job/image.bin job/job.toml"

    # A dump that cannot be written leaves the old one, and ends the job with exit 3.
    rm job/4.txt
    echo old >job/4.nand
    cat >job/job.toml <<<"$job"$'\n'"$skip"$'\n''operations = ["erase"]'
    local status=0
    (
        ulimit -f 64
        trap '' XFSZ
        exec "${qlsim[@]}" job/job.toml
    ) >output.txt 2>&1 || status=$?
    ((status == 3)) || fail "a dump that cannot be written gives $status"
    printed "File too large"
    [[ $(cat job/4.nand) == old ]] || fail "the old dump is lost"
    stray "job/4.nand job/4.txt job/image.bin job/job.toml"
    rm job/4.txt

    # Stopped while it runs, by a user or a shutdown.
    long_job
    stopped TERM
    died TERM "stopped, the job"
    stray "job/4.nand job/image.bin job/job.toml"
}

# long_job: a job that runs for some seconds, long enough to be stopped while its temporary files are there.
long_job() {
    image 2048
    truncate -s $((1024 * 64 * 2112)) job/image.bin
    cat >job/job.toml <<JOB
image = "image.bin"
operations = ["erase", "program", "verify"]
controller = "standard"
$skip
socket = [{ number = 4, flash = "4.nand", listing = "4.txt" }, { number = 1, listing = "1.txt" }]
JOB
}

# started COMMAND...: starts it in the background, into output.txt, and sets `pid` once its temporary files are there.
started() {
    "$@" >output.txt 2>&1 &
    pid=$!
    local tries=0
    until compgen -G 'job/qlsim-*.tmp' >/dev/null; do
        ((++tries < 1000)) || fail "no temporary files while the job runs"
        sleep 0.01
    done
}

# unsanitized: a sanitizer that handles faults itself, as the address sanitizer does SEGV, BUS and FPE, leaves them to
# qlsim in the caller's runs; see sanitizers_keep_their_reports.
unsanitized() {
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0
}

# "${reaped[@]}" COMMAND...: runs it, and then writes how it ended into ended.txt: "signal N" where signal N ended it,
# else "exit STATUS". A shell cannot tell the two apart: it gives 128 + N for both.
reaped=(perl -e 'defined(my $pid = fork) or die "fork: $!\n";
    if ($pid == 0) { exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n" }
    waitpid($pid, 0) == $pid or die "waitpid: $!\n";
    open(my $out, ">", "ended.txt") or die "ended.txt: $!\n";
    print $out ($? & 127 ? "signal " . ($? & 127) : "exit " . ($? >> 8)), "\n";' --)

# child PID: the process that PID started.
child() {
    local child
    read -r child </proc/$1/task/$1/children
    echo $child
}

# died SIGNAL WHAT: fails unless the command that was last reaped died by SIGNAL.
died() {
    local ended
    ended=$(<ended.txt)
    if [[ $ended == signal* ]]; then
        ended="signal $(kill -l "${ended#signal }")"
    fi
    [[ $ended == "signal $1" ]] || fail "$2 ends with $ended, not by signal $1"
}

# stopped SIGNAL...: sends the long job these signals once its temporary files are there; `died` tells how it ended. A
# shell without job control starts a command in the background with INT and QUIT ignored; it gets them back here.
stopped() {
    local pid signal reaper
    started "${reaped[@]}" env --default-signal=INT,QUIT "${qlsim[@]}" job/job.toml
    reaper=$pid
    pid=$(child $reaper)
    kill -s "$1" $pid || fail "the job ended before it was sent $1"
    shift
    # The first may have ended the run already.
    for signal in "$@"; do
        kill -s "$signal" $pid 2>/dev/null || :
    done
    wait $reaper || fail "the job could not be run"
}

# Each signal whose default action ends a process ends the run by that signal, once its temporary files are gone, so
# that a calling shell stops its loop and a core or a sanitizer's report is not lost.
signals_end_the_run() {
    long_job
    local signal signals=(HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 PIPE ALRM TERM STKFLT XCPU VTALRM PROF IO
        PWR SYS) number first
    first=$(kill -l RTMIN)
    if ((${#qlsim[@]} > 1)); then
        # The emulator's own threads leave SEGV, FPE and ILL open, and one that takes such a signal, sent, faults in its
        # handler and dies. The emulator hands the host's real-time signal N to the program as N - 2: the first two
        # become the two that the program's C library keeps for itself, below the program's SIGRTMIN.
        echo "signals_end_the_run: SEGV, FPE and ILL left out, which the emulator's own threads may take; RTMIN and" \
            "RTMIN+1 too, which the emulator gives to the program's C library"
        signals=(HUP INT QUIT TRAP ABRT BUS USR1 USR2 PIPE ALRM TERM STKFLT XCPU VTALRM PROF IO PWR SYS)
        ((first += 2))
    fi
    for ((number = first; number <= $(kill -l RTMAX); ++number)); do
        signals+=("$(kill -l $number)")
    done
    unsanitized
    for signal in "${signals[@]}"; do
        stopped $signal
        died $signal "sent $signal, the job"
        stray "job/image.bin job/job.toml"
    done

    # The second signal comes while the first one removes the files.
    stopped INT INT
    died INT "with two interrupts, the job"
    stray "job/image.bin job/job.toml"
    stopped HUP INT QUIT PIPE TERM USR1 USR2 ALRM VTALRM PROF XCPU ABRT BUS RTMIN+3
    [[ $(<ended.txt) == signal* ]] || fail "a burst of signals ends the job with $(<ended.txt)"
    stray "job/image.bin job/job.toml"

    # A signal that the caller ignores, as nohup does, stays ignored: the interrupts end the run.
    trap '' HUP ABRT IO RTMIN+2
    stopped HUP ABRT IO RTMIN+2 INT INT
    trap - HUP ABRT IO RTMIN+2
    died INT "with hang-up, abort, I/O and RTMIN+2 ignored, the job"
    stray "job/image.bin job/job.toml"
}

# The signals that the kernel raises in the run itself: a write to a pipe that nobody reads any more, and the end of
# the time that the CPU may spend on it.
signals_of_the_run_itself() {
    long_job
    local broken
    exec {broken}> >(:)
    wait $!
    "${reaped[@]}" "${qlsim[@]}" job/job.toml >&$broken 2>output.txt
    died PIPE "writing to a broken pipe, the job"
    stray "job/image.bin job/job.toml"
    exec {broken}>&-

    (
        ulimit -S -t 1
        "${reaped[@]}" "${qlsim[@]}" job/job.toml >output.txt 2>&1
    )
    died XCPU "past its CPU time, the job"
    stray "job/image.bin job/job.toml"
}

# A loop of runs stops at the first that a signal ends, as it stops at Ctrl-C: the shell learns that its child died by
# SIGINT, and ends itself so.
a_loop_stops_with_its_run() {
    long_job
    started "${reaped[@]}" env --default-signal=INT bash -c 'for run in 1 2 3; do "$@"; echo "run $run ended"; done' \
        loop "${qlsim[@]}" job/job.toml
    local reaper=$pid shell run
    shell=$(child $reaper)
    run=$(child $shell)
    # Ctrl-C reaches the whole group in the foreground; here the loop's shell and the run are sent it alike.
    kill -INT $run $shell
    wait $reaper || fail "the loop could not be run"
    died INT "the loop"
    ! grep -x "run . ended" output.txt || fail "the loop went on"
    stray "job/image.bin job/job.toml"
}

# Under a sanitizer, its handler runs where it has one, and prints its report, once the temporary files are gone.
sanitizers_keep_their_reports() {
    local flags
    flags=$(ASAN_OPTIONS=help=1 "${qlsim[@]}" --help 2>&1) || :
    if [[ $flags != *"flags for AddressSanitizer"* ]]; then
        echo "sanitizers_keep_their_reports: skipped, qlsim is built without the address sanitizer"
        return
    fi
    long_job
    local signal
    for signal in SEGV BUS FPE; do
        stopped $signal
        [[ $(<ended.txt) == "exit 1" ]] || fail "sent $signal, the sanitized job ends with $(<ended.txt)"
        printed "ERROR: AddressSanitizer: $signal on unknown address"
        stray "job/image.bin job/job.toml"
    done
}

# While the job makes its other temporary files; a fault that another process sends must not miss one either.
signal_right_after_the_first_temporary_file() {
    long_job
    unsanitized
    local signals=(TERM BUS SEGV ABRT RTMIN+5) signal try pid reaper
    if ((${#qlsim[@]} > 1)); then
        # The emulator's own threads leave SEGV open, and one that takes a sent SEGV faults in its handler and dies.
        echo "signal_right_after_the_first_temporary_file: SEGV left out, which the emulator's own threads may take"
        signals=(TERM BUS ABRT RTMIN+5)
    fi
    for signal in "${signals[@]}"; do
        for ((try = 0; try < 30; ++try)); do
            "${reaped[@]}" "${qlsim[@]}" job/job.toml >output.txt 2>&1 &
            reaper=$!
            until compgen -G 'job/qlsim-*.tmp' >/dev/null; do
                kill -0 $reaper 2>/dev/null || fail "the job ended before it made its temporary files"
            done
            pid=$(child $reaper)
            kill -s $signal $pid
            wait $reaper || fail "the job could not be run"
            died $signal "sent $signal at once, the job"
            stray "job/image.bin job/job.toml"
        done
    done
}

first_process_of_a_container() {
    if ((EUID != 0)) || ! unshare --pid --fork true 2>/dev/null; then
        echo "first_process_of_a_container: skipped, a process namespace needs root"
        return
    fi
    long_job
    # The kernel drops a signal that process 1 sends itself under the default action: it exits with 128 + 15.
    local pid unshared
    started "${reaped[@]}" unshare --pid --fork --kill-child "${qlsim[@]}" job/job.toml
    unshared=$(child $pid)
    kill -TERM $(child $unshared)
    wait $pid || fail "the job could not be run"
    [[ $(<ended.txt) == "exit 143" ]] || fail "process 1 of a container, terminated, ends with $(<ended.txt)"
    stray "job/image.bin job/job.toml"
}

file_size_limit_is_reported() {
    image 2048
    echo old >job/4.nand
    cat >job/job.toml <<JOB
image = "image.bin"
$large
$skip
operations = ["erase"]
socket = [{ number = 4, flash = "4.nand" }]
JOB
    local status=0
    (
        ulimit -f 64
        exec "${qlsim[@]}" job/job.toml
    ) >output.txt 2>&1 || status=$?
    ((status == 3)) || fail "a dump past the file-size limit gives $status"
    printed "4.nand: File too large"
    [[ $(cat job/4.nand) == old ]] || fail "the old dump is lost"
    stray "job/4.nand job/image.bin job/job.toml"
}

standard_streams() {
    image 2048
    cat >job/job.toml <<JOB
image = "image.bin"
$large
operations = ["erase", "program"]
parameters = { "Bad block handling type" = 1, "Check BB Marker In DataFile" = 0, "Zeta" = 1 }
socket = [{ number = 4, flash = "4.nand" }]
JOB
    # Both streams get text: the event log and a warning of a parameter that is never read.
    "${qlsim[@]}" job/job.toml --report report.json >output.txt 2>&1 || fail "the job does not pass"
    printed "FPGA version"
    printed 'parameter "Zeta" was never read'
    mv job/4.nand open.nand
    mv report.json open.json

    # A pipe that nobody reads. Where the caller ignores SIGPIPE, a write to it fails.
    local broken
    exec {broken}> >(:)
    wait $!
    local streams status expected message
    while IFS='|' read -r streams expected message; do
        status=0
        (
            trap '' PIPE
            eval 'exec "${qlsim[@]}" job/job.toml --report report.json' "$streams"
        ) || status=$?
        ((status == expected)) || fail "with $streams the job gives $status, not $expected"
        cmp -s job/4.nand open.nand || fail "with $streams the dump is not the device's"
        cmp -s report.json open.json || fail "with $streams the report differs"
        if [[ -n $message ]]; then
            grep -qxF -- "$message" errors.txt || fail "with $streams, not said: $message"
        fi
        rm job/4.nand report.json
    done <<'CASES'
>&- 2>errors.txt|0|
2>&- >output.txt|0|
>/dev/full 2>errors.txt|3|qlsim: write error: No space left on device
2>/dev/full >output.txt|3|
>&$broken 2>errors.txt|3|qlsim: write error: Broken pipe
CASES
    exec {broken}>&-
}

# Each image, dump and job file is opened once, without waiting, and the open file is asked what it is: no check by
# its name comes first, which could be of another file than the one opened. A FIFO is refused, and holds nothing up.
inputs_are_opened_once() {
    if ! strace -o /dev/null true 2>/dev/null; then
        echo "skipped without strace, or where it may not trace: the opens"
        return
    fi
    image 2048
    echo old >job/4.nand
    local job="image = 'image.bin'
$large
$skip
operations = ['erase', 'program']
socket = [{ number = 4, flash = '4.nand' }]"
    local wrapped=("${qlsim[@]}")
    local qlsim=(env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o trace.txt -e trace=%file "${wrapped[@]}")
    run 0 <<<"$job"
    qlsim=("${wrapped[@]}")
    local name first
    for name in job/job.toml job/image.bin job/4.nand; do
        # Read to its end: a reader that stops at the first match would break the pipe of the one before it.
        first=$(awk -v name="\"$name\"" '!found && !/execve/ && index($0, name) { sub(/^[0-9]+ +/, ""); print; found = 1 }' \
            trace.txt)
        [[ $first ]] || fail "$name is not opened"
        [[ $first == "openat(AT_FDCWD, \"$name\", O_RDONLY|"*O_NONBLOCK* ]] || fail "$name is first $first"
        (($(grep -cF "open(\"$name\"" trace.txt) + $(grep -cF "openat(AT_FDCWD, \"$name\"" trace.txt) == 1)) ||
            fail "$name is opened more than once"
    done

    mkfifo job/fifo
    local change message
    while IFS='|' read -r change message; do
        run 2 < <(sed "$change" <<<"$job")
        printed "job/job.toml:$message"
    done <<'CASES'
1s/image.bin/fifo/|1: "image" cannot be used: job/fifo: not a regular file
$s/4.nand/fifo/|5: "flash" cannot be used: job/fifo: not a regular file
CASES
}

# A folder of outputs that is moved, and replaced by another, while the job runs takes its files with it: they are
# renamed in the folder in which they were made, and nothing lands in the new one.
outputs_stay_in_their_folder() {
    long_job
    mkdir job/out
    sed -i 's|listing = "1.txt"|listing = "out/1.txt"|' job/job.toml
    "${qlsim[@]}" job/job.toml >output.txt 2>&1 &
    local pid=$! tries=0 status=0 state
    until compgen -G 'job/out/qlsim-*.tmp' >/dev/null; do
        ((++tries < 1000)) || fail "no temporary file in the folder while the job runs"
        sleep 0.01
    done
    state=$(cut -d ' ' -f 3 /proc/$pid/stat) || :
    [[ $state && $state != Z ]] || fail "the job ended before its folder was moved"
    mv job/out job/moved
    mkdir job/out
    wait $pid || status=$?
    ((status == 0)) || fail "exit status $status, not 0"
    [[ -s job/moved/1.txt && $(echo job/moved/*) == job/moved/1.txt ]] || fail "the moved folder holds" job/moved/*
    [[ -z $(ls -A job/out) ]] || fail "the new folder holds" job/out/*
    stray "job/4.nand job/4.txt job/image.bin job/job.toml job/moved job/out"
}

# Standard output or standard error that goes to a file of the job, or that an output names (/dev/stdout into a pipe),
# refuses the job before any device work: the console would write into an output, or into an input.
standard_streams_are_not_outputs() {
    image 2048
    echo old >job/4.nand
    echo old >job/4.txt
    dump_and_listing_job >job/job.toml
    local before streams said message status
    before=$(md5sum job/*)
    # Columns apart by "@": a row may hold a pipe.
    while IFS='@' read -r streams said message; do
        rm -f report.json errors.txt
        status=0
        eval '"${qlsim[@]}" job/job.toml' "$streams" || status=$?
        ((status == 2)) || fail "with $streams the job gives $status, not 2"
        grep -qxF -- "qlsim: $message" "$said" || fail "with $streams, not said: $message"
        # The message itself may go into a file of the job.
        [[ $said != job/4.nand ]] || echo old >job/4.nand
        [[ $(md5sum job/*) == "$before" ]] || fail "with $streams a file has changed"
        ! compgen -G 'job/qlsim-*.tmp' >/dev/null || fail "with $streams a temporary file is left"
    done <<'CASES'
>>job/4.txt 2>errors.txt@errors.txt@job/job.toml:8: "listing" cannot be standard output: job/4.txt
2>>job/4.nand >output.txt@job/4.nand@job/job.toml:7: "flash" cannot be standard error: job/4.nand
>>job/image.bin 2>errors.txt@errors.txt@job/job.toml:1: "image" cannot be standard output: job/image.bin
>>job/job.toml 2>errors.txt@errors.txt@job/job.toml: the job file cannot be standard output
--report report.json >>report.json 2>errors.txt@errors.txt@"--report" cannot be standard output: report.json
--report /dev/stdout 2>errors.txt | cat >output.txt@errors.txt@"--report" cannot be standard output: /dev/stdout
--report /dev/stderr 2>&1 >/dev/null | cat >errors.txt@errors.txt@"--report" cannot be standard error: /dev/stderr
CASES
}

# An image that is rewritten in place, replaced under its name or shrunk while the job programs it would leave devices
# with part of one image and part of the other. The job ends after the operation in which it changed, with exit 3, and
# no socket passes; the report and the event log are kept, and no temporary file is left. Nor does the report say which
# image blocks that no device got hold data, which a changed image cannot tell. A job whose image stays passes, with the
# last 20 blocks, which the skip scheme keeps for bad ones, in no device.
image_changes_during_the_job() {
    image $((1024 * 64 * 2112))
    mv job/image.bin original.bin
    cp original.bin other.bin
    dd if=/dev/zero of=other.bin bs=2112 seek=$((512 * 64)) count=64 conv=notrunc status=none
    cp other.bin newer.bin
    local change expected outcome verdict pid state status
    while IFS='|' read -r change expected outcome verdict; do
        # With the original's modification time, so that a rewrite shows also where the file system's clock is coarse.
        rm -f job/image.bin
        if [[ $change == ln\ * ]]; then
            # A name that points elsewhere while the file that the job opened stays as it was: only the name shows it.
            cp -p original.bin linked.bin
            ln -s ../linked.bin job/image.bin
        else
            cp -p original.bin job/image.bin
        fi
        cat >job/job.toml <<JOB
image = "image.bin"
operations = ["program", "verify"]
controller = "standard"
$skip
socket = [{ number = 4, listing = "4.txt" }, { number = 1, listing = "1.txt" }]
JOB
        rm -f report.json
        started "${qlsim[@]}" job/job.toml --report report.json
        state=$(cut -d ' ' -f 3 /proc/$pid/stat) || :
        [[ $state && $state != Z ]] || fail "$change: the job ended before the image changed"
        eval "$change"
        status=0
        wait $pid || status=$?
        ((status == expected)) || fail "$change: exit status $status, not $expected"
        [[ -e report.json ]] || fail "$change: no report"
        reported '[.image_changed, [.sockets[].passed], [.operations[].name], (.unplaced_image_blocks | length)]' "$outcome"
        reported '.event_log | any(. == "Bad blocking scheme = Skip Bad Blocks")' true
        [[ $(tail -n 2 output.txt) == "Socket 1: $verdict"$'\n'"Socket 4: $verdict" ]] ||
            fail "$change: the last lines are $(tail -n 2 output.txt)"
        if ((expected == 3)); then
            printed "qlsim: job/image.bin: the image changed while the job ran"
        else
            ! grep -q changed output.txt || fail "a change of an image that stayed"
        fi
        stray "job/1.txt job/4.txt job/image.bin job/job.toml"
        ! compgen -G 'qlsim-*.tmp' >/dev/null || fail "$change: a temporary report is left"
    done <<'CASES'
:|0|[false,[true,true],["program","verify"],20]|passed
dd if=/dev/zero of=job/image.bin bs=2112 seek=$((512 * 64)) count=64 conv=notrunc status=none|3|[true,[false,false],["program"],0]|failed, the image changed while the job ran
mv other.bin job/image.bin|3|[true,[false,false],["program"],0]|failed, the image changed while the job ran
truncate -s 4096 job/image.bin|3|[true,[false,false],["program"],0]|failed, the image changed while the job ran
ln -sfn ../newer.bin job/image.bin|3|[true,[false,false],["program"],0]|failed, the image changed while the job ran
CASES
}

# listings DEVICE CONTROLLER WINDOW
listings() {
    run 0 >&2 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["id", "erase", "blank", "program", "verify"]
controller = "$2"
window_blocks = $3
$1
$skip
socket = [
    { number = 1, listing = "1.txt" },
    { number = 2, listing = "2.txt", bad_blocks = [1] },
    { number = 3, listing = "3.txt", bad_blocks = [15, 16, 17] },
    { number = 4, listing = "4.txt", bad_blocks = [2, 9, 39] },
]
JOB
    cat job/[1-4].txt
    rm job/[1-4].txt
}

same_listings() {
    local device pages bytes controller window reference=("${qlsim[@]}") tested=("${qlsim[@]}")
    ((${#other[@]} == 0)) || tested=("${other[@]}")
    while read -r device pages bytes; do
        image $((pages * bytes))
        qlsim=("${reference[@]}")
        listings "${!device}" standard 40 >expected.txt
        (($(wc -l <expected.txt) == 4 * pages)) || fail "$device: not every page is listed"
        qlsim=("${tested[@]}")
        for controller in standard accelerated streaming; do
            for window in 1 16 40; do
                listings "${!device}" $controller $window >actual.txt
                cmp expected.txt actual.txt || fail "$device, $controller, window $window: other bytes"
            done
        done
    done <<'DEVICES'
large 300 2048
wide 300 2048
small 600 512
DEVICES
}

# The last line names the block that the module reports, as the image's or the device's, beside the address in hex.
last_lines() {
    image $((6 * 16 * 2048))
    local controller sockets extra verdict
    while IFS='|' read -r controller sockets extra verdict; do
        run 1 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["id", "erase", "program", "verify"]
controller = "$controller"
device = { blocks = 40, pages_per_block = 16, max_bad = 3 }
socket = [$sockets]
[parameters]
"Bad block handling type" = 1
"Check BB Marker In DataFile" = 0
${extra//; /$'\n'}
JOB
        [[ $(tail -n 1 output.txt) == "Socket 2: $verdict" ]] || fail "the last line is $(tail -n 1 output.txt)"
    done <<'CASES'
accelerated|{ number = 2, bad_blocks = [1], faults = [{ kind = "erase", block = 3 }] }||failed in erase at device block 3 (address 0x3000)
standard|{ number = 2, bad_blocks = [1], faults = [{ kind = "program", block = 3, page = 7 }] }||failed in program at image block 2, page 8 (address 0x2008)
streaming|{ number = 2, bad_blocks = [1], faults = [{ kind = "program", block = 3, page = 7 }] }||failed in program at image block 2, page 7 (address 0x2007)
accelerated|{ number = 2, bad_blocks = [1], faults = [{ kind = "flip", block = 3, page = 8, byte = 10, mask = 3 }] }||failed in verify at image block 2, page 8 (address 0x2008): "Verify blk 2 page 8 - fail Skt2 (2 bit-errors)"
accelerated|{ number = 2 }|"extra ID: check extra IDs" = 2; "extra ID: 1th ID value" = 0; "extra ID: 2th ID value" = 0x15|failed in ID check at address 0xED01
CASES

    # Byte 10 of block 2, page 3 is programmed. Without a page engine the blank check adds the word to the address.
    while IFS='|' read -r controller verdict; do
        head -c $((40 * 16 * 2112)) /dev/zero | tr '\0' '\377' >job/2.nand
        printf '\0' | dd of=job/2.nand bs=1 seek=$(((2 * 16 + 3) * 2112 + 10)) conv=notrunc status=none
        run 1 <<JOB
operations = ["blank"]
controller = "$controller"
$large
$skip
socket = [{ number = 2, flash = "2.nand" }]
JOB
        [[ $(tail -n 1 output.txt) == "Socket 2: failed in blank check at image block 2, $verdict" ]] ||
            fail "the last line is $(tail -n 1 output.txt)"
    done <<'CASES'
standard|page plus word 13 (address 0x200D)
accelerated|page 3 (address 0x2003)
CASES

    # The scheme's reason for a rejection is the socket's, and the other socket goes on.
    run 1 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["id", "erase", "program", "verify"]
device = { blocks = 40, pages_per_block = 16, max_bad = 3 }
$skip
socket = [{ number = 2, bad_blocks = [5, 6, 7, 8] }, { number = 1 }]
JOB
    reported '[.sockets[] | [.number, .passed, .reason]]' '[[1,true,null],[2,false,"To many bad blocks on Skt2, need:5 blocks"]]'
    printed 'Socket 2: failed in a bad-block check or a read at address 0x0: "To many bad blocks on Skt2, need:5 blocks"'
}

# id_job SETTINGS: an ID check of one socket with three bad blocks, under the skip scheme and these parameters, one a
# line where SETTINGS has "; ". Its parameters begin on line 6.
# id_job SETTINGS [DEVICE]
id_job() {
    cat <<JOB
operations = ["id"]
${2:-$large}
socket = [{ number = 2, bad_blocks = [5, 6, 7] }]
[parameters]
"Bad block handling type" = 1
${1//; /$'\n'}
JOB
}

# A parameter that the module never asked for, or asked for as the other kind, is named; the exit status stays. Read,
# the limit rejects the only socket, which ends the job with a fatal error before the module asks for the rest: those
# are not said to be never read. A name is shown with its control characters escaped.
unused_parameters() {
    local setting status lists warning
    while IFS='|' read -r setting status lists warning; do
        run "$status" <<<"$(id_job "$setting")"
        reported '[.unread_parameters, .mistyped_parameters, .unreached_parameters]' "$lists"
        if [[ $warning ]]; then
            printed "qlsim: warning: job/job.toml:6: parameter $warning"
        else
            ! grep -q warning output.txt || fail "a warning for a parameter that was read"
        fi
    done <<'CASES'
"BB: max allowed" = 2|3|[[],[],[]]|
"Fill bad block with zero" = 1; "BB: max allowed" = 2|3|[[],[],["Fill bad block with zero"]]|"Fill bad block with zero" was not read: the job ended before the module asked for it
"BB: max alowed" = 2|0|[["BB: max alowed"],[],[]]|"BB: max alowed" was never read
"bb: max allowed" = 2|0|[["bb: max allowed"],[],[]]|"bb: max allowed" was never read
"BB: max allowed" = "2"|0|[[],["BB: max allowed"],[]]|"BB: max allowed" was read as a number
"a\tb" = 1|0|[["a\tb"],[],[]]|"a\tb" was never read
"\"\\\n\r\u0001\u001F\u007F" = 1|0|[["\"\\\n\r\u0001\u001f\u007f"],[],[]]|"\"\\\n\r\x01\x1F\x7F" was never read
CASES

    # In the job file's order, not by name.
    run 0 <<JOB
operations = ["id"]
$large
parameters = { "Zeta" = 1, "Bad block handling type" = 1, "Alpha" = "1", "Verify Level" = "100" }
socket = [{ number = 2 }]
JOB
    reported '[.unread_parameters, .mistyped_parameters]' '[["Zeta","Alpha"],["Verify Level"]]'
    printed 'qlsim: warning: job/job.toml:3: parameter "Alpha" was never read'
}

# A fatal error that comes right after the module has read a parameter names the parameter's line; one that comes after
# device work names none. On a 16-bit device of small pages the scan reads "Bad Block Flag Type" for every block, then
# reads the block's spare area, and the limit rejects the socket after the last block.
fatal_error_names_its_parameter() {
    local setting device line
    while IFS='|' read -r setting device line; do
        run 3 <<<"$(id_job "$setting" "${!device}")"
        if [[ $line ]]; then
            printed "qlsim: job/job.toml:$line was the last that the module read before the fatal error"
        else
            ! grep -q "before the fatal error" output.txt || fail "a parameter named for a fatal error after device work"
        fi
    done <<'CASES'
"Verify Level" = 33|large|6: parameter "Verify Level"
"Error bits allowed in one page" = 17; "Skip Free Pages" = 0|large|6: parameter "Error bits allowed in one page"
"Required good block area: Start block" = 40; "Required good block area: Number of blocks" = 1|large|7: parameter "Required good block area: Number of blocks"
"BB: max allowed" = 2|large|
"BB: max allowed" = 2; "Bad Block Flag Type" = 0|narrow|
CASES
}

# The data of image blocks that no device gets is named, in the warning and the report, and the job still passes.
unplaced_image_blocks() {
    local controller blocks scheme settings unplaced warning
    while IFS='|' read -r blocks scheme settings unplaced warning; do
        [[ $settings != partitions\ * ]] || settings=$($settings)
        image $((blocks * 16 * 2048))
        # Block 4 of the image is erased.
        erased $((16 * 2048)) | dd of=job/image.bin bs=2048 seek=$((4 * 16)) conv=notrunc status=none
        for controller in standard accelerated streaming; do
            run 0 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["erase", "program", "verify"]
controller = "$controller"
device = { blocks = 40, pages_per_block = 16, max_bad = 3 }
socket = [{ number = 1 }]
[parameters]
"Bad block handling type" = $scheme
"Check BB Marker In DataFile" = 0
${settings//; /$'\n'}
JOB
            reported .unplaced_image_blocks "$unplaced"
            if [[ $warning ]]; then
                printed "qlsim: warning: $warning data that no device got"
            else
                ! grep -q "no device got" output.txt || fail "$controller: a warning for blocks that were placed"
            fi
        done
    done <<'CASES'
40|1||[37,38,39]|image blocks 37 to 39 hold
38|1||[37]|image block 37 holds
37|1||[]|
40|1|"BB: max allowed" = 1|[39]|image block 39 holds
9|0x74|partitions 2 5 2 8 8 1|[0,1,5,6,7]|image blocks 0, 1, 5 to 7 hold
CASES

    # A program that does not run to its end reports none.
    image $((40 * 16 * 2048))
    run 1 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["program"]
device = { blocks = 40, pages_per_block = 16, max_bad = 3 }
socket = [{ number = 1, faults = [{ kind = "program", block = 3, page = 7 }] }]
$skip
JOB
    reported .unplaced_image_blocks '[]'

    # With whole pages, a spare area of the image counts too: here the only byte that is not 0xFF.
    erased $((40 * 16 * 2112)) >job/image.bin
    printf '\0' | dd of=job/image.bin bs=1 seek=$(((38 * 16 + 5) * 2112 + 2048 + 7)) conv=notrunc status=none
    run 0 <<JOB
image = "image.bin"
operations = ["program"]
device = { blocks = 40, pages_per_block = 16, max_bad = 3 }
socket = [{ number = 1 }]
$skip
JOB
    reported .unplaced_image_blocks '[38]'

    # A read stops where the program did: the blocks behind the usable area come back erased, though the device's
    # block 37 holds image block 36, pushed there by the bad block.
    image $((40 * 16 * 2048))
    local job='spare_in_image = false
device = { blocks = 40, pages_per_block = 16, max_bad = 3 }
socket = [{ number = 1, bad_blocks = [2], flash = "1.nand" }]'
    run 0 <<<"$job"$'\n''image = "image.bin"'$'\n''operations = ["erase", "program", "verify"]'$'\n'"$skip"
    run 0 <<<"$job"$'\n''operations = ["read"]'$'\n''read_to = "copy.bin"'$'\n'"$skip"
    cmp -n $((37 * 16 * 2048)) job/image.bin job/copy.bin || fail "the copy is not the image"
    cmp <(tail -c +$((37 * 16 * 2048 + 1)) job/copy.bin) <(erased $((3 * 16 * 2048))) ||
        fail "the blocks behind the usable area are not erased"
}

# The host's selections: a block that the job leaves out of the program stays erased, and one left out of the erase
# keeps what it held, on every controller; the report names both, and no warning calls the first unplaced.
deselected_blocks_are_left_alone() {
    local controller block bytes=$((16 * 2112)) main=$((16 * 2048))
    image $((20 * main))
    for controller in standard accelerated streaming; do
        rm -f job/4.nand
        run 0 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["erase", "program", "verify"]
controller = "$controller"
deselected_for_program = [7, 3]
$large
$skip
socket = [{ number = 4, flash = "4.nand" }]
JOB
        reported '[.deselected_for_program, .deselected_for_erase, .unplaced_image_blocks]' '[[3,7],[],[]]'
        ! grep -q "no device got" output.txt || fail "$controller: a warning for the blocks that the job left out"
        for block in 2 3 4 7 8; do
            if [[ $block == [37] ]]; then
                erased $bytes | cmp -s - <(tail -c +$((block * bytes + 1)) job/4.nand | head -c $bytes) ||
                    fail "$controller: block $block is programmed"
            else
                # Each page's main area, as the image has it.
                cmp -s <(tail -c +$((block * main + 1)) job/image.bin | head -c 2048) \
                    <(tail -c +$((block * bytes + 1)) job/4.nand | head -c 2048) ||
                    fail "$controller: block $block does not hold the image"
            fi
        done

        cp job/4.nand programmed.nand
        run 0 <<JOB
operations = ["erase"]
controller = "$controller"
deselected_for_erase = [5]
$large
$skip
socket = [{ number = 4, flash = "4.nand" }]
JOB
        reported '[.deselected_for_program, .deselected_for_erase]' '[[],[5]]'
        cmp -s <(tail -c +$((5 * bytes + 1)) programmed.nand | head -c $bytes) \
            <(tail -c +$((5 * bytes + 1)) job/4.nand | head -c $bytes) || fail "$controller: block 5 is erased"
        erased $((5 * bytes)) | cmp -s - <(head -c $((5 * bytes)) job/4.nand) ||
            fail "$controller: the blocks before block 5 are not erased"
    done
}

# partitions START END LENGTH...: the generic partition scheme's 16 partitions, those not given unused.
partitions() {
    local number=1
    while (($# > 0 || number <= 16)); do
        echo "\"QMP Partition $number Start\" = ${1:--1}"
        echo "\"QMP Partition $number End\" = ${2:--1}"
        echo "\"QMP Partition $number Length\" = ${3:--1}"
        shift $(($# < 3 ? $# : 3))
        ((++number))
    done
}

# The command line's errors, like the job file's, come from qlsim and refuse the job.
command_line_errors() {
    image 2048
    cat >job/job.toml <<JOB
image = "image.bin"
operations = ["id"]
$large
$skip
socket = [{ number = 4 }]
JOB
    local arguments status message
    while IFS='|' read -r arguments message; do
        status=0
        eval "\"\${qlsim[@]}\" $arguments" >output.txt 2>&1 || status=$?
        ((status == ($([[ $message ]] && echo 2 || echo 0)))) || fail "$arguments: exit status $status"
        if [[ $message ]]; then
            [[ $(head -n 1 output.txt) == "qlsim: $message"* ]] || fail "$arguments: the first line is $(head -n 1 output.txt)"
        else
            printed "Usage:"
        fi
        stray "job/image.bin job/job.toml"
    done <<'CASES'
job/job.toml --colour|The following argument was not expected: --colour
--report report.json|job is required
job/job.toml --report ""|"--report" must name a file
job/job.toml --report job/|"--report" names a folder, not a file: job/
job/job.toml --report -|"--report" cannot be "-": it is written to a file, not to standard output ("./-" names a file "-")
job/job.toml --report|--report: 1 required
--help|
CASES

    # As the build names it.
    local version
    version=$(sed -nE 's/^project\([^ ]+ VERSION ([0-9.]+) .*/\1/p' "$sources/CMakeLists.txt")
    "${qlsim[@]}" --version >output.txt 2>&1 || fail "--version gives exit status $?"
    [[ $version && $(<output.txt) == "qlsim $version" ]] || fail "--version prints $(<output.txt)"
}

# An image of main areas only, taken for whole pages, has data where the marks are: the fatal error names the key.
main_areas_taken_for_whole_pages() {
    image $((2 * 16 * 2048))
    local setting status
    while IFS='|' read -r setting status; do
        run "$status" <<JOB
image = "image.bin"
$setting
operations = ["erase", "program"]
$large
parameters = { "Bad block handling type" = 1 }
socket = [{ number = 4 }]
JOB
        if ((status == 0)); then
            ! grep -q spare_in_image output.txt || fail "$setting: a hint for an image that is right"
            continue
        fi
        printed 'qlsim: hint: the image is taken for whole pages ("spare_in_image" is true unless it is given)'
        printed 'an image of main areas only wants "spare_in_image = false"'
        reported '[.error.code, (.error.text | endswith("\n"))]' '[553,false]'
        [[ $(grep -A1 '^Fatal error 553' output.txt | tail -n 1) != "" ]] || fail "an empty line behind the fatal error"
    done <<'CASES'
|3
spare_in_image = true|3
spare_in_image = false|0
CASES
}

# A verify that fails in two sockets reports both at once: each socket's reason is the line about it, in the console
# and in the report alike.
each_socket_gets_its_own_reason() {
    local controller reasons
    image $((20 * 16 * 2048))
    while IFS='|' read -r controller reasons; do
        run 1 <<JOB
$(skip_job "$controller")
[[socket]]
number = 4
faults = [{ kind = "flip", block = 3, page = 0, byte = 10, mask = 0x0F }]
[[socket]]
number = 3
faults = [{ kind = "flip", block = 3, page = 0, byte = 10, mask = 0x03 }]
[[socket]]
number = 2
JOB
        reported '[.sockets[] | .reason]' "$reasons"
        if [[ $reasons != '[null,null,null]' ]]; then
            printed 'Socket 3: failed in verify at image block 3, page 0 (address 0x3000): "Verify blk 3 page 0 - fail Skt3 (2 bit-errors)"'
            printed 'Socket 4: failed in verify at image block 3, page 0 (address 0x3000): "Verify blk 3 page 0 - fail Skt4 (4 bit-errors)"'
        fi
    done <<'CASES'
accelerated|[null,"Verify blk 3 page 0 - fail Skt3 (2 bit-errors)","Verify blk 3 page 0 - fail Skt4 (4 bit-errors)"]
streaming|[null,"Verify blk 3 page 0 - fail Skt3 (2 bit-errors)","Verify blk 3 page 0 - fail Skt4 (4 bit-errors)"]
standard|[null,null,null]
CASES
}

# A fatal error without a text of the module's gets a line that says what its code means; one with a text gets none.
fatal_error_without_text_is_explained() {
    local scheme bad code explained
    # A full image under 0xD1 keeps no block for bad ones: the bad block pushes the last image block beyond the device.
    image $((40 * 16 * 2048))
    while IFS='|' read -r scheme bad code explained; do
        run 3 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["erase", "program"]
$large
parameters = { "Bad block handling type" = $scheme }
socket = [{ number = 4, bad_blocks = [$bad] }]
JOB
        reported '.error.code' "$code"
        if [[ $explained ]]; then
            reported '.error.text' '""'
            printed "qlsim: fatal error $code has no text: $explained"
        else
            ! grep -q 'has no text' output.txt || fail "$scheme: an error with a text is explained as one without"
        fi
    done <<'CASES'
0xD1|3|40|a block or a page out of range
0x0B||41|
CASES
}

# A scheme whose pages the stream cannot carry ends the job with a hint at the parameter that switches streaming off.
streaming_refusal_names_its_parameter() {
    image $((4 * 16 * 2048))
    local scheme controller setting status code
    while IFS='|' read -r scheme controller setting status code; do
        run "$status" <<JOB
image = "image.bin"
spare_in_image = false
operations = ["erase", "program", "verify"]
controller = "$controller"
$large
parameters = { "Bad block handling type" = $scheme $setting }
socket = [{ number = 4 }]
JOB
        if ((status == 0)); then
            ! grep -q 'Disable Swift-Stream" = 1' output.txt || fail "$scheme $controller: a hint for a job that ran"
            continue
        fi
        reported '.error.code' "$code"
        printed 'qlsim: hint: the streaming controller cannot carry the pages that this scheme builds or changes itself'
        printed 'set "Disable Swift-Stream" = 1 in [parameters], or use controller = "accelerated"'
    done <<'CASES'
0x0B|streaming||3|552
0x10|streaming||3|553
0x0B|streaming|, "Disable Swift-Stream" = 1|0|
0x10|streaming|, "Disable Swift-Stream" = 1|0|
0x0B|accelerated||0|
0x01|streaming||0|
CASES
}

"$case"
echo "$case: passed"
