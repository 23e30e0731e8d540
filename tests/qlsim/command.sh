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

planted_faults() {
    image $((6 * 16 * 2048))
    local controller fault verdict
    for controller in standard accelerated streaming; do
        # Physical block 3 is logical block 2. A program status is collected, and reported, a page later.
        while IFS='|' read -r fault verdict; do
            run 1 <<JOB
image = "image.bin"
spare_in_image = false
operations = ["erase", "program", "verify"]
controller = "$controller"
$large
$skip
socket = [{ number = 4 }, { number = 2, bad_blocks = [1], faults = [{ $fault }] }, { number = 1 }]
JOB
            reported '[.sockets[] | [.number, .passed, .violations]]' '[[4,true,0],[2,false,0],[1,true,0]]'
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

refused_jobs() {
    image 2048
    truncate -s $((40 * 16 * 2112 + 1)) job/huge.bin
    truncate -s $((40 * 16 * 2048 + 1)) job/main.bin
    echo old >job/4.nand
    ln -s image.bin job/link.bin
    ln job/image.bin job/hard.bin
    local before change message long
    long=$(printf '%0256d' 0)
    before=$(md5sum job/*)
    while IFS='|' read -r change message; do
        # A name one byte longer than the file system takes.
        change=${change//LONG/$long} message=${message//LONG/$long}
        run 2 < <(sed "$change" <<JOB
image = "image.bin"
operations = ["erase", "program"]
$large
$skip
[[socket]]
number = 4
flash = "4.nand"
listing = "4.txt"
JOB
        )
        printed "job/job.toml:$message"
        rm job/job.toml
        [[ $(md5sum job/*) == "$before" && ! -e report.json ]] || fail "$change: a file has changed"
    done <<'CASES'
2s/]//|3:
1a colour = 1|2: unknown key "colour"
$a colour = 1|9: unknown key "colour"
1a spare_in_image = 1|2: "spare_in_image" must be true or false
1a controller = "fast"|2: "controller" cannot be "fast"
1a window_blocks = 0|2: "window_blocks" is out of range
1s/image.bin/absent.bin/|1: "image" cannot be used: job/absent.bin: No such file
1s/image.bin/huge.bin/|1: "image" cannot be used: job/huge.bin: too large
1s/image.bin/main.bin/; 1a spare_in_image = false|1: "image" cannot be used: job/main.bin: too large
1s/image.bin/./|1: "image" cannot be used: job/.: not a regular file
1s/image.bin//|1: "image" must name a file
1d|1: "operations" has "program", which needs an "image"
2d|1: "operations" is missing
2s/erase/burn/|2: "operations" cannot be "burn"
2s/erase/read/|2: "operations" has "read", which needs "read_to"
2s/erase/read/; $a [[socket]]\nnumber = 1|2: "operations" has "read", which takes exactly one socket
3s/40/40, bus_bits = 12/|3: "bus_bits" must be 8 or 16
3s/= 16/= 8/|3: "pages_per_block" is out of range
3s/40/65537/|3: "blocks" is out of range
3s/.*/device = { blocks = 2048, pages_per_block = 256, main_words = 4096, spare_words = 4096 }/|3: "device" must be smaller than 4 GiB
3s/40/40, max_bad = 41/|3: "max_bad" is out of range: 41 is not within 0 to 40
3s/40/19/|3: "blocks" must be at least "max_bad", 20 unless it is given
3s/40/40, spare_words = 0/|3: "spare_words" is out of range: 0 is not within 1 to 8192
4s/= 1,/= 0x100000000,/|4: "Bad block handling type" is out of range
4s/= 1,/= 1.5,/|4: "Bad block handling type" must be a text or a whole number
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
$a bad_blocks = [40]|9: "bad_blocks" is out of range
$a faults = [{ kind = "program", block = 1 }]|9: "page" is missing
$a faults = [{ kind = "erase", block = 1, page = 0 }]|9: "page" does not go with
$a faults = [{ kind = "flip", block = 1, page = 0, byte = 2112, mask = 1 }]|9: "byte" is out of range
CASES

    local status=0
    "${qlsim[@]}" absent.toml >output.txt 2>&1 || status=$?
    ((status == 2)) || fail "a missing job file gives $status"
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

    # A killed run of the same process id left its files behind.
    bash -c 'touch "$PWD/job/4.nand.tmp$$" "$PWD/report.json.tmp$$"; exec "$@" job/job.toml --report report.json' \
        - "${qlsim[@]}" >output.txt 2>&1 || fail "the files of a killed run are in the way"
    rm job/4.nand.tmp* report.json.tmp*
    (($(stat -c %s job/4.nand) == 40 * 16 * 2112)) || fail "no dump"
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
    stray "job/4.nand job/image.bin job/job.toml"

    # Stopped while it runs, by a user or a shutdown.
    truncate -s $((1024 * 64 * 2112)) job/image.bin
    cat >job/job.toml <<JOB
image = "image.bin"
operations = ["erase", "program", "verify"]
controller = "standard"
$skip
socket = [{ number = 4, flash = "4.nand", listing = "4.txt" }, { number = 1, listing = "1.txt" }]
JOB
    "${qlsim[@]}" job/job.toml >output.txt 2>&1 &
    local pid=$! tries=0
    until compgen -G 'job/qlsim-*.tmp' >/dev/null; do
        ((++tries < 1000)) || fail "no temporary files while the job runs"
        sleep 0.01
    done
    kill -TERM $pid || fail "the job ended before it was stopped"
    status=0
    wait $pid || status=$?
    ((status == 128 + 15)) || fail "stopped, the job gives $status"
    stray "job/4.nand job/image.bin job/job.toml"
}

# An image that is rewritten in place, replaced under its name or shrunk while the job programs it would leave devices
# with part of one image and part of the other. The job ends after the operation in which it changed, with exit 3, and
# no socket passes; the report and the event log are kept, and no temporary file is left. A job whose image stays passes.
image_changes_during_the_job() {
    image $((1024 * 64 * 2112))
    mv job/image.bin original.bin
    cp original.bin other.bin
    dd if=/dev/zero of=other.bin bs=2112 seek=$((512 * 64)) count=64 conv=notrunc status=none
    local change expected outcome verdict pid tries state status
    while IFS='|' read -r change expected outcome verdict; do
        # With the original's modification time, so that a rewrite shows also where the file system's clock is coarse.
        cp -p original.bin job/image.bin
        cat >job/job.toml <<JOB
image = "image.bin"
operations = ["program", "verify"]
controller = "standard"
$skip
socket = [{ number = 4, listing = "4.txt" }, { number = 1, listing = "1.txt" }]
JOB
        rm -f report.json
        "${qlsim[@]}" job/job.toml --report report.json >output.txt 2>&1 &
        pid=$! tries=0
        until compgen -G 'job/qlsim-*.tmp' >/dev/null; do
            ((++tries < 1000)) || fail "$change: no temporary files while the job runs"
            sleep 0.01
        done
        state=$(cut -d ' ' -f 3 /proc/$pid/stat) || :
        [[ $state && $state != Z ]] || fail "$change: the job ended before the image changed"
        eval "$change"
        status=0
        wait $pid || status=$?
        ((status == expected)) || fail "$change: exit status $status, not $expected"
        [[ -e report.json ]] || fail "$change: no report"
        reported '[.image_changed, [.sockets[].passed], [.operations[].name]]' "$outcome"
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
:|0|[false,[true,true],["program","verify"]]|passed
dd if=/dev/zero of=job/image.bin bs=2112 seek=$((512 * 64)) count=64 conv=notrunc status=none|3|[true,[false,false],["program"]]|failed, the image changed while the job ran
mv other.bin job/image.bin|3|[true,[false,false],["program"]]|failed, the image changed while the job ran
truncate -s 4096 job/image.bin|3|[true,[false,false],["program"]]|failed, the image changed while the job ran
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
accelerated|{ number = 2, bad_blocks = [1], faults = [{ kind = "flip", block = 3, page = 8, byte = 10, mask = 3 }] }||failed in verify at image block 2, page 8 (address 0x2008)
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
    reported '[.sockets[] | [.number, .passed, .reason]]' '[[2,false,"To many bad blocks on Skt2, need:5 blocks"],[1,true,null]]'
    printed 'Socket 2: failed in a bad-block check or a read at address 0x0: "To many bad blocks on Skt2, need:5 blocks"'
}

# A parameter that the module never asked for, or asked for as the other kind, is named; the exit status stays. Read,
# the limit rejects the only socket, which ends the job with a fatal error.
unused_parameters() {
    local setting status lists warning
    while IFS='|' read -r setting status lists warning; do
        run "$status" <<JOB
operations = ["id"]
$large
socket = [{ number = 2, bad_blocks = [5, 6, 7] }]
[parameters]
"Bad block handling type" = 1
$setting
JOB
        reported '[.unread_parameters, .mistyped_parameters]' "$lists"
        if [[ $warning ]]; then
            printed "qlsim: warning: job/job.toml:6: parameter $warning"
        else
            ! grep -q warning output.txt || fail "a warning for a parameter that was read"
        fi
    done <<'CASES'
"BB: max allowed" = 2|3|[[],[]]|
"BB: max alowed" = 2|0|[["BB: max alowed"],[]]|"BB: max alowed" was never read
"bb: max allowed" = 2|0|[["bb: max allowed"],[]]|"bb: max allowed" was never read
"BB: max allowed" = "2"|0|[[],["BB: max allowed"]]|"BB: max allowed" was read as a number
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

"$case"
echo "$case: passed"
