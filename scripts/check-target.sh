#!/bin/bash
# Checks the module's object for what the loader, the host and the speed of the direct paths depend on.
#     scripts/check-target.sh build-target/module.o
set -euo pipefail
export LC_ALL=C

module=$1
tools=powerpc-linux-gnu
work=$(mktemp -d)
trap 'rm -r "$work"' EXIT

fail() {
    echo "$module: $*" >&2
    exit 1
}

# padded SIZE: standard input, filled up with zero bytes.
padded() {
    cat >"$work/field"
    truncate -s "$1" "$work/field"
    cat "$work/field"
}

$tools-objcopy --dump-section .lmcon="$work/lmcon" --dump-section .algo_sig="$work/algo_sig" "$module" "$work/copy.o"

check_configuration_record() {
    {
        printf '\x2B\xAD\x4A\xDA\x00\x00\x10\x00\x00\x00\x01\x0E' | padded 36
        printf 'OSE load module' | padded 32
        padded 4096 <<'TEXT'
OSE_LM_IDENTITY=A3C7E019
OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000
OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000
OSE_LM_POOL_SIZE=0x8000
OSE_LM_SUPERVISOR_MODE=YES
OSE_LM_MAIN_NAME=A3C7E019
OSE_LM_MAIN_STACK_SIZE=0x1000
OSE_LM_MAIN_PRIORITY=20
TEXT
    } | cmp - "$work/lmcon" || fail ".lmcon is not the configuration record"
    [[ $($tools-objdump -r -j .lmcon "$module") =~ 00000014\ R_PPC_ADDR32\ +\.lmcon$ ]] ||
        fail ".lmcon does not point to itself"
}

check_signature_block() {
    local text form=$'^OS=OSE 4\\.3\\.1\nCompiler=[^\n]+\nBuilddate=[A-Z][a-z]+ [0-9]{1,2} [0-9]{4} [0-9:]{8}\n'
    form+=$'Encryption=1\nSignature=[0-9A-F]{58}$'
    text=$(tail -c +41 "$work/algo_sig" | tr -d '\0')
    [[ $text =~ $form ]] || fail "the text of .algo_sig is malformed: $text"
    {
        printf 'Vorlane Corporation Algorithm' | padded 40
        printf %s "$text" | padded 1012
    } | cmp - "$work/algo_sig" || fail ".algo_sig is not the signature block"
}

check_symbols() {
    local kernel='receive|send|alloc|sender|free_buf|stop|current_process|delay|clock|dbgprintf'
    local c='mem(chr|cmp|cpy|move|set)|str(n?cmp|n?cpy|n?len|r?chr|str|tou?ll?)|v?snprintf|atoi|rand|abort'
    local compiler='__(u?(div|mod)|ash[lr]|lshr)di3|__(popcount|parity|clz|ctz|bswap)[sd]i2|__dso_handle'
    local cxx='__cxa_.*|__gxx_personality_v0|_Unwind_Resume|operator (new|delete).*|(.* )?(std|__cxxabiv1)::.*'
    if $tools-nm -uC --format=just-symbols "$module" | grep -Evx "$kernel|$c|$compiler|$cxx" >&2; then
        fail "the symbols above are neither the kernel's nor the runtime's"
    fi
    $tools-nm --defined-only --format=just-symbols "$module" | grep -x lm_alg_main >/dev/null || fail "no lm_alg_main"
}

# check_loop SYMBOL STORE: the function has a loop around that store instruction, and no such loop holds a call.
# A branch backwards over a return closes no loop: it comes from a block that the compiler has moved out of line.
check_loop() {
    $tools-objdump -d --no-show-raw-insn --disassemble="$1" "$module" | awk -v store="^$2" '
        $1 ~ /^[0-9a-f]+:$/ {
            op[++n] = $2
            line[substr($1, 1, length($1) - 1)] = n
            target = $(NF - 1)
            sub(/.*,/, "", target)
            if ($2 !~ /^b/ || $2 == "bl" || !(target in line))
                next
            stores = calls = returns = 0
            for (i = line[target]; i <= n; ++i) {
                stores += op[i] ~ store
                calls += op[i] ~ /^(bl|bctrl|blrl)$/
                returns += op[i] == "blr"
            }
            if (stores && !returns) {
                ++loops
                slow += calls
            }
        }
        END { exit !(loops && !slow) }' || fail "$($tools-c++filt "$1") has no loop that is free of calls"
}

check_configuration_record
check_signature_block
check_symbols
check_loop _ZN15NANDHardwareAPI14DataWriteBuff8EPKhj sth
check_loop _ZN15NANDHardwareAPI16DataCompareBuff8EPKhj sth
check_loop _ZN15NANDHardwareAPI13CopyData2BRAMEPKhbj stw
echo "$module: sections, symbols and loops are in order"
