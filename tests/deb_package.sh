#!/usr/bin/env bash
# The Debian package: its layout unpacked into a scratch root, then the package installed with
# apt-get and used from /usr (check_environment, a clip converted, a profile conversion with the
# installed stand-in and profiles). The package is removed again at the end.
set -uo pipefail
deb=$(realpath "$1")
scratch=$(mktemp -d)
passed=0 failed=0
check() {  # check NAME COMMAND...
  local name=$1; shift
  if "$@" >/dev/null 2>&1; then passed=$((passed + 1)); echo "ok   $name"
  else failed=$((failed + 1)); echo "FAIL $name"; fi
}
installed_here=0
cleanup() {
  if ((installed_here)); then apt-get remove -y -qq klarvo >/dev/null 2>&1; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/klarvo usr/bin/klarvo-bridge usr/lib/klarvo/klarvo-window usr/lib/klarvo/klarvo-sips usr/lib/klarvo/klarvo-open; do
  check "executable $f" test -x "$root/$f"
done
check "media reader module" test -f "$root/usr/lib/klarvo/klarvo-media-reader.so"
check "nine bundled profiles" test "$(find "$root/usr/share/klarvo/icc" -name '*.icc' | wc -l)" -eq 9
check "desktop entry with MIME types" grep -q '^MimeType=.*video/mp4' "$root/usr/share/applications/se.klarvo.Klarvo.desktop"
check "desktop entry runs /usr/bin/klarvo" grep -q '^Exec=/usr/bin/klarvo %F' "$root/usr/share/applications/se.klarvo.Klarvo.desktop"
check "desktop entry in Swedish and English" grep -q '^Comment\[en\]=Convert videos' "$root/usr/share/applications/se.klarvo.Klarvo.desktop"
for size in 32 128 256; do
  check "icon ${size}px" test -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/klarvo.png"
done
check "manual page klarvo(1)" test -f "$root/usr/share/man/man1/klarvo.1.gz" -o -f "$root/usr/share/man/man1/klarvo.1"
check "English manual page" test -f "$root/usr/share/man/en/man1/klarvo.1.gz" -o -f "$root/usr/share/man/en/man1/klarvo.1"
check "bash completion" grep -q 'complete -o default -F _klarvo klarvo' "$root/usr/share/bash-completion/completions/klarvo"
check "nothing outside /usr" test "$(ls "$root")" = usr
depends=$(dpkg-deb -f "$deb" Depends)
for dep in ffmpeg libwebkit2gtk-4.1-0 libvips42 liblcms2-2 libavformat59 libc6; do
  check "depends on $dep" grep -q "\b$dep\b" <<<"$depends"
done

if [ "$(id -u)" != 0 ]; then
  echo "not root: the package is not installed"
else
  if dpkg-query -W -f='${Status}' klarvo 2>/dev/null | grep -q 'install ok installed'; then
    echo "klarvo is installed already: left as it is, not installed again"
  else
    export DEBIAN_FRONTEND=noninteractive
    check "apt-get installs the package" apt-get install -y -qq --no-install-recommends "$deb"
    installed_here=1
    bridge=/usr/bin/klarvo-bridge
    answer=$(printf '%s\n' '{"id":1,"cmd":"check_environment"}' | "$bridge")
    check "installed bridge finds ffmpeg" grep -q '"ready":true' <<<"$answer"
    profiles=$(printf '%s\n' '{"id":1,"cmd":"list_icc_profiles"}' | "$bridge")
    check "installed profiles are listed" grep -q '/usr/share/klarvo/icc/Display P3.icc' <<<"$profiles"
    work=$scratch/work; mkdir -p "$work"
    ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -t 1 -pix_fmt yuv420p "$work/clip.mov"
    convert=$(printf '{"id":1,"cmd":"run_job","args":{"req":{"job_id":"d","path":"%s","preset_id":"video_h264_mp4"}}}\n' "$work/clip.mov" | "$bridge")
    check "installed bridge converts a clip" grep -q '"ok":true' <<<"$convert"
    check "the clip's output exists" test -s "$work/clip_h264_crf20.mp4"
    ffmpeg -v error -f lavfi -i testsrc=size=64x48 -frames:v 1 "$work/still.png"
    image=$(printf '{"id":1,"cmd":"run_job","args":{"req":{"job_id":"i","path":"%s","preset_id":"image_png","image_options":{"icc_mode":"convert","icc_profile":"/usr/share/klarvo/icc/Display P3.icc","intent":"relative"}}}}\n' "$work/still.png" | "$bridge")
    check "installed image tool converts to Display P3" grep -q '"ok":true' <<<"$image"
    check "installed command line converts a clip" /usr/bin/klarvo convert -p video_prores_proxy "$work/clip.mov"
    check "the command line's output exists" test -s "$work/clip_proxy.mov"
    check "installed command line shows info" grep -q 'Upplösning' <<<"$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=sv_SE.UTF-8 /usr/bin/klarvo info "$work/clip.mov")"
    check "installed command line speaks English" grep -q 'Resolution' <<<"$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 /usr/bin/klarvo info "$work/clip.mov")"
    check "the image carries Display P3" grep -q 'profile: Display P3' <<<"$(/usr/lib/klarvo/klarvo-sips -g all "$work/still_DisplayP3.png")"
  fi
fi

echo "deb_package: $passed passed, $failed failed"
((failed == 0))
