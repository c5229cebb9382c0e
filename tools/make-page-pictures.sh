#!/usr/bin/env bash
# Draws the page's three pictures into page/src/assets and page/public: the logo (PNG, RGB, 1077x1038),
# the page icon (ICO of six PNG images) and the mini-program QR code (baseline JPEG, 258x258).
# Needs ImageMagick and qrencode (tools/setup.sh). The results are committed; run this again only
# to change a picture. The output is the same on every run (no time stamps in the files).
set -euo pipefail
cd "$(dirname "$0")/.."

# Where the QR code leads. A placeholder until the service publishes its mini-program address.
QR_TARGET="${QR_TARGET:-https://notes.lanzhique.example/miniprogram}"

assets=page/src/assets
public=page/public
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$assets" "$public"

png_rgb=(-strip -alpha off -type TrueColor -define png:exclude-chunks=date,time,tIME -define png:bit-depth=8)

# Logo: an open book with a quill, white on the teal gradient of the page's accent colours.
convert -size 1077x1038 -define gradient:angle=135 gradient:'#5EEAD4-#0D9488' \
  -fill '#FFFFFF' -stroke none \
  -draw "path 'M 190,330 C 300,280 430,290 520,360 L 520,820 C 430,760 300,750 190,790 Z'" \
  -draw "path 'M 557,360 C 647,290 777,280 887,330 L 887,790 C 777,750 647,760 557,820 Z'" \
  -fill '#CCFBF1' \
  -draw "path 'M 520,360 C 530,372 547,372 557,360 L 557,820 C 547,832 530,832 520,820 Z'" \
  -stroke '#99F6E4' -strokewidth 14 -fill none \
  -draw "line 255,450 460,470" -draw "line 255,540 460,560" -draw "line 255,630 460,650" \
  -stroke none -fill '#0F766E' \
  -draw "path 'M 880,170 C 760,230 660,380 620,560 L 650,575 C 720,420 820,300 880,170 Z'" \
  -stroke '#0F766E' -strokewidth 10 -draw "line 640,560 598,660" \
  "${png_rgb[@]}" "PNG24:$assets/logo.png"

# Page icon: the logo at six sizes, each a PNG image inside one ICO container.
sizes=(16x15 32x31 48x46 64x62 128x123 256x247)
for s in "${sizes[@]}"; do
  convert "$assets/logo.png" -filter Lanczos -resize "$s!" "${png_rgb[@]}" "PNG24:$work/icon-$s.png"
done

byte() { printf "$(printf '\\%03o' "$(($1 & 255))")"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
{
  le16 0; le16 1; le16 ${#sizes[@]}         # reserved, type icon, image count
  offset=$((6 + 16 * ${#sizes[@]}))
  for s in "${sizes[@]}"; do
    w=${s%x*} h=${s#*x} bytes=$(stat -c %s "$work/icon-$s.png")
    byte "$w"; byte "$h"                               # 256 is written as 0
    byte 0; byte 0; le16 1; le16 24; le32 "$bytes"; le32 "$offset"
    offset=$((offset + bytes))
  done
  for s in "${sizes[@]}"; do cat "$work/icon-$s.png"; done
} >"$assets/favicon.ico"

# QR code: whole modules at the largest scale that fits 258 px with a quiet zone, centred on white.
qrencode -l M -m 0 -s 1 -o "$work/qr-1.png" "$QR_TARGET"
modules=$(identify -format '%w' "$work/qr-1.png")
scale=$((258 / (modules + 8)))
qrencode -l M -m 0 -s "$scale" -o "$work/qr.png" "$QR_TARGET"
convert "$work/qr.png" -background white -gravity center -extent 258x258 \
  -strip -colorspace sRGB -type TrueColor -interlace none -quality 92 "JPEG:$assets/wxapp_qrcode.jpg"
cp "$assets/wxapp_qrcode.jpg" "$public/wxapp_qrcode.jpg"

identify "$assets/logo.png" "$assets/favicon.ico" "$assets/wxapp_qrcode.jpg"
