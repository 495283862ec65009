#!/usr/bin/env bash
# The release kit end to end: a throwaway code-signing certificate made now,
# scripts/release signs and packs both executables, the archive holds what
# it should, the signatures verify, a signed executable without its
# signature is the unsigned build byte for byte, and the signed launcher
# still starts under Wine (in an installation with the stand-ins from $1).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Starter test signing" -addext "extendedKeyUsage=codeSigning" 2>/dev/null

STARTER_SIGN_CERT="$work/cert.pem" STARTER_SIGN_KEY="$work/key.pem" STARTER_RELEASE_DIR="$work/dist" \
  STARTER_RELEASE_BUILD_DIR="$work/build" "$root/scripts/release" > "$work/release.log"
cat "$work/release.log"
version="$(head -n 1 "$root/VERSION")"
archive="$work/dist/starter-$version-win64.zip"
[ -f "$archive" ] || fail "no archive $archive"
grep -q "signed and verified: velmar.exe" "$work/release.log" || fail "velmar.exe was not signed"

contents="$(unzip -Z1 "$archive" | sort | tr '\n' ' ')"
[ "$contents" = "README.md SHA256SUMS orsina.exe velmar.exe " ] || fail "the archive holds: $contents"
unzip -q "$archive" -d "$work/unpacked"
(cd "$work/unpacked" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the archive"

for exe in velmar.exe orsina.exe; do
  osslsigncode verify -in "$work/unpacked/$exe" -CAfile "$work/cert.pem" > "$work/verify.log" 2>&1 \
    || { cat "$work/verify.log"; fail "the signature of $exe does not verify"; }
  # Reproducible up to the signature.
  osslsigncode remove-signature -in "$work/unpacked/$exe" -out "$work/$exe.bare" > /dev/null
  cmp -s "$work/$exe.bare" "$work/build/bin/$exe" || fail "$exe without its signature is not the unsigned build"
done

# The signed launcher in an installation of its own: it reaches RunAppW.
inst="$work/install"
mkdir -p "$inst/x64"
cp "$work/unpacked/velmar.exe" "$inst/velmar.exe"
cp "$bin/standin_main.dll" "$inst/velmar.dll"
cp "$bin/standin_oeminfo.dll" "$inst/oeminfo.dll"
printf '\xff\xfe' > "$inst/velmar.ini"
printf '[\\Configuration]\r\nnPlat=sx64\r\n[\\Configuration\\nPlat\\x64]\r\nDir=sx64\r\n' | iconv -f UTF-8 -t UTF-16LE >> "$inst/velmar.ini"
printf '[oem]\r\nCompany=StarterRelease%s\r\n' "$$" > "$inst/standin.ini"
winpath() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }
status=0
STANDIN_DIR="$(winpath "$inst")" /usr/lib/wine/wine64 "$inst/velmar.exe" </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the signed launcher ended with $status"
grep -a "main.return" "$inst/standin.log" >/dev/null || fail "the signed launcher did not reach RunAppW"
/usr/lib/wine/wine64 reg delete "HKCU\\Software\\StarterRelease$$" /f </dev/null >/dev/null 2>&1 || true
echo "signed release: archive, checksums, signatures, bytes and a start all as they should be"
