#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# nrflash-cli load against the SDCC-built example, cross-checked with srec_cat
# (the image) and a checksum computed here with od and awk.
set -euo pipefail
cli=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
# A field of the --json outcome, the last line.
json_field() { tail -n 1 <<<"$2" | sed -E "s/.*\"$1\": ?\"?([^,\"}]*)\"?.*/\1/"; }

hex=$examples/blink/blink.hex
capacity=32768

# The image as another tool sees it: data with zero-filled gaps, then 0xFF.
srec_cat "$hex" -intel -o "$work/data.bin" -binary 2>/dev/null
size=$(stat -c %s "$work/data.bin")
srec_cat "$hex" -intel -fill 0xFF "$size" "$capacity" -o "$work/expected.bin" -binary 2>/dev/null
[ "$(stat -c %s "$work/expected.bin")" -eq "$capacity" ] || fail "srec_cat image has the wrong size"
checksum=$(od -An -v -tu1 "$work/expected.bin" |
  awk -v n="$capacity" '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%d", (s + 2 * n + 1) % 4294967296 }')
blocks=$(( (size + 127) / 128 ))

json=$("$cli" load "$hex" --model NR7QKM1014 --json --dump-image "$work/dump.bin")
[ "$(json_field model "$json")" = NR7QKM1014 ] || fail "model: $json"
[ "$(json_field capacity "$json")" = "$capacity" ] || fail "capacity: $json"
[ "$(json_field image_length "$json")" = "$size" ] || fail "image_length: $json (want $size)"
[ "$(json_field download_length "$json")" = "$(( blocks * 128 ))" ] || fail "download_length: $json"
[ "$(json_field block_count "$json")" = "$blocks" ] || fail "block_count: $json"
checksum_hex=$(printf %08X "$checksum")
[ "$(json_field checksum_hex "$json")" = "$checksum_hex" ] || fail "checksum: $json (want $checksum_hex)"
[ "$(json_field outcome "$json")" = loaded ] || fail "outcome: $json"
[ "$(json_field exit_code "$json")" = 0 ] || fail "exit_code: $json"
head -n 1 <<<"$json" | grep -q '^{"event":"start",' || fail "no start event first: $json"
cmp "$work/dump.bin" "$work/expected.bin" || fail "dumped image differs from srec_cat's"

# SDCC's .ihx, any HEX name in any case, and a name without extension whose
# content is whole HEX: the same image as srec_cat's.
for name in blink.ihx BLINK.IHX blink.ihex fw.Hex firmware; do
  cp "$hex" "$work/$name"
  "$cli" load "$work/$name" --model NR7QKM1014 --dump-image "$work/$name.image" >/dev/null || fail "load $name"
  cmp "$work/$name.image" "$work/expected.bin" || fail "$name: image differs from srec_cat's"
done
# A .bin is raw whatever its folder is called: HEX text under that name is
# the image itself.
mkdir -p "$work/proj.hexes"
cp "$hex" "$work/proj.hexes/fw.bin"
json_raw=$("$cli" load "$work/proj.hexes/fw.bin" --model NR7QKM1014 --json)
[ "$(json_field format "$json_raw")" = raw ] || fail "fw.bin in proj.hexes: $json_raw"
[ "$(json_field image_length "$json_raw")" = "$(stat -c %s "$hex")" ] || fail "fw.bin length: $json_raw"

# The committed BIN is the same program: same image, same checksum.
json_bin=$("$cli" load "$examples/blink/blink.bin" --model nr7qkm1014 --json)
[ "$(json_field checksum_hex "$json_bin")" = "$checksum_hex" ] || fail "BIN checksum: $json_bin"

# Programmer mode downloads the whole flash.
json_prog=$("$cli" load "$hex" --model NR7QKM1014 --mode programmer --json)
[ "$(json_field download_length "$json_prog")" = "$capacity" ] || fail "programmer download_length: $json_prog"
[ "$(json_field block_count "$json_prog")" = 256 ] || fail "programmer block_count: $json_prog"

# The log line the window writes, piped: no colour codes.
out=$("$cli" load "$hex" --model NR7QKM1014)
line=${out%%$'\n'*}
printf -v want -- '--> 程序文件装载成功，校验码为：%08x ' "$checksum"
[[ "$line" =~ ^\ [0-9]{2}:[0-9]{2}:[0-9]{2}(.*)$ ]] || fail "log line: $line"
[ "${BASH_REMATCH[1]}" = "$want" ] || fail "log line text: '${BASH_REMATCH[1]}'"

# Exit codes: file errors 2 with the message on stderr, usage errors 64.
expect_exit() {
  local want=$1; shift
  set +e; "$cli" "$@" >"$work/out" 2>"$work/err"; local got=$?; set -e
  [ "$got" -eq "$want" ] || fail "exit $got, want $want: $*"
}
expect_exit 2 load "$work/missing.bin" --model NR7QKM1003
grep -qF "nrflash-cli: $work/missing.bin: 读取文件出错! (No such file or directory)" "$work/err" ||
  fail "missing file message: $(cat "$work/err")"
mkdir "$work/folder.hex"
expect_exit 2 load "$work/folder.hex" --model NR7QKM1003
grep -qF "nrflash-cli: $work/folder.hex: 读取文件出错! (Is a directory)" "$work/err" ||
  fail "folder message: $(cat "$work/err")"
head -c 8193 /dev/zero > "$work/big.bin"
expect_exit 2 load "$work/big.bin" --model NR7QKM1003
grep -q '程序文件太大，超出芯片FLASH容量!' "$work/err" || fail "too-big message"
grep -q -- '--> 程序文件太大，超出芯片FLASH容量! ' "$work/out" || fail "too-big log line"
printf ':0100000001FF\n:00000001FF\n' > "$work/bad.hex"
expect_exit 2 load "$work/bad.hex" --model NR7QKM1003
grep -q 'HEX文件第1行记录校验和错误!' "$work/err" || fail "bad record message"
expect_exit 64 load "$hex" --model NR7QKM9999
expect_exit 64 load "$hex"
expect_exit 64 load "$hex" --model NR7QKM1003 --mode touch
expect_exit 64 frobnicate
expect_exit 0 load --help
echo "ok"
