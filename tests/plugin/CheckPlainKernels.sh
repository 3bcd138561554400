#!/usr/bin/env bash
# Checks the linked code, not the sources: nothing that the kernel tables every x86-64 processor
# may run (the scalar table and SSE2's) lead to in a built binary holds an instruction of AVX,
# AVX2, FMA or AVX-512. Of a function that several sources compiled the linker keeps one copy,
# chosen by link order; one compiled with a wider instruction set would crash the host on a
# processor without it. The roots are the functions the two tables point to (the relocations
# that fill them as the binary loads); from there every direct call or jump out of a function,
# and every function whose address it takes, is followed within the binary (calls through the
# PLT end at its stubs). A function is wide when it holds a VEX- or EVEX-encoded instruction
# (every v-prefixed mnemonic, vzeroupper included) or names a ymm, zmm or k register. The AVX2
# and AVX-512 tables must reach such instructions, which shows that the check sees them here.
#   tests/plugin/CheckPlainKernels.sh OBJDUMP NM BINARY
set -euo pipefail

objdump="${1:?usage: CheckPlainKernels.sh OBJDUMP NM BINARY}"
nm="${2:?usage: CheckPlainKernels.sh OBJDUMP NM BINARY}"
binary="${3:?usage: CheckPlainKernels.sh OBJDUMP NM BINARY}"
[[ -f "$binary" ]] || { echo "check-plain-kernels: $binary not found" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The tables (address, size, name), their pointers (the dynamic relocations that fill them
# while the binary loads), and the code.
"$nm" -C -S --defined-only "$binary" | grep -E ' murmelio::simdkernels::(scalar|sse2|avx2|avx512)KernelTable$' > "$work/tables" || true
"$objdump" -R "$binary" | awk '$2 == "R_X86_64_RELATIVE" { print $1, $3 }' > "$work/pointers"
"$objdump" -d -w -C "$binary" > "$work/code"

awk -v tablesFile="$work/tables" -v pointersFile="$work/pointers" '
function hex(s,    i, n, c) {
    n = 0
    s = tolower(s)
    sub(/^0x/, "", s)
    for (i = 1; i <= length(s); ++i) {
        c = index("0123456789abcdef", substr(s, i, 1))
        if (c == 0) return -1
        n = n * 16 + c - 1
    }
    return n
}
# The function that holds address a (binary search over the sorted starts), or 0.
function owner(a,    lo, hi, mid) {
    if (functions == 0 || a < start[1]) return 0
    lo = 1; hi = functions
    while (lo < hi) {
        mid = int((lo + hi + 1) / 2)
        if (start[mid] <= a) lo = mid; else hi = mid - 1
    }
    return a < finish[lo] ? lo : 0
}
function wideInstruction(bytes, text,    b, n, i, mnemonic, operands, words) {
    n = split(bytes, b, " ")
    i = 1
    while (i < n && (b[i] == "26" || b[i] == "2e" || b[i] == "36" || b[i] == "3e" || b[i] == "64" || b[i] == "65" || b[i] == "67")) ++i
    if (b[i] == "c4" || b[i] == "c5" || b[i] == "62") return 1 # VEX, EVEX: LES, LDS and BOUND are invalid in 64-bit code
    operands = text
    sub(/[ \t]+#.*$/, "", operands)
    split(operands, words, " ")
    mnemonic = words[1]
    if (mnemonic ~ /^v/ && mnemonic !~ /^(verr|verw|vmcall|vmlaunch|vmresume|vmxoff|vmxon|vmread|vmwrite|vmptrld|vmptrst|vmclear|vmfunc|vmrun|vmload|vmsave|vmmcall)$/) return 1
    return operands ~ /%[yz]mm[0-9]/ || operands ~ /%k[0-7]([^0-9]|$)/
}
BEGIN {
    while ((getline line < tablesFile) > 0) {
        split(line, part, " ")
        name = line
        sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", name)
        sub(/^murmelio::simdkernels::/, "", name)
        tableAt[name] = hex(part[1]); tableSize[name] = hex(part[2])
    }
    while ((getline line < pointersFile) > 0) {
        split(line, part, " ")
        value = part[2]
        if (value !~ /^\*ABS\*\+0x/) continue
        sub(/^\*ABS\*\+/, "", value)
        relocations[++relocationCount] = hex(part[1]) " " hex(value)
    }
}
# A symbol: "0000000000484cf0 <name>:".
/^[0-9a-f]+ <.*>:$/ {
    ++functions
    start[functions] = hex(substr($0, 1, index($0, " ") - 1))
    name = $0
    sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name)
    label[functions] = name
    next
}
# An instruction: "  484cf4:<TAB>bytes<TAB>mnemonic operands".
functions > 0 && /^ *[0-9a-f]+:\t/ {
    n = split($0, field, "\t")
    if (n < 3) next
    address = field[1]; sub(/^ */, "", address); sub(/:$/, "", address)
    last[functions] = hex(address)
    text = field[3]
    if (!(functions in wide) && wideInstruction(field[2], text)) wide[functions] = address ": " text
    split(text, word, " ")
    m = 1
    while (word[m] ~ /^(bnd|notrack|rex|rex\.[a-zA-Z]+|data16|cs|ds)$/) ++m
    if (word[m] ~ /^(call|jmp|j[a-z]+)$/ && word[m + 1] ~ /^[0-9a-f]+$/) targets[functions] = targets[functions] " b" word[m + 1]
    if ((k = index(text, "# ")) > 0) {
        split(substr(text, k + 2), reference, " ")
        if (reference[1] ~ /^[0-9a-f]+$/) targets[functions] = targets[functions] " a" reference[1]
    }
}
END {
    if (functions == 0) { print "check-plain-kernels: no code found"; exit 1 }
    # Symbols come in address order within a section; a function ends where the next begins,
    # or after its last instruction.
    for (i = 1; i <= functions; ++i) {
        finish[i] = i < functions && start[i + 1] > start[i] ? start[i + 1] : last[i] + 16
        if (i > 1 && start[i] < start[i - 1]) unsorted = 1
    }
    if (unsorted) { print "check-plain-kernels: the disassembly is not in address order"; exit 1 }
    for (i = 1; i <= functions; ++i) startOf[start[i]] = i

    split("scalarKernelTable sse2KernelTable avx2KernelTable avx512KernelTable", tables, " ")
    failed = 0
    entries = -1
    for (t = 1; t <= 4; ++t) {
        table = tables[t]
        if (!(table in tableAt)) { print "check-plain-kernels: no " table " in the binary"; failed = 1; continue }
        # The table'"'"'s entries, in order of their place in it.
        count = 0
        for (r = 1; r <= relocationCount; ++r) {
            split(relocations[r], pair, " ")
            if (pair[1] >= tableAt[table] && pair[1] < tableAt[table] + tableSize[table]) {
                place = pair[1] - tableAt[table]
                if (!(pair[2] in startOf)) { printf "check-plain-kernels: %s holds %x, which is no function\n", table, pair[2]; failed = 1; continue }
                entry[table, place] = startOf[pair[2]]
                placeOf[table, ++count] = place
            }
        }
        if (count == 0 || (entries >= 0 && count != entries)) {
            printf "check-plain-kernels: %s has %d kernels, the tables before it %d\n", table, count, entries
            failed = 1
        }
        entries = count

        # Breadth first from the entries, each function once, with the way it was reached.
        split("", seen); split("", from); head = 1; tail = 0
        for (c = 1; c <= count; ++c) {
            f = entry[table, placeOf[table, c]]
            if (!(f in seen)) { seen[f] = 1; from[f] = 0; queue[++tail] = f }
        }
        reached = 0; wideFound = 0
        while (head <= tail) {
            f = queue[head++]
            ++reached
            if (f in wide) {
                ++wideFound
                if (t <= 2 && wideFound <= 5) {
                    way = label[f]
                    for (g = from[f]; g != 0; g = from[g]) way = label[g] "\n      -> " way
                    printf "check-plain-kernels: %s reaches a wide instruction\n      %s\n    at %s\n", table, way, wide[f]
                }
            }
            n = split(targets[f], list, " ")
            for (j = 1; j <= n; ++j) {
                kind = substr(list[j], 1, 1)
                a = hex(substr(list[j], 2))
                g = kind == "b" ? owner(a) : (a in startOf ? startOf[a] : 0)
                if (g == 0 || g == f || (g in seen)) continue
                seen[g] = 1; from[g] = f; queue[++tail] = g
            }
        }
        if (t <= 2 && wideFound > 0) failed = 1
        if (t > 2 && wideFound == 0) {
            printf "check-plain-kernels: %s reaches no wide instruction: the check cannot see them in this binary\n", table
            failed = 1
        }
        printf "check-plain-kernels: %s: %d kernels, %d functions reached, %d of them wide\n", table, count, reached, wideFound
    }
    exit failed
}' "$work/code"
